// The online control's device methods, trend views, print and close end to
// end: the control library created by the class id the DTM names, hosted by
// the frame, bound to the real DTM with the simulated KR70 behind the frame's
// HART channel, and driven like a user through the input driver. The trend
// views chart into the trend-chart stand-in, registered beside the libraries.
#include "ControlE2ESupport.h"

#include "support/ServerLibrary.h"

#include "Platform/AtlHost.h"
#include "Platform/Clock.h"

#include "tools/HartSimulator/HartFrame.h"

#include "TrendChart.h"

#include <filesystem>
#include <ostream>
#include <regex>

#if !defined(KR70_TREND_CHART_PATH)
#error "KR70_TREND_CHART_PATH names the built trend-chart stand-in"
#endif

using namespace modtest;
using testsupport::ToUtf8;

namespace
{

// The command's first value (a HART float); throws when the data are shorter.
float FloatOf(const std::vector<std::uint8_t>& data)
{
    return hartsim::ReadFloat(data).value();
}

class OnlineMethodsEndToEnd : public ControlEndToEndTest
{
protected:
    OnlineMethodsEndToEnd() : ControlEndToEndTest({kOnlineLibrary}) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ControlEndToEndTest::SetUp());
        ASSERT_EQ(testsupport::RegisterServerLibrary(KR70_TREND_CHART_PATH), S_OK);
    }

    void TearDown() override
    {
        // The system clock again before the control and the DTM go.
        Kr70SetClock(nullptr);
        ControlEndToEndTest::TearDown();
    }

    // ---- the interface around the views ----

    // The toolbar: the child of the control that shows toolbar buttons (frame thread).
    static HWND Toolbar(HWND control)
    {
        for (HWND child = ::GetWindow(control, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT))
            if (Kr70DescribeWindow(child).find("buttons=") != std::string::npos)
                return child;
        return nullptr;
    }

    // What a method takes away while it runs: the navigation tree, the
    // toolbar and the Close button.
    struct Surroundings
    {
        bool tree = false;
        bool toolbar = false;
        bool close = false;
        bool operator==(const Surroundings&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Surroundings& s)
        {
            return out << "{tree " << s.tree << ", toolbar " << s.toolbar << ", close " << s.close << "}";
        }
    };

    // Frame thread.
    Surroundings SurroundingsOf(HWND control)
    {
        Surroundings surroundings;
        HWND tree = NavigationTree(control);
        surroundings.tree = tree != nullptr && ::IsWindowVisible(tree);
        if (HWND toolbar = Toolbar(control))
        {
            RECT rect{};
            ::GetClientRect(toolbar, &rect);
            surroundings.toolbar = ::IsWindowVisible(toolbar) && rect.bottom > rect.top;
        }
        HWND close = ActionButton(control, u"Close");
        surroundings.close = close != nullptr && ::IsWindowEnabled(close);
        return surroundings;
    }

    // ---- method pages ----

    // A method page's message as shown: the text up to its first variable.
    static bool Shows(const std::u16string& shown, const std::u16string& message)
    {
        const std::size_t variable = message.find(u"%{");
        if (variable == std::u16string::npos)
            return shown == message;
        return shown.compare(0, variable, message, 0, variable) == 0;
    }

    // Frame thread.
    static bool HasText(HWND view, const std::u16string& message)
    {
        for (HWND window : Kr70FindWindows(view, Kr70WindowQuery{}))
            if (::IsWindowVisible(window) && Shows(Kr70GetWindowText(window), message))
                return true;
        return false;
    }

    // A page waiting for the user: shown, its OK button taking input (a page
    // turns read-only as soon as its answer is on its way).
    HWND PageWaiting(HWND control)
    {
        HWND view = ShownView(control);
        HWND ok = view != nullptr ? Kr70FindWindowByText(view, u"OK") : nullptr;
        return ok != nullptr && ::IsWindowEnabled(ok) ? view : nullptr;
    }

    HWND WaitForAnyPage(HWND control)
    {
        HWND page = nullptr;
        return WaitOnFrame([&] { return (page = PageWaiting(control)) != nullptr; }) ? page : nullptr;
    }

    HWND WaitForPage(HWND control, const std::u16string& message)
    {
        HWND page = nullptr;
        return WaitOnFrame([&] {
                   page = PageWaiting(control);
                   return page != nullptr && HasText(page, message);
               })
                   ? page
                   : nullptr;
    }

    // Answers every page with OK until the interface is given back: the
    // tree is shown again beside a view that shows the text.
    bool AnswerUntilBackAt(HWND control, const std::u16string& text)
    {
        for (int page = 0; page < 20; ++page)
        {
            HWND waiting = nullptr;
            bool back = false;
            if (!WaitOnFrame([&] {
                    HWND view = ShownView(control);
                    back = SurroundingsOf(control).tree && view != nullptr && HasText(view, text);
                    waiting = PageWaiting(control);
                    return back || waiting != nullptr;
                }))
                return false;
            if (back)
                return true;
            if (!Press(waiting, u"OK"))
                return false;
        }
        return false;
    }

    // Clicks the navigation entry, as a user does.
    bool ClickEntry(HWND control, const std::u16string& label)
    {
        return OnFrameIdle([&] { return ClickTreeEntry(control, label); });
    }

    // Clicks the window of the view that shows the text, as a user does.
    bool Press(HWND view, const std::u16string& text)
    {
        return OnFrameIdle([&] {
            HWND window = Kr70FindWindowByText(view, text.c_str());
            const BOOL clicked = window != nullptr ? Kr70Click(window) : FALSE;
            Kr70PumpUntilIdle();
            return clicked != FALSE;
        });
    }

    // Types into the page's value field as a user does, confirmed with Return.
    bool TypeIntoPage(HWND page, const std::u16string& text)
    {
        return OnFrameIdle([&] {
            HWND field = nullptr;
            for (HWND window : Kr70FindWindows(page, Kr70WindowQuery{}))
                if (Kr70DescribeWindow(window).find(" value=") != std::string::npos)
                    field = window;
            if (field == nullptr)
                return false;
            TypeIntoField(field, text, VK_RETURN);
            return Kr70GetWindowText(field) == text;
        });
    }

    // The start screen of a method: its help text and the note on the buttons.
    std::u16string StartScreen(const char16_t* helpKey)
    {
        return DtmText(helpKey) + u"\n\n" + DtmText(u"METHOD_START_SCREEN_NOTE");
    }
    // A text of a method's dictionary, cut to 60 characters as the pages show it.
    std::u16string Dictionary(const char16_t* key) { return DtmText(key).substr(0, 60); }

    // How often the transmitter received the command.
    std::size_t Sent(int command) const
    {
        std::size_t count = 0;
        for (const hartsim::RequestFrame& request : m_device->ReceivedRequests())
            count += request.command == command ? 1 : 0;
        return count;
    }

    // ---- trend views ----

    // The calls the chart in the view recorded, one per line (frame thread).
    static std::vector<std::string> ChartCalls(HWND view)
    {
        std::vector<std::string> lines;
        IUnknown* hosted = nullptr;
        HWND chart = view != nullptr ? Kr70FindWindowById(view, 201) : nullptr;
        if (chart == nullptr || FAILED(::AtlAxGetControl(chart, &hosted)) || hosted == nullptr)
            return lines;
        _com_ptr_t<ITrendChartRecord> record(hosted);
        hosted->Release();
        BSTR text = nullptr;
        if (record == nullptr || FAILED(record->GetCalls(&text)))
            return lines;
        const std::string all = ToUtf8(text != nullptr ? std::u16string(text) : std::u16string());
        SysFreeString(text);
        std::size_t begin = 0;
        while (begin < all.size())
        {
            const std::size_t end = std::min(all.find('\n', begin), all.size());
            lines.push_back(all.substr(begin, end - begin));
            begin = end + 1;
        }
        return lines;
    }

    // The points the chart was given: (seconds, value).
    static std::vector<std::pair<double, double>> ChartPoints(HWND view)
    {
        static const std::regex point(R"(^60 method\(R8 ([^,]+), R8 ([^,]+), I2 0\)$)");
        std::vector<std::pair<double, double>> points;
        for (const std::string& line : ChartCalls(view))
        {
            std::smatch match;
            if (std::regex_match(line, match, point))
                points.emplace_back(std::stod(match[1].str()), std::stod(match[2].str()));
        }
        return points;
    }

    // The manual clock moves on by `milliseconds`; the frame thread serves
    // the timers that fell due.
    void Advance(DWORD milliseconds)
    {
        m_frame.Run([&] { return Kr70AdvanceClock(milliseconds); });
    }

    // ---- print and method buttons ----

    // Clicks the toolbar's print button (frame thread); FALSE when it takes no input.
    static BOOL ClickPrint(HWND control)
    {
        HWND toolbar = Toolbar(control);
        if (toolbar == nullptr)
            return FALSE;
        RECT button{};
        const LRESULT index = ::SendMessageW(toolbar, TB_COMMANDTOINDEX, 11, 0);
        ::SendMessageW(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&button));
        return Kr70ClickAt(toolbar, POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2});
    }

    // Opens the zero-and-span view and starts the zero method from its button;
    // the view, or null.
    HWND StartZeroMethod(HWND control)
    {
        if (!ClickEntry(control, DtmText(u"menu_span_zero_butons_Label")))
            return nullptr;
        HWND view = OnFrameIdle([&] { return ShownView(control); });
        return view != nullptr && Press(view, DtmText(u"menu_zero_Label")) ? view : nullptr;
    }

    // Starts where the system clock stands, so that waits begun on either
    // clock keep their deadlines when it takes over.
    std::unique_ptr<Kr70ManualClock> m_clock;

    // From now on every timed wait of the process runs on the manual clock
    // (called while the control is idle, between exchanges).
    void InstallManualClock()
    {
        m_clock = std::make_unique<Kr70ManualClock>(Kr70GetClock().NowMilliseconds());
        Kr70SetClock(m_clock.get());
    }
};

