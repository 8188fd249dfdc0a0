// libFuzzer target: IPersistStreamInit::Load of the DTM object on arbitrary
// bytes (see DtmFuzzHarness.h for the DTM's state and the checks).
#include "DtmFuzzHarness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kr70fuzz::EndProcessWithoutTeardown();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kr70fuzz::LoadDataSet(data, size);
    return 0;
}
