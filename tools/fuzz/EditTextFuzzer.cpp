// libFuzzer target: text typed, pasted or set into one edit control (text,
// packed ASCII, numeric of each value type, IP address), committed by the
// focus leaving it. The harness and its checks: ControlsFuzzHarness.h.
#include "ControlsFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kr70fuzz::controls::EditText(data, size);
    return 0;
}