// ---- device methods ------------------------------------------------------------------------------

// A method button runs the method as pages of view 999999 while the tree,
// the toolbar and the Close button are out of reach; the user's OK on each
// page answers it; the transmitter receives the zero command; the end gives
// the interface back as it was, editable again.
TEST_F(OnlineMethodsEndToEnd, AMethodButtonRunsItsPagesAndGivesTheInterfaceBack)
{
    HWND control = OpenOnlineReady();
    ASSERT_NE(control, nullptr);
    const Surroundings before = OnFrameIdle([&] { return SurroundingsOf(control); });
    EXPECT_EQ(before, (Surroundings{true, true, true}));
    const std::filesystem::path log = modtest::DtmLogFile(ControlE2EAppData().Path());
    const std::size_t logStart = modtest::ReadFile(log).size();
    HWND zeroSpan = StartZeroMethod(control);
    ASSERT_NE(zeroSpan, nullptr);
    const std::vector<std::u16string> pages = {StartScreen(u"METHOD_START_NO_HELP_AVAILABLE"), DtmText(u"menu_zero_1"),
                                               DtmText(u"successful")};
    for (const std::u16string& message : pages)
    {
        SCOPED_TRACE(ToUtf8(message));
        HWND page = WaitForPage(control, message);
        ASSERT_NE(page, nullptr) << OnFrameIdle([&] { return Kr70DumpWindowTree(control); });
        EXPECT_NE(page, zeroSpan);
        EXPECT_EQ(OnFrameIdle([&] { return SurroundingsOf(control); }), (Surroundings{false, false, false}));
        ASSERT_TRUE(Press(page, u"OK"));
    }
    ASSERT_TRUE(WaitOnFrame([&] { return ShownView(control) == zeroSpan; }));
    EXPECT_EQ(OnFrameIdle([&] { return SurroundingsOf(control); }), before);
    // The user level in force before the method is back: the method buttons
    // take input again (the pages left "observer" behind them).
    const std::u16string button = DtmText(u"menu_zero_Label");
    EXPECT_TRUE(OnFrameIdle([&] { return ::IsWindowEnabled(Kr70FindWindowByText(zeroSpan, button.c_str())) != FALSE; }));
    EXPECT_EQ(Sent(37), 1u);
    // The pages' controls (their static text, their buttons) are no
    // parameters: the control asks the DTM no view data for them.
    const std::string written = modtest::ReadFile(log).substr(logStart);
    EXPECT_EQ(std::string::npos, written.find("no id for name")) << written;
}

