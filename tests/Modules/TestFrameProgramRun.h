// Runs the test frame program as a user runs it: in a process of its own,
// with its command line and folder; what it printed and its exit code.
#pragma once

#include "support/TempFolder.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef KR70_TESTFRAME_PATH
#error "KR70_TESTFRAME_PATH names the test frame program"
#endif

namespace testframeprogram
{

struct Outcome
{
    int exitCode = -1; // -1: killed or not started
    int killedBy = 0;  // the signal that ended the program (0: it exited)
    std::string out;
    std::string err;
    // The test sent the program a signal (RunningProgram::Signal).
    bool signalled = false;
    // From the first signal the test sent to the program's end (zero: none sent).
    std::chrono::milliseconds afterSignal{0};
};

// The running program as a test acts on it from its watch.
class RunningProgram
{
public:
    RunningProgram(pid_t child, int& outFd) : m_child(child), m_outFd(outFd) {}
    // Sends the signal (the first one starts the clock of Outcome::afterSignal).
    void Signal(int signal)
    {
        if (!m_signalled)
            m_firstSignal = std::chrono::steady_clock::now();
        m_signalled = true;
        ::kill(m_child, signal);
    }
    // The reader of the program's standard output goes away (as `| head`
    // does); its standard error is still read.
    void CloseOutput()
    {
        if (m_outFd >= 0)
            ::close(m_outFd);
        m_outFd = -1;
    }
    bool Signalled() const { return m_signalled; }
    pid_t Pid() const { return m_child; }
    std::chrono::steady_clock::time_point FirstSignal() const { return m_firstSignal; }

private:
    pid_t m_child;
    int& m_outFd;
    bool m_signalled = false;
    std::chrono::steady_clock::time_point m_firstSignal{};
};

struct RunOptions
{
    // After each piece of output: the whole standard output and error so far.
    std::function<void(const std::string& out, const std::string& err, RunningProgram& program)> watch;
    // Set in the program's environment besides the caller's.
    std::vector<std::pair<std::string, std::string>> environment;
    // A program that has not ended by then is killed.
    std::chrono::seconds limit{240};
    // The largest file the program may write, in bytes (as `ulimit -f`; 0: no limit set).
    rlim_t fileSizeLimit = 0;
    // Standard streams (1, 2) the program starts with closed (as `>&-`, `2>&-`).
    std::vector<int> closedStreams;
    // A test run as root starts the program as this user and group (0: as
    // the test runs), as a user without rights beyond the files' own.
    uid_t user = 0;
    gid_t group = 0;
    // The call trace on the standard output (--calls, given first), which
    // most tests read; false: the run's default output, the summary.
    bool calls = true;
    // The program starts in a session of its own, without a controlling
    // terminal (as setsid(1) starts it).
    bool newSession = false;
    // The program to run (empty: the test frame as the user starts it).
    std::string program;
    // Set in the program's environment before the caller's (LD_LIBRARY_PATH
    // of a copy of the build).
    std::vector<std::pair<std::string, std::string>> libraryEnvironment;
};

// The test frame as the user starts it: the launcher kr70-testframe beside
// the test frame program (KR70_TESTFRAME_PATH, kr70-testframe-run), which
// holds the ending signals while the program's libraries load.
inline std::string TestFrameLauncherPath()
{
    return (std::filesystem::path(KR70_TESTFRAME_PATH).parent_path() / "kr70-testframe").string();
}

// Sends `signal` once the program says that it holds before the step `step`
// (the test hook KR70_TESTFRAME_TEST_HOLD_BEFORE, which this sets): the
// signal lands between two steps, at the checkpoint before `step`.
inline RunOptions SignalWhenHeldBefore(const std::string& step, int signal)
{
    RunOptions options;
    options.environment = {{"KR70_TESTFRAME_TEST_HOLD_BEFORE", step}};
    const std::string held = "the run holds before the step \"" + step + "\" until a signal";
    options.watch = [held, signal](const std::string&, const std::string& err, RunningProgram& program) {
        if (!program.Signalled() && err.find(held) != std::string::npos)
            program.Signal(signal);
    };
    return options;
}

// Runs the test frame with `arguments` in the folder `folder`, as `options` say.
inline Outcome RunTestFrame(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                            const RunOptions& options)
{
    Outcome outcome;
    // Everything the child needs is made before the fork (tests may run
    // programs from several threads at once): the child only redirects,
    // changes its folder and executes.
    std::string program = options.program.empty() ? TestFrameLauncherPath() : options.program;
    std::vector<std::string> copies = arguments;
    if (options.calls)
        copies.insert(copies.begin(), "--calls");
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        bool replaced = name == "KR70_APPDATA";
        for (const auto& set : options.environment)
            replaced = replaced || name == set.first;
        for (const auto& set : options.libraryEnvironment)
            replaced = replaced || name == set.first;
        if (!replaced)
            environment.push_back(variable);
    }
    for (const auto& [name, value] : options.environment)
        environment.push_back(name + "=" + value);
    for (const auto& [name, value] : options.libraryEnvironment)
        environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    int out[2];
    int err[2];
    // Close-on-exec: a program started meanwhile from another thread does not
    // inherit this one's pipes (which would keep them open).
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return outcome;
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(err[0]);
        ::close(out[1]);
        ::close(err[1]);
        for (const int stream : options.closedStreams)
            ::close(stream);
        if (options.newSession)
            ::setsid();
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        if (options.user != 0 && ::getuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(options.group) != 0 || ::setuid(options.user) != 0))
            ::_exit(124);
        // The test's own signal handling is not the program's.
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGXFSZ, SIG_DFL);
        if (options.fileSizeLimit != 0)
        {
            const rlimit size{options.fileSizeLimit, options.fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
                ::_exit(125);
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    int outFd = out[0];
    RunningProgram running(child, outFd);
    const auto deadline = std::chrono::steady_clock::now() + options.limit;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    while (fds[0].fd >= 0 || fds[1].fd >= 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            ::kill(child, SIGKILL);
            break;
        }
        if (::poll(fds, 2, 1000) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i)
        {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof(buffer));
            if (got <= 0)
            {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                if (i == 0)
                    outFd = -1;
                continue;
            }
            (i == 0 ? outcome.out : outcome.err).append(buffer, static_cast<std::size_t>(got));
        }
        if (options.watch)
            options.watch(outcome.out, outcome.err, running);
        // The watch closed the output: nothing more is read from it.
        if (outFd < 0)
            fds[0].fd = -1;
    }
    for (pollfd& fd : fds)
        if (fd.fd >= 0)
            ::close(fd.fd);
    int status = 0;
    ::waitpid(child, &status, 0);
    outcome.signalled = running.Signalled();
    if (running.Signalled())
        outcome.afterSignal = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                    running.FirstSignal());
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.killedBy = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
}

