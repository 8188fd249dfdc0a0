// The default test-frame session as a frame runs it: the test frame program
// (kr70-testframe, its default session of two DTM objects against the
// simulated KR70) started as a process of its own in a fresh work folder,
// and what that process costs: its CPU (user and system), its context
// switches (voluntary ones: waits that blocked) and its futex calls (where
// the kernel's syscall tracepoint may be opened). The benchmark's time is the
// session's CPU (manual time); the wire time of the session is the same in
// every run.
//
//   taskset -c 6,7 build-bench/tests/Modules/TestFrameSessionBench
//
// Instructions: run the program under valgrind (--trace-children=yes) or
// run the test frame itself under callgrind (docs/benchmarks.md).
#include "FutexCounter.h"

#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef KR70_TESTFRAME_PATH
#error "KR70_TESTFRAME_PATH names the test frame program"
#endif

namespace
{
double Seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

struct SessionCost
{
    double user = 0;
    double system = 0;
    long voluntary = 0;
    long involuntary = 0;
    std::uint64_t futexCalls = 0;
    bool futexCounted = false;
};

// One session in a new work folder; throws when the program fails.
SessionCost RunSession()
{
    testsupport::TempFolder work("kr70-session-bench");
    const std::string folder = work.Path().string();
    int go[2];
    if (::pipe(go) != 0)
        throw std::runtime_error("no pipe");
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("no process");
    if (child == 0)
    {
        // Waits until the parent counts this process, then becomes the program.
        ::close(go[1]);
        char byte = 0;
        if (::read(go[0], &byte, 1) != 1)
            ::_exit(126);
        ::close(go[0]);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
        {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::setenv("KR70_APPDATA", (folder + "/appdata").c_str(), 1);
        ::execl(KR70_TESTFRAME_PATH, KR70_TESTFRAME_PATH, "--work", folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(go[0]);
    benchsupport::FutexCounter futexes = benchsupport::FutexCounter::ForProcess(child);
    futexes.Start();
    const char byte = 1;
    const bool started = ::write(go[1], &byte, 1) == 1;
    ::close(go[1]);
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || !started)
        throw std::runtime_error("the test frame could not be run");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the test frame's session failed: " + std::to_string(status));
    SessionCost cost;
    cost.futexCalls = futexes.Stop();
    cost.futexCounted = futexes.Available();
    cost.user = Seconds(usage.ru_utime);
    cost.system = Seconds(usage.ru_stime);
    cost.voluntary = usage.ru_nvcsw;
    cost.involuntary = usage.ru_nivcsw;
    return cost;
}

void BM_TestFrameSession(benchmark::State& state)
{
    SessionCost total;
    for (auto _ : state)
    {
        SessionCost cost;
        try
        {
            cost = RunSession();
        }
        catch (const std::exception& failure)
        {
            state.SkipWithError(failure.what());
            return;
        }
        state.SetIterationTime(cost.user + cost.system);
        total.user += cost.user;
        total.system += cost.system;
        total.voluntary += cost.voluntary;
        total.involuntary += cost.involuntary;
        total.futexCalls += cost.futexCalls;
        total.futexCounted = cost.futexCounted;
    }
    const auto perSession = [](double value) {
        return benchmark::Counter(value, benchmark::Counter::kAvgIterations);
    };
    state.counters["user ms"] = perSession(total.user * 1e3);
    state.counters["system ms"] = perSession(total.system * 1e3);
    state.counters["voluntary switches"] = perSession(static_cast<double>(total.voluntary));
    state.counters["involuntary switches"] = perSession(static_cast<double>(total.involuntary));
    if (total.futexCounted)
        state.counters["futex calls"] = perSession(static_cast<double>(total.futexCalls));
}
BENCHMARK(BM_TestFrameSession)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
} // namespace