// The D/A trim through its pages: the meter values the user types into the
// page's field go to the transmitter with the trim commands, in order, and
// the output is released at the end.
TEST_F(OnlineMethodsEndToEnd, TheDacTrimSendsTheMeterValuesTheUserTypes)
{
    HWND control = OpenOnlineReady();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(ClickEntry(control, DtmText(u"analog_output_submenu_Label")));
    HWND analog = OnFrameIdle([&] { return ShownView(control); });
    m_device->ClearHistory();
    ASSERT_TRUE(Press(analog, DtmText(u"DAC_trim")));

    const std::u16string meter = Dictionary(u"enter_meter_value");
    const std::u16string equal = Dictionary(u"fld_dev_otpt_equal_ref_meter");
    HWND page = WaitForPage(control, StartScreen(u"digital_to_analog_trim_help"));
    ASSERT_NE(page, nullptr) << OnFrameIdle([&] { return Kr70DumpWindowTree(control); });
    for (const char16_t* typed : {u"4.02", u"19.97"})
    {
        SCOPED_TRACE(ToUtf8(typed));
        // Pages of advice until the meter value is asked for.
        for (int advice = 0; advice < 8 && (page = WaitForAnyPage(control)) != nullptr && !HasText(page, meter); ++advice)
            ASSERT_TRUE(Press(page, u"OK"));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(HasText(page, meter)) << OnFrameIdle([&] { return Kr70DumpWindowTree(page); });
        ASSERT_TRUE(TypeIntoPage(page, typed));
        ASSERT_TRUE(Press(page, u"OK"));
        page = WaitForPage(control, equal);
        ASSERT_NE(page, nullptr) << OnFrameIdle([&] { return Kr70DumpWindowTree(control); });
        ASSERT_TRUE(Press(page, u"OK")); // "Yes" is the choice shown
    }
    // The rest of the run (advice, the output released, its count-down).
    ASSERT_TRUE(AnswerUntilBackAt(control, DtmText(u"DAC_trim")))
        << OnFrameIdle([&] { return Kr70DumpWindowTree(ShownView(control)); });

    std::vector<std::pair<int, float>> currents;
    for (const hartsim::RequestFrame& request : m_device->ReceivedRequests())
        if ((request.command == 40 || request.command == 45 || request.command == 46) && request.data.size() >= 4)
            currents.emplace_back(request.command, FloatOf(request.data));
    EXPECT_EQ(currents, (std::vector<std::pair<int, float>>{
                            {40, 4.0f}, {45, 4.02f}, {40, 20.0f}, {46, 19.97f}, {40, 0.0f}}));
    EXPECT_FALSE(m_device->FixedCurrent().has_value());
}

