// The trend views with the trend-chart stand-in hosted in their dialogs: the
// chart set-up, values at the elapsed time, ranges typed by the user, auto
// range, "Reset", and the reads they ask for every 2000 ms.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Platform/Clock.h"
#include "Platform/ObjBase.h"
#include "Platform/WinInspect.h"
#include "Platform/WideText.h"
#include "Platform/WinUser.h"
#include "TrendChart.h"
#include "UI/support/FakeParameterAccess.h"
#include "UI/Shell/Online/CurrentGraphView.h"
#include "UI/Shell/Online/PVGraphView.h"
#include "support/ServerLibrary.h"
#include "support/TempRegistry.h"

namespace
{
using Strings = std::vector<std::string>;
// Assigning an IUnknown pointer to this smart pointer type queries for the interface, so the
// pointer stays null when the hosted control is some other object.
_COM_SMARTPTR_TYPEDEF(ITrendChartRecord, uuidof<ITrendChartRecord>());

// Grants every edit session and keeps its arguments as one string, so a test compares all the
// reads of a view in a single list.
class ReadRecorder : public uitest::FakeParameterAccess
{
public:
    Strings reads;
    HRESULT _ManageEditSession(LONG uiKind, LONG action, BSTR argument, VARIANT_BOOL* result) override
    {
        // Kind 2, action 4 and argument "16" become "2 4 16".
        reads.push_back(std::to_string(uiKind) + " " + std::to_string(action) + " " + WideToUtf8(argument));
        *result = VARIANT_TRUE;
        return S_OK;
    }
};

std::string Text(HWND window)
{
    WCHAR text[128] = {};
    ::GetWindowTextW(window, text, 128);
    return WideToUtf8(text);
}

// One fixture for both trend views. Calls() empties the chart's log at each look, so every
// expectation covers only what happened since the one before it.
template <class View>
class TrendView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock is in place before the view exists, so the view never sees the real time.
        Kr70SetClock(&clock);
        CoInitialize(nullptr);
        // Must come before Create: the dialog can only host a chart whose class is registered.
        ASSERT_EQ(testsupport::RegisterServerLibrary(KR70_TREND_CHART_PATH), S_OK);
        frame = ::CreateWindowExW(0, u"STATIC", u"frame", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                                  nullptr, nullptr);
        access = new ReadRecorder;
        view = new View(nullptr, access);
        ASSERT_NE(view->Create(frame), nullptr);
        view->MoveWindow(0, 0, 600, 400, TRUE);
        view->ShowWindow(SW_SHOW);
        IUnknown* control = nullptr;
        ASSERT_EQ(AtlAxGetControl(view->GetDlgItem(TrendGraphItem::Chart), &control), S_OK);
        record = control;
        // AtlAxGetControl hands over a counted reference and the smart pointer took its own, so
        // this one is given back.
        control->Release();
        ASSERT_NE(record, nullptr);
    }
    void TearDown() override
    {
        // The fixture's members outlive TearDown, so the chart reference is dropped by hand here,
        // before its window goes and before COM is shut down.
        record = nullptr;
        view->DestroyWindow();
        delete view;
        access->Release();
        ::DestroyWindow(frame);
        CoUninitialize();
        // Comes last because the clock is a member of the fixture and is destroyed right after
        // TearDown.
        Kr70SetClock(nullptr);
    }
    // The chart calls since the last look.
    Strings Calls()
    {
        BSTR lines = nullptr;
        record->GetCalls(&lines);
        const std::string all = WideToUtf8(lines);
        SysFreeString(lines);
        record->ClearCalls();
        Strings calls;
        std::istringstream stream(all);
        // A log without lines gives an empty list, and a line break at the end adds no empty
        // entry.
        for (std::string line; std::getline(stream, line);)
            calls.push_back(line);
        return calls;
    }
    HWND Item(int id) { return view->GetDlgItem(id); }
    // Types into a range edit and leaves it, as a person does.
    void EnterRange(int id, const std::u16string& text)
    {
        ::SetFocus(Item(id));
        ::SendMessageW(Item(id), EM_SETSEL, 0, -1);
        // The old text is selected at this point. Typing nothing would leave it there, so a
        // backspace stands for the empty text and deletes the selection.
        Kr70TypeText(text.empty() ? u"\b" : text);
        Kr70PumpUntilIdle();
        ::SetFocus(Item(TrendGraphItem::Reset));
        // The edit has lost the focus to the button, which is not clicked. Once these messages
        // have run, the range is accepted or refused.
        Kr70PumpUntilIdle();
    }

    Kr70ManualClock clock{5000};
    testsupport::TempRegistry registry;
    HWND frame = nullptr;
    ReadRecorder* access = nullptr;
    View* view = nullptr;
    ITrendChartRecordPtr record;
};

