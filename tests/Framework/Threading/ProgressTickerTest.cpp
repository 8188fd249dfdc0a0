// The progress ticker against a recording notification sink, on the manual
// clock: stepped and timed runs, stops, refusals and argument errors.
#include "Framework/ProgressTickerImpl.h"

#include "Framework/BaseException.h"
#include "Framework/Threading/TestSupport.h"

#include "Platform/Clock.h"
#include "support/InertNotification.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

using kr70test::Eventually;

namespace
{

// Drives a progress ticker on a manual clock and compares the reports it sends with exact expected
// lists. The reports arrive on another thread, so the sink records them under a lock and the tests
// poll its count with Eventually. Tick keeps both sides in step: it waits until the ticker sits in
// its timed wait, advances the clock, then waits for the report. Initialize has to come before
// RunProgress, and the fixture installs the clock before it creates the ticker.
struct Report
{
    LONG percent;
    bool show;
    bool operator==(const Report& other) const { return percent == other.percent && show == other.show; }
};

// The list keeps every report, while title and thread id keep the latest one only. All are written
// under one lock, so they belong to the same report.
class RecordingSink : public testsupport::InertNotification
{
public:
    void SignalProgress(_bstr_t title, LONG percent, bool show) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_reports.push_back({percent, show});
        m_lastTitle = title;
        m_threadId = GetCurrentThreadId();
    }
    // Returns a copy, so a test can compare it while the ticker goes on reporting.
    std::vector<Report> Reports()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_reports;
    }
    // Takes the lock through Reports, so it must not be called with m_mutex held.
    size_t Count() { return Reports().size(); }
    _bstr_t LastTitle()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_lastTitle;
    }
    DWORD ThreadId()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_threadId;
    }

private:
    std::mutex m_mutex;
    std::vector<Report> m_reports;
    _bstr_t m_lastTitle;
    DWORD m_threadId = 0;
};

class CompletionRecorder : public CProgressTickerCallback
{
public:
    void OnProgressCompleted() override { ++m_calls; }
    // A count and not a flag, so a second completion for the same run would show.
    std::atomic<int> m_calls{0};
};

class ProgressTickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Kr70SetClock(&m_clock);
        m_ticker.reset(CreateProgressTicker());
        ASSERT_TRUE(m_ticker);
    }
    void TearDown() override
    {
        m_ticker.reset(); // terminates the thread before the clock goes
        Kr70SetClock(nullptr);
    }

    // Lets `milliseconds` pass once the ticker sits in its timed wait, and
    // waits for the report that the time brings.
    void Tick(DWORD milliseconds, size_t expectedReports)
    {
        // Advancing too early would be lost: a wait that begins afterwards would still need its
        // whole interval. The expected number is the total since the sink was made, not the
        // increase from this tick.
        ASSERT_TRUE(Kr70ManualClock::WaitForTimedWaiters(1));
        m_clock.Advance(milliseconds);
        ASSERT_TRUE(Eventually([&] { return m_sink.Count() >= expectedReports; }));
    }

    // Builds the shown reports only; the closing report of 100 with show false is appended by the
    // tests.
    static std::vector<Report> Shown(std::initializer_list<LONG> percents)
    {
        std::vector<Report> reports;
        for (LONG percent : percents)
            reports.push_back({percent, true});
        return reports;
    }

    Kr70ManualClock m_clock{5000};
    RecordingSink m_sink;
    // Declared last and so destroyed first, before the sink and the clock it uses.
    std::unique_ptr<CProgressTicker> m_ticker;
};

// Answers 0 when the action throws nothing. Exceptions other than CBaseException pass through, and
// the description is written only when one was caught.
WORD ErrorCodeOf(const std::function<void()>& action, _bstr_t* pDescription = nullptr)
{
    try
    {
        action();
    }
    catch (const CBaseException& e)
    {
        if (pDescription)
            *pDescription = e.GetDescription();
        return e.GetErrorCode();
    }
    return 0;
}

} // namespace

