// kr70-fuzz-replay <target> <file>...
//
// Runs a DTM fuzz target's inputs as its libFuzzer program runs the files
// named on its command line, without libFuzzer and without clang: the
// process is prepared as the target's LLVMFuzzerInitialize prepares it
// (PrepareProcess), then each file is one input, in the order given. With
// KR70_FUZZ_LOG=<file> the trace marks where each input begins, so that the
// trace of one input run at different places of a process (first, or after
// others) can be cut out and compared. <target> is a DTM target's name
// (Load, SetParameters, Config, ControlSession, FrameFunctions,
// FrameDocuments, StartFiles, Wire, ControlObjects).
// Exit status: 0 when every input ran (a finding aborts the process, as
// under the fuzzer), 2 for an unknown target or a file that cannot be read.
#include "DtmFuzzHarness.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <target> <file>...\n", argv[0]);
        return 2;
    }
    const kr70fuzz::EntryPoint entry = kr70fuzz::EntryNamed(argv[1]);
    if (entry == nullptr)
    {
        std::fprintf(stderr, "%s: no DTM fuzz target %s\n", argv[0], argv[1]);
        return 2;
    }
    std::vector<std::vector<std::uint8_t>> inputs;
    for (int at = 2; at < argc; ++at)
    {
        std::ifstream in(argv[at], std::ios::binary);
        if (!in)
        {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[at]);
            return 2;
        }
        inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    kr70fuzz::PrepareProcess(entry);
    for (const std::vector<std::uint8_t>& input : inputs)
        entry(input.data(), input.size());
    return 0;
}