using CurrentTrend = TrendView<CCurrentGraphView>;
using PVTrend = TrendView<CPVGraphView>;

TEST_F(CurrentTrend, SetsTheChartUpAndDrawsEachValueAtItsTimeSinceTheFirst)
{
    // The last entry sets the axes: time from 0 to 1 while there is no value, then the range 3.5
    // to 21.5 that the two edits show.
    EXPECT_EQ(Calls(), (Strings{"59 method()", "42 put(BOOL False)", "10 put(I4 65280)", "17 put(BSTR Current)",
                                "9 put(BSTR Current [mA])", "8 put(BSTR Time)", "39 put(BSTR %.0f)", "47 put(I4 3)",
                                "53 method(R8 0, R8 1, R8 3.5, R8 21.5)"}));
    EXPECT_EQ(Text(Item(TrendGraphItem::Minimum)), "3.5");
    EXPECT_EQ(Text(Item(TrendGraphItem::Maximum)), "21.5");

    clock.Advance(3000); // the time axis starts with the first value
    view->AddValue(12.0);
    clock.Advance(2500);
    view->AddValue(12.5);
    // The 3000 ms before the first value do not count, so 12.0 is drawn at 0. The 2500 ms between
    // the values put 12.5 at 2.5, and the time axis then ends at 2.5 as well.
    EXPECT_EQ(Calls(), (Strings{"51 get", "60 method(R8 0, R8 12, I2 0)", "8 put(BSTR Time [s])",
                                "53 method(R8 0, R8 0, R8 3.5, R8 21.5)", "51 get", "60 method(R8 2.5, R8 12.5, I2 0)",
                                "8 put(BSTR Time [s])", "53 method(R8 0, R8 2.5, R8 3.5, R8 21.5)"}));

    // A full chart takes no point, but the axis still follows; after "Reset"
    // the next value is at time 0 again.
    record->SetPointCapacity(0);
    view->AddValue(13.0);
    // The chart is still asked ("51 get"), but no "60 method" follows. The axis end stays 2.5
    // because the clock did not move.
    EXPECT_EQ(Calls(), (Strings{"51 get", "8 put(BSTR Time [s])", "53 method(R8 0, R8 2.5, R8 3.5, R8 21.5)"}));
    record->SetPointCapacity(1000);
    Kr70Click(Item(TrendGraphItem::Reset));
    Kr70PumpUntilIdle();
    // Throws away what "Reset" itself called, so that index 1 below counts from the next value.
    Calls();
    clock.Advance(4000);
    view->AddValue(14.0);
    // Entry 0 is the "51 get" that comes before each point. The 4000 ms since "Reset" do not show
    // in the time.
    EXPECT_EQ(Calls()[1], "60 method(R8 0, R8 14, I2 0)");

    // Without a high-resolution counter values are appended and counted.
    clock.SetPerformanceCounter(false);
    view->AddValue(15.0);
    // The value goes in without a time, the axis title loses its "[s]", and the axis ends at 1
    // after this one value.
    EXPECT_EQ(Calls(), (Strings{"61 method(R8 15, I2 0)", "8 put(BSTR Time)", "53 method(R8 0, R8 1, R8 3.5, R8 21.5)"}));
}

