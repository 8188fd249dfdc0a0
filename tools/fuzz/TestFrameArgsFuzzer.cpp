// libFuzzer target: the test frame's command line (testframe::ParseCommandLine)
// and the form check of its --answer texts (testframe::CheckAnswerForm).
//
// Input: the arguments after the program's name, separated by NUL bytes (at
// most 32). A wrong command line ends the program with exit code 2 and
// --help with 0: here the exit returns to the target (the linker sends the
// calls of exit to __wrap_exit below while a command line is parsed), and
// any other exit code is a finding. Allocations made while parsing are left
// out of the leak check, because the jump back skips the destructors. After
// a parse that succeeded: answers only with a method, a snapshot only with
// a user session, and each answer's form check answers without a crash.
// A failed check ends the run with "kr70fuzz: " and what failed.
#include "tools/TestFrame/CommandLine.h"
#include "tools/TestFrame/MethodRunner.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// LeakSanitizer's switches, when the program has LeakSanitizer.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace
{
thread_local std::jmp_buf* t_parsing = nullptr;

void LeakCheck(bool on)
{
    if (on && __lsan_enable != nullptr)
        __lsan_enable();
    if (!on && __lsan_disable != nullptr)
        __lsan_disable();
}
thread_local int t_status = -1;

[[noreturn]] void Finding(const std::string& what)
{
    std::fprintf(stderr, "kr70fuzz: test frame command line: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void CheckOptions(const testframe::TestFrameOptions& options)
{
    if (!options.answers.empty() && options.method.empty())
        Finding("answers taken without a method");
    if (!options.snapshot.empty() && options.ui == testframe::UserInterface::None)
        Finding("a snapshot taken without a user session");
    for (const std::string& answer : options.answers)
        testframe::CheckAnswerForm(answer);
}
} // namespace

extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status)
{
    if (t_parsing != nullptr)
    {
        t_status = status;
        std::longjmp(*t_parsing, 1);
    }
    __real_exit(status);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments{"kr70-testframe"};
    if (size != 0)
        arguments.emplace_back();
    for (std::size_t at = 0; at < size && arguments.size() <= 33; ++at)
    {
        if (data[at] == 0)
            arguments.emplace_back();
        else
            arguments.back().push_back(static_cast<char>(data[at]));
    }
    if (arguments.size() > 33)
        arguments.resize(33);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::jmp_buf jump;
    LeakCheck(false);
    if (setjmp(jump) == 0)
    {
        t_parsing = &jump;
        const testframe::TestFrameOptions options =
            testframe::ParseCommandLine(static_cast<int>(argv.size() - 1), argv.data());
        t_parsing = nullptr;
        LeakCheck(true);
        CheckOptions(options);
        return 0;
    }
    t_parsing = nullptr;
    LeakCheck(true);
    if (t_status != 0 && t_status != 2)
        Finding("the parse ended the program with exit code " + std::to_string(t_status));
    return 0;
}
