// Counts futex system calls (every wait and every wake-up of a lock, an event
// or a condition that had to go to the kernel) through the kernel's syscall
// tracepoint, for the benchmarks: of every thread of this process and the
// threads they start, or of a child process and its threads.
//
// Needs the tracepoint (tracefs) and the right to open it (root, or a
// perf_event_paranoid that allows it); without them Available() is false and
// the benchmark reports no count. Not thread-safe: one benchmark thread.
#pragma once

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace benchsupport
{
class FutexCounter
{
public:
    // Every thread of this process now (and what they start).
    static FutexCounter ForThisProcess()
    {
        FutexCounter counter;
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
            counter.Open(static_cast<pid_t>(std::stol(task.path().filename().string())));
        return counter;
    }
    // A process (opened before it starts its threads: they are counted with it).
    static FutexCounter ForProcess(pid_t pid)
    {
        FutexCounter counter;
        counter.Open(pid);
        return counter;
    }

    FutexCounter() = default;
    FutexCounter(FutexCounter&& other) noexcept : m_files(std::move(other.m_files)), m_failed(other.m_failed)
    {
        other.m_files.clear();
    }
    FutexCounter(const FutexCounter&) = delete;
    FutexCounter& operator=(const FutexCounter&) = delete;
    ~FutexCounter()
    {
        for (const int file : m_files)
            ::close(file);
    }

    bool Available() const { return !m_failed && !m_files.empty(); }

    void Start()
    {
        for (const int file : m_files)
        {
            ::ioctl(file, PERF_EVENT_IOC_RESET, 0);
            ::ioctl(file, PERF_EVENT_IOC_ENABLE, 0);
        }
    }
    // The calls since Start.
    std::uint64_t Stop()
    {
        std::uint64_t total = 0;
        for (const int file : m_files)
        {
            ::ioctl(file, PERF_EVENT_IOC_DISABLE, 0);
            std::uint64_t value = 0;
            if (::read(file, &value, sizeof value) == static_cast<ssize_t>(sizeof value))
                total += value;
        }
        return total;
    }

private:
    static long TracepointId()
    {
        for (const char* path : {"/sys/kernel/tracing/events/syscalls/sys_enter_futex/id",
                                 "/sys/kernel/debug/tracing/events/syscalls/sys_enter_futex/id"})
        {
            std::ifstream in(path);
            long id = -1;
            if (in >> id)
                return id;
        }
        return -1;
    }

    void Open(pid_t task)
    {
        static const long id = TracepointId();
        if (id < 0)
        {
            m_failed = true;
            return;
        }
        perf_event_attr attributes{};
        attributes.type = PERF_TYPE_TRACEPOINT;
        attributes.size = sizeof attributes;
        attributes.config = static_cast<std::uint64_t>(id);
        attributes.disabled = 1;
        attributes.inherit = 1;
        const long file = ::syscall(SYS_perf_event_open, &attributes, task, -1, -1, 0);
        if (file < 0)
        {
            // A thread that ended meanwhile is no failure; anything else is.
            if (::kill(task, 0) == 0)
                m_failed = true;
            return;
        }
        m_files.push_back(static_cast<int>(file));
    }

    std::vector<int> m_files;
    bool m_failed = false;
};
} // namespace benchsupport