TEST_F(CurrentTrend, TypedRangesTakeACommaAndRefuseWhatIsNoNumber)
{
    EnterRange(TrendGraphItem::Minimum, u"4,5");
    EXPECT_DOUBLE_EQ(view->GetRangeMinimum(), 4.5);
    EnterRange(TrendGraphItem::Maximum, u"abc");
    EXPECT_EQ(Text(Item(TrendGraphItem::Maximum)), "Bad value!");
    // The message replaces only the text in the edit; the last good maximum stays in force.
    EXPECT_DOUBLE_EQ(view->GetRangeMaximum(), 21.5);
    EnterRange(TrendGraphItem::Minimum, u"");
    EXPECT_DOUBLE_EQ(view->GetRangeMinimum(), 4.5);

    // Auto range: the edits turn read-only and every value asks for automatic ranges.
    Kr70Click(Item(TrendGraphItem::AutoRange));
    Kr70PumpUntilIdle();
    EXPECT_TRUE(view->IsAutoRange());
    EXPECT_TRUE(::GetWindowLongPtrW(Item(TrendGraphItem::Minimum), GWL_STYLE) & ES_READONLY);
    Calls();
    view->AddValue(10.0);
    // "54 method()" takes the place of the "53 method" call that carried the typed limits.
    EXPECT_EQ(Calls().back(), "54 method()");
}

TEST_F(CurrentTrend, AsksForTheCurrentEveryTwoSecondsAlsoWhenAnotherViewIsShown)
{
    view->Activate();
    view->Deactivate();
    Kr70AdvanceClock(2000);
    Kr70AdvanceClock(2000);
    // One read for each 2000 ms, although the view was deactivated before the first of them.
    EXPECT_EQ(access->reads, (Strings{"2 4 16", "2 4 16"}));
}

TEST_F(PVTrend, ShowsTheUnitInTheValueAxisAndStartsWithAutomaticRanges)
{
    const Strings setup = Calls();
    // Guards the iterators below, which reach eight entries into the list.
    ASSERT_GE(setup.size(), 8u);
    EXPECT_EQ(Strings(setup.begin(), setup.begin() + 8),
              (Strings{"59 method()", "42 put(BOOL False)", "10 put(I4 65280)", "17 put(BSTR PV)", "47 put(I4 3)",
                       "39 put(BSTR %.0f)", "-518 put(BSTR PV)", "9 put(BSTR PV [kPa])"}));
    EXPECT_EQ(setup.back(), "54 method()");
    EXPECT_TRUE(view->IsAutoRange());
    EXPECT_EQ(::IsDlgButtonChecked(view->m_hWnd, TrendGraphItem::AutoRange), BST_CHECKED);

    view->AddValue(101.3, u"bar");
    // The new unit reaches the axis title before the value is drawn, so the point never stands
    // under the old unit.
    EXPECT_EQ(Calls(), (Strings{"-518 put(BSTR PV)", "9 put(BSTR PV [bar])", "51 get", "60 method(R8 0, R8 101.3, I2 0)",
                                "8 put(BSTR Time [s])", "54 method()"}));
    EXPECT_EQ(WideToUtf8(static_cast<const WCHAR*>(view->GetUnit())), "bar");

    // Without a counter a full chart takes no value.
    clock.SetPerformanceCounter(false);
    record->SetPointCapacity(0);
    view->AddValue(101.4, u"bar");
    const Strings appended = Calls();
    // Only the append call is ruled out; the other calls are left open.
    EXPECT_EQ(std::count(appended.begin(), appended.end(), "61 method(R8 101.4, I2 0)"), 0);

    view->Activate();
    Kr70AdvanceClock(2000);
    EXPECT_EQ(access->reads, (Strings{"2 4 15"}));
}

TEST(TrendViewWithoutChart, OpensWithoutATrend)
{
    CoInitialize(nullptr);
    testsupport::TempRegistry registry; // the chart is not registered
    HWND frame = ::CreateWindowExW(0, u"STATIC", u"frame", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    CCurrentGraphView view(nullptr, nullptr);
    EXPECT_NE(view.Create(frame), nullptr);
    // The missing chart shows up only here, as a COM error to the caller, while Create above still
    // succeeds.
    EXPECT_THROW(view.AddValue(4.0), _com_error);
    view.DestroyWindow();
    ::DestroyWindow(frame);
    CoUninitialize();
}

} // namespace
