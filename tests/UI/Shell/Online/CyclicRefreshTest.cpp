// The online edit model's cyclic refresh, driven as the edit model drives it:
// the DTM's interval item, the refresh ids of each loaded view, the timer
// view's ticks and the stop; the reads it asks for are recorded.
#include "UI/Shell/Online/CyclicRefresh.h"
#include "UI/Shell/Online/TimerView.h"

#include "Platform/Clock.h"
#include "Platform/WinUser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Stands in for the reader of parameters: each request is stored with its ids and purpose in call
// order, so a test can compare the whole sequence, including requests with an empty id list.
struct RecordingReads : IParameterReads
{
    std::vector<std::pair<std::vector<ULONG>, std::string>> reads;
    void ReadParameters(const std::vector<ULONG>& ids, const char* purpose) override { reads.emplace_back(ids, purpose); }
};

// Removes the message it finds, so a second call reports only a newer tick. The message is not
// dispatched, which is why the tests call OnTick themselves.
bool TakeTimerMessage(HWND window)
{
    MSG message{};
    return ::PeekMessageW(&message, window, WM_TIMER, WM_TIMER, PM_REMOVE) != FALSE;
}

class CyclicRefresh : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Kr70SetClock(&clock);
        frame = ::CreateWindowExW(0, u"STATIC", u"frame", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        ::DestroyWindow(frame);
        // The clock is a member of the fixture, so it is unregistered before the fixture is
        // destroyed.
        Kr70SetClock(nullptr);
    }
    Kr70ManualClock clock{1000};
    HWND frame = nullptr;
    RecordingReads reads;
};
} // namespace

TEST_F(CyclicRefresh, OnlyAPositiveNumberReplacesTheInterval)
{
    CCyclicRefresh refresh(reads);
    // The steps share one object, so a rejected text must leave the interval of the step before:
    // after "250", the texts "0", "-3" and "abc" all still give 250.
    const std::pair<const char16_t*, int> steps[] = {
        {u"", 5000}, {u"250", 250}, {u"0", 250}, {u"-3", 250}, {u"abc", 250}, {u"1000", 1000}};
    for (const auto& [text, interval] : steps)
    {
        refresh.SetIntervalText(_bstr_t(text));
        EXPECT_EQ(refresh.Interval(), interval);
    }
}

TEST_F(CyclicRefresh, AViewWithRefreshedParametersRestartsTheTimerAndAStopKeepsTheIds)
{
    HWND window = nullptr;
    {
        CCyclicRefresh refresh(reads);
        refresh.SetIntervalText(_bstr_t(u"1000"));
        auto timer = std::make_unique<CTimerView>(nullptr);
        ASSERT_NE(timer->Create(frame), nullptr);
        // The handle is taken before the move below empties the pointer, and is declared outside
        // the block so it can be checked after the refresh is gone.
        window = timer->m_hWnd;
        refresh.SetTimer(std::move(timer));

        refresh.Follow({});
        EXPECT_FALSE(refresh.Timer()->IsRunning()) << "no refreshed parameter: no timer";
        refresh.Follow({15, 16});
        EXPECT_TRUE(refresh.Timer()->IsRunning());
        // 999 + 1 reaches the interval of 1000 exactly, which pins the first tick to the full
        // period.
        clock.Advance(999);
        EXPECT_FALSE(TakeTimerMessage(window));
        clock.Advance(1);
        EXPECT_TRUE(TakeTimerMessage(window));

        refresh.Follow({}); // a view without refreshed parameters: ticks ask for nothing
        EXPECT_TRUE(refresh.Timer()->IsRunning());
        refresh.OnTick();
        // The new ids replace the earlier ones: the next tick asks for 17 alone, without 15 or 16.
        refresh.Follow({17});
        refresh.OnTick();
        EXPECT_EQ(reads.reads, (std::vector<std::pair<std::vector<ULONG>, std::string>>{{{}, "cyclic"}, {{17}, "cyclic"}}));

        refresh.Stop();
        EXPECT_FALSE(refresh.Timer()->IsRunning());
        EXPECT_EQ(refresh.RefreshIds(), (std::vector<ULONG>{17}));
        // Ten full periods pass, so a timer still running would have left a message.
        clock.Advance(10000);
        EXPECT_FALSE(TakeTimerMessage(window));
    }
    EXPECT_FALSE(::IsWindow(window)) << "the timer window goes with the refresh";
}

TEST_F(CyclicRefresh, WithoutATimerWindowTheIdsAreStillFollowed)
{
    CCyclicRefresh refresh(reads);
    // Create is not called on this timer view, so Follow and Stop have to work without a window.
    refresh.SetTimer(std::make_unique<CTimerView>(nullptr));
    refresh.Follow({15});
    refresh.Stop();
    // Stop ends the timer but not the reads: a tick made by hand still asks once for the kept id.
    refresh.OnTick();
    EXPECT_EQ(reads.reads.size(), 1u);
    EXPECT_EQ(refresh.RefreshIds(), (std::vector<ULONG>{15}));
}
