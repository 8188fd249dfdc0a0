// kr70-testframe: runs the KR70 DTM through an FDT frame's life cycle on the
// console. See TestFrame.h for what it does and prints.
//
//   kr70-testframe [--dtm FILE] [--work FOLDER] [--schemas FOLDER] [--fdt 1.2|1.2.1] [--tag TAG]
//                  [--trace FILE] [--method NAME [--answer ANSWER]...] [--list-methods]
//                  [--ui online|offline [--snapshot FILE.svg]] [--online-ui FILE] [--offline-ui FILE]
//
// Every option with a value takes it as the next argument or after '='
// (--work=FOLDER), never an empty one.
//
// Exit code: 0 when every step answered as a frame expects, 1 when one did
// not (the reason is printed; files and folders the options name are checked
// before the device is touched) or the run was interrupted (Ctrl-C, SIGTERM,
// SIGHUP), 2 for a wrong command line (an output file that is one of the
// files the run reads or writes or none it can write, a system tag too long
// for a file name, a path longer than the system allows, a work folder,
// data set or application-data folder another run holds among it).
//
// The user starts it through its launcher kr70-testframe (Launcher/), which
// holds Ctrl-C, SIGTERM and SIGHUP while this program's libraries load;
// StartFirst lets them through once their handling is installed.
#include "CommandLine.h"
#include "TestFrame.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <csignal>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace
{
// A standard stream the caller closed (`>&-`) gets /dev/null, opened for
// reading only, so that no file the run opens later takes its number: a
// line for the closed stream then fails as it would have (EBADF) instead of
// landing in the DTM's log or the HART trace.
void OccupyClosedStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
    {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", O_RDONLY);
        if (opened >= 0 && opened != fd)
        {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

// Test hook (the tests of the run's end): the start holds, before the command
// line is read and anything is opened, until a signal asks the run to end
// (at most a minute) (KR70_TESTFRAME_TEST_HOLD_START).
void HoldStartForTest()
{
    const char* hold = std::getenv("KR70_TESTFRAME_TEST_HOLD_START");
    if (hold == nullptr || *hold == '\0')
        return;
    std::fprintf(stderr, "kr70-testframe: test hook: the start holds until a signal\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!testframe::CInterruptGuard::Raised() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// A run is short and its heap stays small: memory it frees is kept for its
// next allocations instead of going back to the system, which would fault
// it in again page by page (large blocks are not mapped and unmapped one by
// one, the top of the heap is not trimmed).
void KeepFreedMemory()
{
    constexpr int kLarge = 32 * 1024 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, kLarge);
    ::mallopt(M_TRIM_THRESHOLD, 2 * kLarge);
}

// First of all, before main and before the libraries the program is linked
// with run their own start (which takes tens of milliseconds in a sanitizer
// build): from here to the process's end Ctrl-C, SIGTERM and SIGHUP end the
// run in order (one that comes before the run starts ends it before anything
// is written; one after the summary changes nothing), and a closed output or
// a file past its size limit does not end it; then the closed standard
// streams are occupied, before any library opens a file. The guard is never
// destroyed: the handling stays until the process has ended.
void StartFirst()
{
    static testframe::CInterruptGuard* const interrupts = new testframe::CInterruptGuard;
    (void)interrupts;
    // The program's launcher (kr70-testframe) held these signals while the
    // libraries loaded: one that came meanwhile reaches the handler now.
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&held, signal);
    ::sigprocmask(SIG_UNBLOCK, &held, nullptr);
    OccupyClosedStandardStreams();
    KeepFreedMemory();
}
[[gnu::used, gnu::section(".preinit_array")]] void (*const kStartFirst)() = StartFirst;
} // namespace

int main(int argc, char** argv)
{
    HoldStartForTest();
    const testframe::TestFrameOptions options = testframe::ParseCommandLine(argc, argv);

    testframe::CConsole console;
    auto* frame = new testframe::CTestFrame(options, console);
    const int exitCode = frame->Run();
    // A DTM object that may still run its threads is not torn down under them.
    const bool tearDown = !frame->MustNotTearDown();
    if (tearDown)
        delete frame;
    if (console.WriteError() != 0)
        std::fprintf(stderr,
                     "kr70-testframe: the output could not be written (%s); the run went on to its end: %s\n",
                     std::strerror(console.WriteError()), exitCode == 0 ? "success" : "FAILED");
    // An interrupt from here on changes nothing: the exit code is the summary's.
    std::fflush(stdout);
    std::fflush(stderr);
    if (!tearDown)
        std::_Exit(exitCode);
    return exitCode;
}
