// libFuzzer target: a method page from the DTM shown while a method runs,
// every button of it pressed, the method ended. The harness and its checks:
// ControlsFuzzHarness.h.
#include "ControlsFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kr70fuzz::controls::MethodPage(data, size);
    return 0;
}
