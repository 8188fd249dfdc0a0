// libFuzzer target: a layout description from the DTM through the control
// factories and the layout description parser into views on a main frame
// with its navigation tree; every view shown once, then destroyed. The
// harness and its checks: ControlsFuzzHarness.h.
#include "ControlsFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kr70fuzz::controls::LayoutDescription(data, size);
    return 0;
}
