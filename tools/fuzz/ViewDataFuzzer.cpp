// libFuzzer target: a view's control data from the DTM given to a view that
// holds one control of each kind the factories make. The harness and its
// checks: ControlsFuzzHarness.h.
#include "ControlsFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kr70fuzz::controls::ViewData(data, size);
    return 0;
}
