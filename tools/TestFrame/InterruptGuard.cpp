#include "InterruptGuard.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <initializer_list>
#include <iterator>

#include <pthread.h>
#include <unistd.h>

namespace testframe
{
namespace
{

// The first signal that asked the run to end (0: none), read by the frame
// thread at the end of each step and while it waits for a method's page; and
// what the run waits for, which a further signal reports at once.
std::atomic<int> g_endSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "written in a signal handler");
// How many of the signals came (test hooks hold until a further one).
std::atomic<int> g_signals{0};
// How many times the process went on after a stop (SIGCONT).
std::atomic<int> g_continued{0};
std::atomic<const char*> g_waitingFor{CInterruptGuard::kDefaultWaitingFor};
static_assert(std::atomic<const char*>::is_always_lock_free, "read in a signal handler");
// The signals that end the run as Ctrl-C does.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

const char* SignalName(int signal)
{
    switch (signal)
    {
    case SIGINT: return "Ctrl-C";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

// Only async-signal-safe calls: the texts are joined in a buffer on the stack
// and written with one write(2), so that a line the frame thread writes at
// the same moment cannot land inside this one (one write of less than
// PIPE_BUF bytes to a pipe is never split).
void WriteLineToStderr(std::initializer_list<const char*> texts)
{
    char line[1024];
    std::size_t length = 0;
    for (const char* text : texts)
        for (; *text != '\0' && length < sizeof line; ++text)
            line[length++] = *text;
    const ssize_t ignored = ::write(STDERR_FILENO, line, length);
    (void)ignored;
}

extern "C" void OnEndSignal(int signal)
{
    const int savedErrno = errno;
    g_signals.fetch_add(1);
    int none = 0;
    if (!g_endSignal.compare_exchange_strong(none, signal))
    {
        WriteLineToStderr({"kr70-testframe: ", SignalName(signal), " again: the run is ending and waits for ",
                           g_waitingFor.load(),
                           " (SIGQUIT, Ctrl-\\, would end it at once and leave the device as it is)\n"});
    }
    errno = savedErrno;
}

sigset_t ContinueSignal()
{
    sigset_t continued;
    sigemptyset(&continued);
    sigaddset(&continued, SIGCONT);
    return continued;
}

extern "C" void OnContinue(int)
{
    g_continued.fetch_add(1);
}

} // namespace

CInterruptGuard::CInterruptGuard()
{
    // A signal that came before (the guard is made once, as the process
    // starts) still counts.
    g_waitingFor.store(kDefaultWaitingFor);
    struct sigaction action{};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : kEndSignals)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
        ::sigaction(kEndSignals[i], &action, &m_previous[i]);
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &m_previous[std::size(kEndSignals)]);
    // A file grown past the size limit (ulimit -f) fails its write with
    // EFBIG, which the run reports, instead of ending the process.
    ::sigaction(SIGXFSZ, &ignore, &m_previous[std::size(kEndSignals) + 1]);
    struct sigaction count{};
    count.sa_handler = OnContinue;
    sigemptyset(&count.sa_mask);
    count.sa_flags = SA_RESTART;
    ::sigaction(SIGCONT, &count, &m_previous[std::size(kEndSignals) + 2]);
    const sigset_t continued = ContinueSignal();
    ::pthread_sigmask(SIG_BLOCK, &continued, nullptr);
}

CInterruptGuard::~CInterruptGuard()
{
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
        ::sigaction(kEndSignals[i], &m_previous[i], nullptr);
    ::sigaction(SIGPIPE, &m_previous[std::size(kEndSignals)], nullptr);
    ::sigaction(SIGXFSZ, &m_previous[std::size(kEndSignals) + 1], nullptr);
    ::sigaction(SIGCONT, &m_previous[std::size(kEndSignals) + 2], nullptr);
    const sigset_t continued = ContinueSignal();
    ::pthread_sigmask(SIG_UNBLOCK, &continued, nullptr);
}

bool CInterruptGuard::Raised()
{
    return g_endSignal.load() != 0;
}

int CInterruptGuard::Count()
{
    return g_signals.load();
}

std::string CInterruptGuard::Name()
{
    const int signal = g_endSignal.load();
    return signal == 0 ? std::string() : SignalName(signal);
}

int CInterruptGuard::Continued()
{
    // A thread made before the guard (none in this program) could still run
    // the handler instead.
    const sigset_t continued = ContinueSignal();
    const timespec none{0, 0};
    while (::sigtimedwait(&continued, nullptr, &none) == SIGCONT)
        g_continued.fetch_add(1);
    return g_continued.load();
}

void CInterruptGuard::WaitingFor(const char* what)
{
    g_waitingFor.store(what);
}

} // namespace testframe
