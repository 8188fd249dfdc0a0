// libFuzzer target: the DTM on the wire, with a channel whose answers come
// from the input (see DtmFuzzHarness.h for the records, the time and the
// checks, WireChannel.h for the channel).
#include "DtmFuzzHarness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kr70fuzz::EndProcessWithoutTeardown();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kr70fuzz::Wire(data, size);
    return 0;
}
