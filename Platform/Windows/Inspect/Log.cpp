// The window system's log and the message spy.
#include "Platform/Mutex.h"
#include "Platform/Windows/WindowSystem.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace
{

// Keeps two process-wide records, each behind its own mutex: text entries about the window system,
// and messages caught by the spy. Log entries are echoed to stderr and stored up to a limit. The
// spy stores messages only between Kr70StartSpy and Kr70StopSpy. Readers get copies, so they can
// look through them while other threads go on recording.
struct LogState
{
    Threading::CMutex mutex;
    std::vector<std::string> entries KR70_GUARDED_BY(mutex);
};

LogState& TheLog()
{
    static LogState* log = new LogState(); // never destroyed
    return *log;
}

struct SpyState
{
    std::atomic<bool> on{false};
    Threading::CMutex mutex;
    std::vector<Kr70SpiedMessage> messages;
};

SpyState& TheSpy()
{
    static SpyState* spy = new SpyState(); // never destroyed
    return *spy;
}

constexpr std::size_t kLogLimit = 10000;

} // namespace

void Kr70WindowLog(const std::string& entry)
{
    std::fprintf(stderr, "[windows] %s\n", entry.c_str());
    LogState& log = TheLog();
    Threading::CMutexLock lock(log.mutex);
    // Once full, the log keeps its oldest entries; later ones appear only on stderr and the count
    // stays at 10000.
    if (log.entries.size() < kLogLimit)
        log.entries.push_back(entry);
}

std::size_t Kr70WindowLogCount() noexcept
{
    LogState& log = TheLog();
    Threading::CMutexLock lock(log.mutex);
    return log.entries.size();
}

std::vector<std::string> Kr70WindowLogEntries()
{
    LogState& log = TheLog();
    Threading::CMutexLock lock(log.mutex);
    return log.entries;
}

void Kr70ClearWindowLog()
{
    LogState& log = TheLog();
    Threading::CMutexLock lock(log.mutex);
    log.entries.clear();
}

namespace kr70::windows
{

void SpyRecord(Kr70SpyKind kind, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    SpyState& spy = TheSpy();
    // Checked without the mutex so that recording costs little while the spy is off.
    if (!spy.on.load())
        return;
    try
    {
        Threading::CMutexLock lock(spy.mutex);
        // Checked again under the mutex: a stop may have come in between, and after Kr70StopSpy
        // returns nothing more may be added.
        if (spy.on.load())
            spy.messages.push_back(Kr70SpiedMessage{kind, hwnd, message, wParam, lParam});
    }
    catch (...)
    {
        // A record that cannot be kept is dropped.
    }
}

} // namespace kr70::windows

void Kr70StartSpy()
{
    SpyState& spy = TheSpy();
    Threading::CMutexLock lock(spy.mutex);
    spy.messages.clear();
    spy.on.store(true);
}

// Keeps the messages, so they can be read after stopping; the next start clears them.
void Kr70StopSpy()
{
    SpyState& spy = TheSpy();
    Threading::CMutexLock lock(spy.mutex);
    spy.on.store(false);
}

std::vector<Kr70SpiedMessage> Kr70SpiedMessages()
{
    SpyState& spy = TheSpy();
    Threading::CMutexLock lock(spy.mutex);
    return spy.messages;
}