// ---- trend views ---------------------------------------------------------------------------------

// Each trend view asks for its parameter every 2000 ms while it exists; the
// values the transmitter measures reach the chart as points over the time
// since the first one. On the manual clock: each tick is one read.
TEST_F(OnlineMethodsEndToEnd, EachTrendViewChartsTheTransmittersValueEveryTwoSeconds)
{
    struct Case
    {
        const char16_t* entryKey;
        const char* valueCaption;
        double values[2]; // at 25 % and 50 % of the range
    };
    const Case cases[] = {
        {u"PV Chart", "9 put(BSTR PV [kPa])", {25.0, 50.0}},
        {u"Current Chart", "9 put(BSTR Current [mA])", {8.0, 12.0}},
    };
    m_device->SetNumber("upperRange_value", 100.0);
    m_device->SetNumber("lowerRange_value", 0.0);
    m_device->SetNumber("applied_pressure", 10.0);
    HWND control = OpenOnlineReady();
    ASSERT_NE(control, nullptr);
    InstallManualClock();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(ToUtf8(c.entryKey));
        ASSERT_TRUE(ClickEntry(control, DtmText(c.entryKey)));
        HWND trend = OnFrameIdle([&] { return ShownView(control); });
        ASSERT_NE(trend, nullptr);
        ASSERT_NE(OnFrameIdle([&] { return Kr70FindWindowById(trend, 201); }), nullptr) << "the chart is hosted";
        // Nothing is charted before the first tick.
        Advance(1999);
        EXPECT_TRUE(OnFrameIdle([&] { return ChartPoints(trend).empty(); }));

        m_device->SetNumber("applied_pressure", 25.0);
        Advance(1);
        ASSERT_TRUE(WaitOnFrame([&] { return ChartPoints(trend).size() == 1; }));
        m_device->SetNumber("applied_pressure", 50.0);
        Advance(2000);
        ASSERT_TRUE(WaitOnFrame([&] { return ChartPoints(trend).size() == 2; }));
        const auto points = OnFrameIdle([&] { return ChartPoints(trend); });
        EXPECT_DOUBLE_EQ(points[0].first, 0.0);
        EXPECT_NEAR(points[0].second, c.values[0], 1e-3);
        EXPECT_DOUBLE_EQ(points[1].first, 2.0);
        EXPECT_NEAR(points[1].second, c.values[1], 1e-3);
        const std::vector<std::string> calls = OnFrameIdle([&] { return ChartCalls(trend); });
        EXPECT_NE(std::find(calls.begin(), calls.end(), c.valueCaption), calls.end()) << ::testing::PrintToString(calls);
        EXPECT_NE(std::find(calls.begin(), calls.end(), "8 put(BSTR Time [s])"), calls.end());
    }
}

