// libFuzzer target: IDtm::Config of a DTM object in state Running on
// arbitrary text (see DtmFuzzHarness.h for the DTM's state, the text and the
// checks).
#include "DtmFuzzHarness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kr70fuzz::EndProcessWithoutTeardown();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kr70fuzz::Config(data, size);
    return 0;
}
