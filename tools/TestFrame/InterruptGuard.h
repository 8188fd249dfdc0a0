#pragma once

#include <signal.h>

#include <string>

namespace testframe
{

// The run's end on request: while it lives, Ctrl-C (SIGINT), SIGTERM and
// SIGHUP (the terminal closed) raise a flag instead of ending the process,
// so that the run ends as after a Ctrl-C (a running method is cancelled at
// its page, the DTM is released in the FDT order); each further one writes
// to stderr what the run still waits for. SIGPIPE is ignored: a reader that
// went away does not end the run; SIGXFSZ too: a write past the file-size
// limit fails with EFBIG instead of ending the process. SIGCONT (the run
// goes on after Ctrl-Z or SIGSTOP) is counted, so that the run's time limits
// leave out the time it was stopped (CRunDeadline): the guard blocks it in
// the thread that makes it, before any other thread exists, so that every
// thread inherits the block and the signal stays pending until the thread
// that looks at its time limit takes it (Continued). A handler on whichever
// thread the kernel chose would count it only once that thread ran, maybe
// after the waiting thread's look had counted the stop as time run. The
// process goes on at a SIGCONT whether or not it is blocked. SIGQUIT and
// SIGTSTP keep their defaults.
// main holds it for the whole run; the previous handling comes back with its
// end.
class CInterruptGuard
{
public:
    CInterruptGuard();
    ~CInterruptGuard();
    CInterruptGuard(const CInterruptGuard&) = delete;
    CInterruptGuard& operator=(const CInterruptGuard&) = delete;
    // One of the signals came.
    static bool Raised();
    // How many of them came so far (a test hook holds until the next one).
    static int Count();
    // The first one as the user knows it: "Ctrl-C", "SIGTERM", "SIGHUP" (empty: none).
    static std::string Name();
    // What the run waits for now, as a further signal reports it (a literal:
    // the signal handler reads it).
    static void WaitingFor(const char* what);
    // How many times the process went on after it was stopped (SIGCONT),
    // the pending one taken first.
    static int Continued();
    static constexpr const char* kDefaultWaitingFor =
        "the current step to end; then the DTM is released in the FDT order";

private:
    struct sigaction m_previous[6]{};
};


} // namespace testframe
