// libFuzzer target: IDtmParameter::SetParameters of a configured DTM object
// on arbitrary text (see DtmFuzzHarness.h for the DTM's state, the text and
// the checks).
#include "DtmFuzzHarness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kr70fuzz::EndProcessWithoutTeardown();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kr70fuzz::SetParameters(data, size);
    return 0;
}
