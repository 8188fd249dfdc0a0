// libFuzzer target: what a control hands the DTM with the user's text, as a
// list of calls (see DtmFuzzHarness.h for the calls, the DTM's state and the checks).
#include "DtmFuzzHarness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kr70fuzz::EndProcessWithoutTeardown();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kr70fuzz::ControlSession(data, size);
    return 0;
}
