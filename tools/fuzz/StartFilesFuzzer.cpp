// libFuzzer target: the files read at start (see DtmFuzzHarness.h for the
// files, the readers and the checks).
#include "DtmFuzzHarness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kr70fuzz::EndProcessWithoutTeardown();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kr70fuzz::StartFiles(data, size);
    return 0;
}