TEST_F(ProgressTickerTest, SteppedRunReportsEveryIntervalAndCyclesUntilStopped)
{
    ASSERT_TRUE(m_ticker->Initialize(&m_sink, nullptr, true));
    EXPECT_EQ(m_ticker->GetState(), PROGRESS_TICKER_IDLE);
    // The argument type picks the kind of run: SHORT is a percent step, DWORD a total time.
    ASSERT_TRUE(m_ticker->RunProgress(500, SHORT(10), _bstr_t(u"Shutting down")));
    // The first report, 0 percent, comes without the clock moving.
    ASSERT_TRUE(Eventually([&] { return m_sink.Count() == 1; }));
    // Twelve ticks bring reports 2 to 13. Report 11 is 100, and the next cycle goes on with 10,
    // not 0.
    for (size_t n = 2; n <= 13; ++n)
        Tick(500, n);
    EXPECT_EQ(m_ticker->GetState(), PROGRESS_TICKER_STEPPED_RUN);
    EXPECT_EQ(m_ticker->Stop(false), PROGRESS_TICKER_IDLE);

    std::vector<Report> expected = Shown({0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 10, 20});
    // Stop adds this closing report, and it is already recorded when Stop returns.
    expected.push_back({100, false});
    EXPECT_EQ(m_sink.Reports(), expected);
    EXPECT_EQ(m_sink.LastTitle(), _bstr_t(u"Shutting down"));
    EXPECT_NE(m_sink.ThreadId(), GetCurrentThreadId());
}

// After 90 the next step would be 120 and is cut to 100. The excess is not carried over: the new
// cycle starts at 30.
TEST_F(ProgressTickerTest, StepThatDoesNotDivideAHundredStopsAtAHundred)
{
    ASSERT_TRUE(m_ticker->Initialize(&m_sink, nullptr, true));
    ASSERT_TRUE(m_ticker->RunProgress(500, SHORT(30), _bstr_t(u"t")));
    ASSERT_TRUE(Eventually([&] { return m_sink.Count() == 1; }));
    for (size_t n = 2; n <= 6; ++n)
        Tick(500, n);
    m_ticker->Stop(false);
    std::vector<Report> expected = Shown({0, 30, 60, 90, 100, 30});
    expected.push_back({100, false});
    EXPECT_EQ(m_sink.Reports(), expected);
}

TEST_F(ProgressTickerTest, ReportsShowFalseThroughoutWhenAskedTo)
{
    ASSERT_TRUE(m_ticker->Initialize(&m_sink, nullptr, false));
    ASSERT_TRUE(m_ticker->RunProgress(500, SHORT(50), _bstr_t(u"t")));
    ASSERT_TRUE(Eventually([&] { return m_sink.Count() == 1; }));
    Tick(500, 2);
    m_ticker->Stop(false);
    EXPECT_EQ(m_sink.Reports(), (std::vector<Report>{{0, false}, {50, false}, {100, false}}));
}

// With a total of 2000, ticks of 500 give 25, 50 and 75 percent. The fourth tick reaches the total
// and brings the closing report in place of a shown 100; the run then ends without a Stop.
TEST_F(ProgressTickerTest, TimedRunFollowsElapsedTimeAndTellsTheCallback)
{
    CompletionRecorder completion;
    ASSERT_TRUE(m_ticker->Initialize(&m_sink, &completion, true));
    ASSERT_TRUE(m_ticker->RunProgress(500, DWORD(2000), _bstr_t(u"t")));
    ASSERT_TRUE(Eventually([&] { return m_sink.Count() == 1; }));
    for (size_t n = 2; n <= 5; ++n)
        Tick(500, n);
    ASSERT_TRUE(Eventually([&] { return m_ticker->GetState() == PROGRESS_TICKER_IDLE; }));
    std::vector<Report> expected = Shown({0, 25, 50, 75});
    expected.push_back({100, false});
    EXPECT_EQ(m_sink.Reports(), expected);
    EXPECT_EQ(completion.m_calls.load(), 1);
}

