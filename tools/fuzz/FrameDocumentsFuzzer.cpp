// libFuzzer target: the frame's other documents, each in its state (see
// DtmFuzzHarness.h for the calls, the DTM's states and the checks).
#include "DtmFuzzHarness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kr70fuzz::EndProcessWithoutTeardown();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kr70fuzz::FrameDocuments(data, size);
    return 0;
}
