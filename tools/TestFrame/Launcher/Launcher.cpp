// kr70-testframe, as the user starts it: holds Ctrl-C (SIGINT), SIGTERM and
// SIGHUP from its first instructions and starts the test frame program
// (kr70-testframe-run, beside it) with them held. The program loads tens of
// libraries before any code of its own runs (tens of milliseconds in a
// sanitizer build); a signal in that time would end it at once, without a
// word. Held (blocked), such a signal waits, and the program takes it the
// moment its own handling is installed (CInterruptGuard, the first thing the
// program does, which then lets the signals through): the run ends as
// interrupted, in words, with exit code 1.
//
// Linked statically and built without the sanitizers: nothing is loaded
// before main, so the time from the start to the held signals is that of a
// few instructions. It writes nothing but a line on stderr when the program
// cannot be started (exit code 1).
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    sigprocmask(SIG_BLOCK, &held, nullptr);
    (void)argc;

    // The program beside this one's file (not beside a link to it).
    char self[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string folder = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : std::string(argv[0]);
    const std::size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    const std::string program = folder + "/kr70-testframe-run";
    ::execv(program.c_str(), argv);
    const int error = errno;
    std::fprintf(stderr, "kr70-testframe: the test frame program %s cannot be started: %s\n", program.c_str(),
                 std::strerror(error));
    return 1;
}