// A refusal is a false result, not an exception, and holds for both kinds of run. The clock stands
// still, so the first run is still active when the others are tried.
TEST_F(ProgressTickerTest, SecondRunWhileOneIsActiveIsRefused)
{
    ASSERT_TRUE(m_ticker->Initialize(&m_sink, nullptr, true));
    ASSERT_TRUE(m_ticker->RunProgress(500, SHORT(10), _bstr_t(u"t")));
    EXPECT_FALSE(m_ticker->RunProgress(500, SHORT(10), _bstr_t(u"t")));
    EXPECT_FALSE(m_ticker->RunProgress(500, DWORD(1000), _bstr_t(u"t")));
    m_ticker->Stop(false);
    // Tried after Stop, so the refusal comes from the total and not from an active run.
    EXPECT_FALSE(m_ticker->RunProgress(500, DWORD(0xFFFFFFFF), _bstr_t(u"t"))) << "a timed run needs a total";
}

// Without Initialize a run throws 528 instead of answering false, and Terminate brings the ticker
// back to that state.
TEST_F(ProgressTickerTest, RunBeforeInitializeOrAfterTerminateIsNotInitialized)
{
    EXPECT_EQ(ErrorCodeOf([&] { m_ticker->RunProgress(500, SHORT(10), _bstr_t(u"t")); }), 528);
    EXPECT_EQ(ErrorCodeOf([&] { m_ticker->RunProgress(500, DWORD(1000), _bstr_t(u"t")); }), 528);
    ASSERT_TRUE(m_ticker->Initialize(&m_sink, nullptr, true));
    m_ticker->Terminate();
    EXPECT_EQ(m_ticker->GetState(), PROGRESS_TICKER_NOT_INITIALIZED);
    EXPECT_EQ(ErrorCodeOf([&] { m_ticker->RunProgress(500, SHORT(10), _bstr_t(u"t")); }), 528);
    // It can be initialized again.
    EXPECT_TRUE(m_ticker->Initialize(&m_sink, nullptr, true));
    EXPECT_EQ(m_ticker->GetState(), PROGRESS_TICKER_IDLE);
}

// 101 is the first value past the limit. The exception names the argument with its value, and the
// ticker stays idle.
TEST_F(ProgressTickerTest, StepAboveAHundredIsAnInvalidArgument)
{
    ASSERT_TRUE(m_ticker->Initialize(&m_sink, nullptr, true));
    _bstr_t description;
    EXPECT_EQ(ErrorCodeOf([&] { m_ticker->RunProgress(500, SHORT(101), _bstr_t(u"t")); }, &description), 551);
    EXPECT_EQ(description, _bstr_t(u"dwPercentStep=101"));
    EXPECT_EQ(m_ticker->GetState(), PROGRESS_TICKER_IDLE);
}

// The run still sends its first report, then meets the kept stop and closes. The clock never moves
// here, so a forgotten stop would leave the run waiting and the state would not return to idle.
TEST_F(ProgressTickerTest, StopWhileIdleIsKeptAndEndsTheNextRunAtItsFirstWait)
{
    ASSERT_TRUE(m_ticker->Initialize(&m_sink, nullptr, true));
    EXPECT_EQ(m_ticker->Stop(true), PROGRESS_TICKER_IDLE);
    ASSERT_TRUE(m_ticker->RunProgress(500, SHORT(10), _bstr_t(u"t")));
    ASSERT_TRUE(Eventually([&] { return m_ticker->GetState() == PROGRESS_TICKER_IDLE; }));
    EXPECT_EQ(m_sink.Reports(), (std::vector<Report>{{0, true}, {100, false}}));
}