// The loop-current trend keeps reading while another view is shown, and the
// loop current shown in that view follows each of its reads.
TEST_F(OnlineMethodsEndToEnd, TheLoopCurrentShownElsewhereFollowsTheTrendsReads)
{
    m_device->SetNumber("upperRange_value", 100.0);
    m_device->SetNumber("lowerRange_value", 0.0);
    m_device->SetNumber("applied_pressure", 50.0);
    HWND control = OpenOnlineReady();
    ASSERT_NE(control, nullptr);
    InstallManualClock();
    ASSERT_TRUE(ClickEntry(control, DtmText(u"Current Chart")));
    HWND trend = OnFrameIdle([&] { return ShownView(control); });
    ASSERT_TRUE(ClickEntry(control, DtmText(u"online_current_output_Label")));
    HWND output = OnFrameIdle([&] { return ShownView(control); });
    ASSERT_NE(output, trend);
    HWND field = OnFrameIdle([&] { return FieldOf(output, u"Loop current"); });
    ASSERT_NE(field, nullptr) << OnFrameIdle([&] { return Kr70DumpWindowTree(output); });
    // The view's own reads (the trend charts the value they bring too).
    ASSERT_TRUE(WaitOnFrame([&] { return Kr70GetWindowText(field) == u"12.000"; }))
        << ToUtf8(OnFrameIdle([&] { return Kr70GetWindowText(field); }));
    const std::size_t charted = OnFrameIdle([&] { return ChartPoints(trend).size(); });

    m_device->SetNumber("applied_pressure", 75.0);
    Advance(2000);
    ASSERT_TRUE(WaitOnFrame([&] { return ChartPoints(trend).size() > charted; }));
    EXPECT_NEAR(OnFrameIdle([&] { return ChartPoints(trend).back().second; }), 16.0, 1e-3);
    EXPECT_TRUE(WaitOnFrame([&] { return Kr70GetWindowText(field) == u"16.000"; }))
        << ToUtf8(OnFrameIdle([&] { return Kr70GetWindowText(field); }));
}

// ---- print ---------------------------------------------------------------------------------------

// Print posts its request to the control: the frame is asked to print only
// after the click's handling has ended, for the control's function. While a
// method owns the interface the print button is out of reach; after the
// method (left with its Cancel) it prints again.
TEST_F(OnlineMethodsEndToEnd, PrintIsPostedAndOutOfReachWhileAMethodRuns)
{
    HWND control = OpenOnlineReady();
    ASSERT_NE(control, nullptr);
    const std::size_t prints = m_frame.Log().Count("IDtmEvents::OnPrint");
    // The click's messages are served one by one until the request waits in
    // the control's queue: the frame has not been asked to print by then.
    const bool posted = m_frame.Run([&] {
        Kr70PumpUntilIdle();
        if (!ClickPrint(control))
            return false;
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE))
        {
            if (message.message == 0x9020)
                return message.hwnd == control && m_frame.Log().Count("IDtmEvents::OnPrint") == prints;
            ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        return false;
    });
    EXPECT_TRUE(posted) << "the click leaves the print request in the control's queue";
    const auto printed = m_frame.Log().WaitForCalls("IDtmEvents::OnPrint", prints + 1, kControlPatience);
    ASSERT_TRUE(printed.has_value());
    EXPECT_TRUE(std::regex_search(ToUtf8(printed->Text(1)), std::regex("functionId=[\"']3[\"']")))
        << ToUtf8(printed->Text(1));

    HWND zeroSpan = StartZeroMethod(control);
    ASSERT_NE(zeroSpan, nullptr);
    HWND page = WaitForPage(control, StartScreen(u"METHOD_START_NO_HELP_AVAILABLE"));
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(OnFrameIdle([&] { return SurroundingsOf(control).toolbar; })) << "no print button to click";
    ASSERT_TRUE(Press(page, u"Cancel"));
    ASSERT_TRUE(WaitOnFrame([&] { return ShownView(control) == zeroSpan && SurroundingsOf(control).tree; }));
    EXPECT_EQ(Sent(37), 0u);
    EXPECT_EQ(m_frame.Log().Count("IDtmEvents::OnPrint"), prints + 1);
    EXPECT_TRUE(OnFrameIdle([&] { return ClickPrint(control); }));
    EXPECT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnPrint", prints + 2, kControlPatience).has_value());
}

