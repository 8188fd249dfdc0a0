// Runs the test frame program as a user runs it: in a process of its own,
// with its command line and folder; what it printed and its exit code.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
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
    std::string out;
    std::string err;
};

// Runs the test frame with `arguments` in the folder `folder`. After each
// piece of output, `watch` sees the whole output so far; when it answers
// true the first time, the program gets SIGINT (Ctrl-C). A program that
// has not ended after four minutes is killed.
inline Outcome RunTestFrame(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                     const std::function<bool(const std::string&)>& watch = {})
{
    Outcome outcome;
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0)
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
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::unsetenv("KR70_APPDATA");
        std::vector<char*> argv;
        std::string program = KR70_TESTFRAME_PATH;
        argv.push_back(program.data());
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    bool interrupted = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0)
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
                --open;
                continue;
            }
            (i == 0 ? outcome.out : outcome.err).append(buffer, static_cast<std::size_t>(got));
        }
        if (watch && !interrupted && watch(outcome.out))
        {
            interrupted = true;
            ::kill(child, SIGINT);
        }
    }
    for (pollfd& fd : fds)
        if (fd.fd >= 0)
            ::close(fd.fd);
    int status = 0;
    ::waitpid(child, &status, 0);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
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
