// libFuzzer target: the frame's HART master on arbitrary reply frames from
// the wire; the input format and the checks are those of HartMasterFuzzInput.h.
// A failed check ends the run with "kr70fuzz: " and what failed.
#include "HartMasterFuzzInput.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string failure = kr70fuzz::CheckMasterConversation(std::span<const std::uint8_t>(data, size));
    if (!failure.empty())
    {
        std::fprintf(stderr, "kr70fuzz: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