// ---- close and release -----------------------------------------------------------------------------

// The frame closes the control while a method waits for the user: the control
// refuses and says why through the frame; it stays open, the method goes on
// with the user's answers, and afterwards Close closes it.
TEST_F(OnlineMethodsEndToEnd, ClosingDuringAMethodIsRefusedAndTheControlStaysUsable)
{
    HWND control = OpenOnlineReady();
    ASSERT_NE(control, nullptr);
    ASSERT_NE(StartZeroMethod(control), nullptr);
    HWND page = WaitForPage(control, StartScreen(u"METHOD_START_NO_HELP_AVAILABLE"));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(Press(page, u"OK"));
    page = WaitForPage(control, DtmText(u"menu_zero_1"));
    ASSERT_NE(page, nullptr);

    const std::size_t dialogs = m_frame.Log().Count("IFdtDialog::UserDialog");
    EXPECT_EQ(m_host->Close(kOnlineInvokeId), VARIANT_FALSE);
    const auto told = m_frame.Log().WaitForCalls("IFdtDialog::UserDialog", dialogs + 1, kControlPatience);
    ASSERT_TRUE(told.has_value());
    EXPECT_NE(told->Text(1).find(DtmText(u"ONLINEUI_CANNOT_CLOSE_UI")), std::u16string::npos) << ToUtf8(told->Text(1));
    EXPECT_TRUE(m_host->IsOpen(kOnlineInvokeId));

    EXPECT_EQ(OnFrameIdle([&] { return PageWaiting(control); }), page) << "the page still waits for the user";
    ASSERT_TRUE(Press(page, u"OK"));
    ASSERT_TRUE(AnswerUntilBackAt(control, DtmText(u"menu_zero_Label")));
    EXPECT_EQ(Sent(37), 1u);
    ASSERT_TRUE(OnFrameIdle([&] { return SurroundingsOf(control).close; }));
    ASSERT_TRUE(ClickActionButton(control, u"Close"));
    EXPECT_TRUE(m_host->WaitClosed(kOnlineInvokeId, kControlPatience));
}

// The frame releases the DTM while the control is open and a method waits
// for the user: the release ends in bounded time, the method's command is
// never sent, and the control is closed on the DTM's request.
TEST_F(OnlineMethodsEndToEnd, ReleasingTheDtmWhileAMethodWaitsEndsInBoundedTime)
{
    HWND control = OpenOnlineReady();
    ASSERT_NE(control, nullptr);
    ASSERT_NE(StartZeroMethod(control), nullptr);
    HWND page = WaitForPage(control, StartScreen(u"METHOD_START_NO_HELP_AVAILABLE"));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(Press(page, u"OK"));
    ASSERT_NE(WaitForPage(control, DtmText(u"menu_zero_1")), nullptr);

    const auto started = std::chrono::steady_clock::now();
    ReleaseDtm();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2 * kControlPatience);
    // The DTM asked the frame to close the control on its way out, and the
    // control, its method ended, agreed.
    EXPECT_FALSE(m_host->IsOpen(kOnlineInvokeId));
    EXPECT_EQ(m_host->ClosedOnRequest(), 1);
    EXPECT_EQ(m_host->RefusedOnRequest(), 0);
    EXPECT_EQ(Sent(37), 0u);
}

} // namespace