// Runs the test frame with `arguments` in the folder `folder`. After each
// piece of output, `watch` sees the whole output so far; when it answers
// true the first time, the program gets SIGINT (Ctrl-C). A program that
// has not ended after four minutes is killed.
inline Outcome RunTestFrame(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                            const std::function<bool(const std::string&)>& watch = {})
{
    RunOptions options;
    if (watch)
        options.watch = [&watch](const std::string& out, const std::string&, RunningProgram& program) {
            if (!program.Signalled() && watch(out))
                program.Signal(SIGINT);
        };
    return RunTestFrame(arguments, folder, options);
}

// The bytes of a file ("" when it cannot be read).
inline std::string ReadFile(const std::filesystem::path& file) { return testsupport::ReadFile(file.string()); }

// Writes a file whole, its folders created first.
inline void Write(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A test whose runs of the program share the work folder "work" in a
// temporary folder of the test's own, which is also the folder they run in.
class TestFrameWithWorkFolder : public ::testing::Test
{
protected:
    explicit TestFrameWithWorkFolder(const char* prefix) : m_folder(prefix) {}
    std::filesystem::path Work() const { return m_folder.Path() / "work"; }
    // Runs the program with the built DTM library, the work folder and `more`.
    Outcome Run(const std::vector<std::string>& more, const RunOptions& options = {}) const
    {
        std::vector<std::string> arguments = {"--dtm", KR70_DTM_LIBRARY_PATH, "--work", Work().string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return RunTestFrame(arguments, m_folder.Path(), options);
    }

    testsupport::TempFolder m_folder;
};

// The two methods that fix the output, each answered to its end: the loop
// test at 20 mA ended by its End entry, the DAC trim with both points.
struct OutputFixingMethod
{
    const char* method;
    std::vector<const char*> answers;
    // The pages of an undisturbed run, by their numbers in the output (the
    // interrupt tests take one page each; TestFrameEndSignal.
    // TheMethodsPagesAreWhereTheInterruptCasesSignal checks these):
    int pages;          // all of them, the abort method's included
    int firstFixed;     // the first page shown with the output fixed
    int afterLastFixed; // the first page after the method's own last command 40
    int countDown;      // the abort method's count-down before its command 40
    int ownCommand40s;  // the method's own command 40s, before the abort method's
    // The command line that runs the method with its answers.
    std::vector<std::string> Arguments() const
    {
        std::vector<std::string> arguments = {"--method", method};
        for (const char* answer : answers)
            arguments.insert(arguments.end(), {"--answer", answer});
        return arguments;
    }
};
inline const OutputFixingMethod kOutputFixingMethods[] = {
    {"user_loop_test", {"ok", "ok", "ok:user_selection=1", "ok", "ok:user_selection=3"}, 7, 4, 4, 6, 1},
    {"transmitter_dac_trim",
     {"ok", "ok", "ok", "ok", "ok:16=4.02", "ok:user_selection=0", "ok", "ok:16=19.97", "ok:user_selection=0"},
     11, 5, 8, 10, 2},
};

// A method's name in the names of the test cases that take it.
inline void PrintTo(const OutputFixingMethod* method, std::ostream* os)
{
    *os << method->method;
}

// The output holds lines matching `patterns` (regular expressions), in this
// order; the message names the first one missing.
inline ::testing::AssertionResult InOrder(const std::string& output, const std::vector<std::string>& patterns)
{
    std::string::const_iterator from = output.begin();
    for (const std::string& pattern : patterns)
    {
        std::smatch match;
        if (!std::regex_search(from, output.end(), match, std::regex(pattern)))
            return ::testing::AssertionFailure() << "no line matching \"" << pattern << "\" at its place in:\n"
                                                 << output;
        from = match[0].second;
    }
    return ::testing::AssertionSuccess();
}

} // namespace testframeprogram
