// The online control's values end to end: the control library created by the
// class id the DTM names, hosted by the frame, bound to the real DTM with the
// simulated KR70 behind the frame's HART channel. The control is handed the
// DTM through a recorder that forwards every call, so the tests see which
// reads and writes the control asks of the DTM; what reaches the device is
// read back from the simulator and from the values the view shows.
//
// Time: the cyclic refresh runs on the platform's manual clock. That clock
// governs every timed wait of the process (the DTM's HART time-outs, its
// workers, the UI manager's release loops, window timers), so it is
// installed only once the control is up and the device check is over, and
// taken away before the control and the DTM are released (the DTM's release
// of a control polls in sleeps of 10 ms until its notifications are flushed,
// and would wait for a clock nobody advances).
#include "ControlE2ESupport.h"
#include "DtmCallRecorder.h"

#include "Platform/Clock.h"
#include "Contracts/EditSessionActions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if !defined(KR70_ONLINE_UI_LIBRARY_PATH)
#error "KR70_ONLINE_UI_LIBRARY_PATH names the built online control library"
#endif

namespace modtest
{
// Failures name the recorded call.
inline void PrintTo(const DtmCallRecorder::Call& call, std::ostream* os)
{
    *os << call.name << "(action " << call.action << ", '" << call.argument << "', parameter " << call.parameterId
        << (call.accepted ? ", accepted)" : ", refused)");
}
} // namespace modtest

using namespace modtest;
using testsupport::ToUtf8;

namespace
{
using namespace std::chrono_literals;

// The view "Process variables": its parameters the device is read for, in
// the view's order (the pressure unit, write-only, is not read).
const std::vector<std::string> kProcessVariablesReads = {"34", "35", "21", "17", "15", "0"};
// Its numeric fields and the simulator's names of their values.
const std::vector<std::pair<std::u16string, const char*>> kProcessVariables = {
    {u"Upper range value", "upperRange_value"}, {u"Lower range value", "lowerRange_value"},
    {u"Damping", "pressureDampingValue"},       {u"Percent of range", "percentRange"},
    {u"Pressure", "pressureValue"},
};

class OnlineValuesEndToEnd : public ControlEndToEndTest
{
protected:
    OnlineValuesEndToEnd() : ControlEndToEndTest({kOnlineLibrary}) {}

    void TearDown() override
    {
        Kr70SetClock(nullptr);
        m_host.reset();
        if (m_recorder != nullptr)
            m_frame.Run([&] { m_recorder->Release(); });
        ControlEndToEndTest::TearDown();
    }

    // Opens the online control through the recorder and waits for the end of
    // the device check that opening runs; the control window, or null.
    // `refreshPeriod`: the DTM's "CyclicTimeInterval" as the control reads it
    // (empty: the DTM's own).
    HWND Open(const std::u16string& refreshPeriod = {})
    {
        m_recorder = m_frame.Run([&] { return DtmCallRecorder::Create(m_dtm); });
        if (!refreshPeriod.empty())
            m_recorder->AnswerItem(u"CyclicTimeInterval", refreshPeriod);
        const testsupport::ControlHost::Opened opened =
            m_host->Open(m_recorder->Unknown(), kOnlineInvokeId, testsupport::FunctionCallOf(kOnlineFunction));
        m_frame.Thread().Flush();
        EXPECT_EQ(opened.initialized, VARIANT_TRUE);
        if (opened.initialized != VARIANT_TRUE || !WaitForDeviceCheck(opened.window))
            return nullptr;
        return opened.window;
    }

    // Opens the control, holds its refresh on the manual clock and shows the
    // process variables with the device's damping 1.5, once the view's reads
    // have come back and the damping field takes input; the control, or null.
    HWND OpenAtTheDamping()
    {
        const HWND control = Open();
        if (control == nullptr)
            return nullptr;
        InstallManualClock();
        m_device->SetNumber("pressureDampingValue", 1.5);
        if (!ShowView(control, u"Process variables") || FieldOnceItShows(control, u"Damping", "1.500") != "1.500" ||
            FieldOnceItShows(control, u"Pressure", SimulatorValue("pressureValue")) != SimulatorValue("pressureValue") ||
            !WaitOnFrame([&] { return FieldTakesInput(FieldOf(control, u"Damping")); }))
            return nullptr;
        return control;
    }

    // How often the control fetched the damping's control data (what it
    // does when it hears that the damping's value came).
    std::size_t DampingFetches()
    {
        std::size_t count = 0;
        for (const DtmCallRecorder::Call& call : m_recorder->Calls("_GetParameterDescription"))
            count += call.parameterId == 21 ? 1 : 0;
        return count;
    }

    // The field's text once it reads `expected` (the values come back from
    // the DTM's threads), or as it is after the patience.
    std::string FieldOnceItShows(HWND control, const std::u16string& label, const std::string& expected)
    {
        std::string shown;
        WaitOnFrame([&] { return (shown = ToUtf8(Kr70GetWindowText(FieldOf(control, label)))) == expected; });
        return shown;
    }

    // The unit beside the field, once it reads `expected` (or after the patience).
    std::string UnitOnceItShows(HWND control, const std::u16string& label, const std::string& expected)
    {
        std::string shown;
        WaitOnFrame([&] { return (shown = ToUtf8(Kr70GetWindowText(RowOf(control, label).unit))) == expected; });
        return shown;
    }

    // A value as the view formats it.
    static std::string Formatted(double value)
    {
        char text[64] = {};
        std::snprintf(text, sizeof text, "%.3f", value);
        return text;
    }
    std::string SimulatorValue(const char* name) const
    {
        const std::optional<double> value = m_device->GetNumber(name);
        return value.has_value() ? Formatted(*value) : "<no " + std::string(name) + ">";
    }

    // Waits in real time for a condition of the test's own thread.
    static bool WaitFor(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + kControlPatience;
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    // The control fetched the parameter's control data (what it does on notification 100).
    bool FetchedDescriptionOf(long parameterId)
    {
        return WaitOnFrame([&] {
            for (const DtmCallRecorder::Call& call : m_recorder->Calls())
                if (call.name == "_GetParameterDescription" && call.parameterId == parameterId)
                    return true;
            return false;
        });
    }

    // The calls of a value's way to the device: values set, writes and post-edit requests.
    static std::vector<DtmCallRecorder::Call> WritesOf(const std::vector<DtmCallRecorder::Call>& calls)
    {
        std::vector<DtmCallRecorder::Call> writes;
        for (const DtmCallRecorder::Call& call : calls)
            if (call.name == "_SetParameterValue" ||
                (call.name == "_ManageEditSession" && (call.action == EditActionWrite || call.action == EditActionPostEdit)))
                writes.push_back(call);
        return writes;
    }

    // The HART commands the simulator received since its history was cleared.
    std::string ReceivedCommands() const
    {
        std::string commands;
        for (const hartsim::RequestFrame& request : m_device->ReceivedRequests())
            commands += std::to_string(request.command) + " ";
        return commands;
    }

    long CyclicInterval()
    {
        return m_frame.Run([&] {
            _variant_t value;
            _com_ptr_t<IDTMBaseServices>(m_dtm)->_GetItem(Text(u"CyclicTimeInterval"), &value);
            return static_cast<long>(_variant_t(value).ulVal);
        });
    }

    bool SetQueueLimit(const char16_t* limit)
    {
        return OnFrame([&](VARIANT_BOOL* r) {
                   return _com_ptr_t<IDTMBaseServices>(m_dtm)->_SetItem(Text(u"MaxNumberOfWorkerQueueItems"),
                                                                        _variant_t(limit), r);
               }) == VARIANT_TRUE;
    }

    // The manual clock, started at the system clock's time so that the
    // deadlines of waits already running keep their meaning.
    void InstallManualClock()
    {
        m_clock = std::make_unique<Kr70ManualClock>(GetTickCount64());
        Kr70SetClock(m_clock.get());
    }

    // Moves the manual clock on the frame thread and serves what falls due.
    void AdvanceClock(DWORD milliseconds)
    {
        ASSERT_TRUE(m_frame.Run([&] { return Kr70AdvanceClock(milliseconds) != FALSE; }));
    }

    DtmCallRecorder* m_recorder = nullptr;
    std::unique_ptr<Kr70ManualClock> m_clock;
};

// Opening shows the root entry's view, which holds no parameter (the DTM's
// online menu gives its root only sub-entries): no read is asked. Activating
// "Process variables" asks one read for each parameter the device can be
// asked for, in the view's order (the write-only pressure unit is not read),
// and the values that come back with notification 100 are the simulator's.
TEST_F(OnlineValuesEndToEnd, ActivatingAViewReadsEachReadableParameterOnceAndShowsTheSimulatorsValues)
{
    const HWND control = Open();
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(m_recorder->Actions(EditActionRead).empty()) << "the first view has no parameter to read";
    EXPECT_TRUE(OnFrameIdle([&] { return FieldOf(control, u"Pressure") == nullptr; }));
    const std::size_t logStart = ReadFile(DtmLogFile(ControlE2EAppData().Path())).size();

    // Values the device check did not see: only the view's reads bring them.
    m_device->SetNumber("upperRange_value", 250.5);
    m_device->SetNumber("lowerRange_value", -20.25);
    m_device->SetNumber("pressureDampingValue", 1.5);
    m_device->SetNumber("applied_pressure", 42.125);
    m_recorder->Clear();
    ASSERT_TRUE(ShowView(control, u"Process variables"));
    EXPECT_EQ(m_recorder->Actions(EditActionRead), kProcessVariablesReads);

    ASSERT_EQ(FieldOnceItShows(control, u"Pressure", "42.125"), "42.125");
    for (const auto& [label, name] : kProcessVariables)
    {
        const std::string expected = SimulatorValue(name);
        EXPECT_EQ(FieldOnceItShows(control, label, expected), expected) << ToUtf8(label);
    }
    // The device status, which no command reads by itself, is asked for with
    // the rest; the DTM takes the request (every reply brings the status) and
    // logs no error for it.
    const std::string log = ReadFile(DtmLogFile(ControlE2EAppData().Path())).substr(logStart);
    EXPECT_EQ(log.find("No command to read parameter"), std::string::npos) << log;
    // Each read value came with its notification 100: the control fetched its control data.
    for (const std::string& id : kProcessVariablesReads)
    {
        if (id != "0") // the device status comes with every reply
        {
            EXPECT_TRUE(FetchedDescriptionOf(std::stol(id))) << id;
        }
    }
}

// The cyclic refresh on the manual clock: a period of the DTM's
// "CyclicTimeInterval" reads the view's refreshing parameters (percent of
// range, the pressure and the device status, in the view's order) again, and
// a pressure the simulator measures meanwhile shows in the view. Nothing is
// read before the period is over.
TEST_F(OnlineValuesEndToEnd, EachPeriodOfTheCyclicIntervalReadsTheRefreshingParametersAgain)
{
    const HWND control = Open();
    ASSERT_NE(control, nullptr);
    const long interval = CyclicInterval();
    ASSERT_GT(interval, 1);
    InstallManualClock();
    m_device->SetNumber("applied_pressure", 10.5);
    ASSERT_TRUE(ShowView(control, u"Process variables"));
    ASSERT_EQ(FieldOnceItShows(control, u"Pressure", "10.500"), "10.500");

    for (const double pressure : {77.5, 12.25})
    {
        SCOPED_TRACE(pressure);
        m_device->SetNumber("applied_pressure", pressure);
        m_recorder->Clear();
        AdvanceClock(static_cast<DWORD>(interval - 1));
        EXPECT_TRUE(m_recorder->Actions(EditActionRead).empty());
        AdvanceClock(1);
        EXPECT_EQ(m_recorder->Actions(EditActionRead), (std::vector<std::string>{"17", "15", "0"}));
        const std::string expected = Formatted(pressure);
        EXPECT_EQ(FieldOnceItShows(control, u"Pressure", expected), expected);
        EXPECT_EQ(FieldOnceItShows(control, u"Percent of range", SimulatorValue("percentRange")),
                  SimulatorValue("percentRange"));
    }
}

// Write-through: a new damping typed into its field (editable once read) and
// Enter set the value in the DTM, which writes it to the device (action 5)
// and is asked for post-edit actions (action 13); the simulator holds it.
// Another pressure unit picked in the combo box is written the same way, and
// the view's values are read again and show in the new unit.
// Each value is set while no read of the DTM is under way: a read whose reply
// carries the value (the unit comes with every pressure reply) overwrites it
// in the DTM before its write goes out, and the device then gets the old
// value (a fault of the DTM, not of the control). So the cyclic refresh is
// held on the manual clock, and the unit is picked only once the reads that
// followed the damping have come back.
TEST_F(OnlineValuesEndToEnd, AnEditedDampingAndAPickedUnitAreWrittenToTheDevice)
{
    const HWND control = Open();
    ASSERT_NE(control, nullptr);
    InstallManualClock();
    m_device->SetNumber("upperRange_value", 250.5);
    m_device->SetNumber("pressureDampingValue", 1.5);
    m_device->SetNumber("applied_pressure", 21.5); // the last read of the view brings it
    ASSERT_TRUE(ShowView(control, u"Process variables"));
    ASSERT_EQ(FieldOnceItShows(control, u"Damping", "1.500"), "1.500");
    // Read-only until the read's refresh of it has arrived.
    ASSERT_TRUE(WaitOnFrame([&] { return FieldTakesInput(FieldOf(control, u"Damping")); }));
    ASSERT_EQ(FieldOnceItShows(control, u"Pressure", "21.500"), "21.500");

    m_recorder->Clear();
    m_device->SetNumber("applied_pressure", 33.25); // the last read of the reload brings it
    OnFrameIdle([&] {
        TypeIntoField(FieldOf(control, u"Damping"), u"2.5", VK_RETURN);
        return 0;
    });
    const std::vector<DtmCallRecorder::Call> writes = WritesOf(m_recorder->Calls());
    EXPECT_EQ(writes, (std::vector<DtmCallRecorder::Call>{{"_SetParameterValue", -1, "2.5", 21, true},
                                                          {"_ManageEditSession", 5, "21", -1, true},
                                                          {"_ManageEditSession", 13, "21", -1, false}}));
    EXPECT_TRUE(WaitFor([&] { return m_device->GetNumber("pressureDampingValue") == 2.5; }));
    EXPECT_EQ(FieldOnceItShows(control, u"Damping", "2.500"), "2.500");
    ASSERT_EQ(FieldOnceItShows(control, u"Pressure", "33.250"), "33.250");

    // The unit: a person opens the combo box and picks the entry above kPa (Pa).
    m_recorder->Clear();
    m_device->ClearHistory();
    const std::string picked = OnFrameIdle([&] {
        HWND combo = FieldOf(control, u"Pressure unit");
        Kr70Click(combo);
        Kr70PumpUntilIdle();
        Kr70PressKey(VK_UP);
        Kr70PressKey(VK_RETURN);
        Kr70PumpUntilIdle();
        return ToUtf8(Kr70GetWindowText(combo));
    });
    EXPECT_EQ(picked, "Pa");
    const std::vector<DtmCallRecorder::Call> unitWrites = WritesOf(m_recorder->Calls());
    ASSERT_GE(unitWrites.size(), 2u);
    EXPECT_EQ(unitWrites[0], (DtmCallRecorder::Call{"_SetParameterValue", -1, "11", 14, true}));
    EXPECT_EQ(unitWrites[1], (DtmCallRecorder::Call{"_ManageEditSession", 5, "14", -1, true}));
    EXPECT_TRUE(WaitFor([&] { return m_device->GetNumber("pressureUnits") == 11.0; }))
        << "commands received: " << ReceivedCommands() << "; calls: " << ::testing::PrintToString(m_recorder->Calls());
    // The related values are read again (the reload after the event) and show in Pa.
    const std::vector<std::string> reads = m_recorder->Actions(EditActionRead);
    for (const char* id : {"34", "35", "15"})
        EXPECT_NE(std::find(reads.begin(), reads.end(), id), reads.end()) << id;
    EXPECT_EQ(FieldOnceItShows(control, u"Upper range value", SimulatorValue("upperRange_value")),
              SimulatorValue("upperRange_value"));
    EXPECT_EQ(SimulatorValue("upperRange_value"), "250500.000");
    EXPECT_EQ(UnitOnceItShows(control, u"Upper range value", "Pa"), "Pa");
}

// A damping typed and not sent yet (no Enter, the focus still in the field)
// stays as typed and unsent while the control gets on with its work: the
// device's damping coming back from a read another control asked (its
// notification 100 makes the control fetch the damping's control data), or
// the control laid out again when the frame resizes it. Enter then writes
// what the field shows, and the field shows the device's value after it.
// The write's reload shows the damping read-only until the reads it asks
// have come back (the pressure, read after the damping, brings a value of
// its own): only then does the next case type.
TEST_F(OnlineValuesEndToEnd, ADampingTypedAndNotSentStaysUnsentUntilEnterWritesIt)
{
    struct Case
    {
        const char* name;
        const char16_t* typed;
        std::function<void(HWND)> meanwhile;
    };
    const Case cases[] = {
        {"a read's reply", u"2.5",
         [this](HWND) {
             m_device->SetNumber("pressureDampingValue", 4.25);
             const std::size_t fetched = DampingFetches();
             ASSERT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                           return _com_ptr_t<IParameterAccess>(m_dtm)->_ManageEditSession(
                               kUiKindOnline, EditActionRead, Text(u"21"), r);
                       }),
                       VARIANT_TRUE);
             ASSERT_TRUE(WaitOnFrame([&] { return DampingFetches() > fetched; }))
                 << "the control did not hear the damping read";
         }},
        {"the control laid out again", u"3.5",
         [this](HWND control) {
             OnFrameIdle([&] {
                 RECT frame{};
                 ::GetWindowRect(control, &frame);
                 ::MoveWindow(control, 0, 0, frame.right - frame.left + 40, frame.bottom - frame.top + 30, TRUE);
                 Kr70PumpUntilIdle();
                 return 0;
             });
         }},
    };
    const HWND control = OpenAtTheDamping();
    ASSERT_NE(control, nullptr);
    double pressure = 30.25;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string typed = ToUtf8(c.typed);
        ASSERT_TRUE(OnFrameIdle([&] { return TypeIntoField(FieldOf(control, u"Damping"), c.typed, 0); }))
            << "the damping field took no input";
        m_recorder->Clear();
        c.meanwhile(control);
        EXPECT_EQ(OnFrameIdle([&] { return ToUtf8(Kr70GetWindowText(FieldOf(control, u"Damping"))); }), typed);
        EXPECT_EQ(WritesOf(m_recorder->Calls()), std::vector<DtmCallRecorder::Call>{}) << "sent before Enter";

        m_recorder->Clear();
        pressure += 1.0;
        m_device->SetNumber("applied_pressure", pressure); // the last read of the write's reload brings it
        OnFrameIdle([&] {
            Kr70PressKey(VK_RETURN);
            Kr70PumpUntilIdle();
            return 0;
        });
        const std::vector<DtmCallRecorder::Call> writes = WritesOf(m_recorder->Calls());
        ASSERT_FALSE(writes.empty()) << "Enter sent nothing";
        EXPECT_EQ(writes[0], (DtmCallRecorder::Call{"_SetParameterValue", -1, typed, 21, true}));
        EXPECT_TRUE(WaitFor([&] { return m_device->GetNumber("pressureDampingValue") == std::stod(typed); }));
        EXPECT_EQ(FieldOnceItShows(control, u"Damping", typed + "00"), typed + "00");
        ASSERT_EQ(FieldOnceItShows(control, u"Pressure", Formatted(pressure)), Formatted(pressure))
            << "the reads of the write's reload did not come back";
        ASSERT_TRUE(WaitOnFrame([&] { return FieldTakesInput(FieldOf(control, u"Damping")); }))
            << "the damping field takes no input after its read";
    }
}

// A write the DTM refuses (its queue is full): the control reports it in the
// field's state icon and in its log, asks for no post-edit action, and reads
// the device's value back, which the field shows again; the device keeps it.
TEST_F(OnlineValuesEndToEnd, AWriteTheDtmRefusesIsReportedAndTheFieldShowsTheDevicesValueAgain)
{
    const HWND control = OpenAtTheDamping();
    ASSERT_NE(control, nullptr);

    ASSERT_TRUE(SetQueueLimit(u"0"));
    m_recorder->Clear();
    Kr70ClearWindowLog();
    const std::string shown = OnFrameIdle([&] {
        TypeIntoField(FieldOf(control, u"Damping"), u"2.5", VK_RETURN);
        return ToUtf8(Kr70GetWindowText(FieldOf(control, u"Damping")));
    });
    const std::vector<std::string> log = Kr70WindowLogEntries();
    ASSERT_TRUE(SetQueueLimit(u"20"));
    EXPECT_EQ(WritesOf(m_recorder->Calls()),
              (std::vector<DtmCallRecorder::Call>{{"_SetParameterValue", -1, "2.5", 21, true},
                                                  {"_ManageEditSession", 5, "21", -1, false}}));
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "COnlineEditModel: the DTM refused to write parameter 21 to the device (it is shutting down or too "
                        "many requests wait); the device keeps its value"),
              log.end())
        << ::testing::PrintToString(log);
    // The device's value comes back through the read past the limit.
    EXPECT_TRUE(WaitOnFrame([&] { return m_recorder->Count("_QueueParameterRead") == 1; }));
    EXPECT_EQ(FieldOnceItShows(control, u"Damping", "1.500"), "1.500") << "typed: " << shown;
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue"), 1.5);
    // A later write goes through as before, typed once the field takes
    // input again (it is read-only while its read is on its way).
    m_recorder->Clear();
    ASSERT_TRUE(WaitOnFrame([&] { return FieldTakesInput(FieldOf(control, u"Damping")); }));
    ASSERT_TRUE(OnFrameIdle([&] { return TypeIntoField(FieldOf(control, u"Damping"), u"3.5", VK_RETURN); }))
        << "the damping field took no input";
    EXPECT_TRUE(WaitFor([&] { return m_device->GetNumber("pressureDampingValue") == 3.5; }));
}

// A frame upload while the control is open: the DTM announces it (501) and
// its end (503); the end reloads the view data with its reads, and values the
// simulator changed meanwhile show.
TEST_F(OnlineValuesEndToEnd, AFrameUploadWhileTheControlIsOpenReloadsTheView)
{
    const HWND control = Open();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(ShowView(control, u"Process variables"));
    ASSERT_EQ(FieldOnceItShows(control, u"Damping", SimulatorValue("pressureDampingValue")),
              SimulatorValue("pressureDampingValue"));

    m_device->SetNumber("upperRange_value", 300.0);
    m_device->SetNumber("pressureDampingValue", 4.25);
    m_recorder->Clear();
    ASSERT_TRUE(UploadThroughFrame());
    EXPECT_TRUE(WaitOnFrame([&] { return m_recorder->Count("_GetControlsViewData") >= 1; }))
        << "the end of the upload reloads the view data";
    EXPECT_TRUE(WaitOnFrame([&] { return m_recorder->Actions(EditActionRead) == kProcessVariablesReads; }));
    EXPECT_EQ(FieldOnceItShows(control, u"Upper range value", "300.000"), "300.000");
    EXPECT_EQ(FieldOnceItShows(control, u"Damping", "4.250"), "4.250");
}

// A damping another control set and has not sent, through a transfer of the
// frame: the transfer's end reloads the view, whose fields are read-only
// until their reads come back. The damping's read brings the device's value,
// which leaves the value set in the DTM as it is; the control still hears
// that the read is over and shows what the DTM holds, in a field that takes
// input again. Nothing was sent meanwhile (the device keeps its damping).
// The pressure is read after the damping in the same run of reads: once it
// shows, the control has heard all there is to hear of the damping's read.
// The user's own value then goes to the device as usual.
TEST_F(OnlineValuesEndToEnd, AValueSetAndNotSentTakesInputAgainOnceATransfersReloadHasReadIt)
{
    struct Case
    {
        const char* name;
        bool upload;
        double before; // the device's damping before the transfer
        double after;  // and after it (a download writes the data set's, the upload's)
        const char16_t* set;
        const char16_t* typed;
    };
    const Case cases[] = {
        {"upload", true, 4.25, 4.25, u"2.5", u"3.5"},
        {"download", false, 1.5, 4.25, u"2.75", u"0.5"},
    };
    // The transfers run on the system's clock: the refresh is held by a
    // period of a day instead.
    const HWND control = Open(u"86400000");
    ASSERT_NE(control, nullptr);
    m_device->SetNumber("pressureDampingValue", 1.5);
    ASSERT_TRUE(ShowView(control, u"Process variables"));
    ASSERT_EQ(FieldOnceItShows(control, u"Damping", "1.500"), "1.500");
    ASSERT_TRUE(WaitOnFrame([&] { return FieldTakesInput(FieldOf(control, u"Damping")); }));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string set = ToUtf8(c.set);
        m_device->SetNumber("pressureDampingValue", c.before);
        // Another control sets the damping and does not ask it written.
        ASSERT_EQ(OnFrameIdle([&] {
                      BSTR error = nullptr;
                      const HRESULT hr =
                          _com_ptr_t<IParameterAccess>(m_dtm)->_SetParameterValue(kUiKindOnline, 21, Text(c.set), &error);
                      const bool refused = error != nullptr && SysStringLen(error) != 0;
                      SysFreeString(error);
                      return refused ? E_FAIL : hr;
                  }),
                  S_OK);
        m_recorder->Clear();
        const std::size_t ended = m_frame.Log().Count(c.upload ? "IDtmEvents::OnUploadFinished"
                                                               : "IDtmEvents::OnDownloadFinished");
        if (c.upload)
        {
            ASSERT_TRUE(UploadThroughFrame());
        }
        else
        {
            ASSERT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                          return _com_ptr_t<IDtmOnlineParameter>(m_dtm)->DownloadRequest(Text(u"download-1"), nullptr,
                                                                                          r);
                      }),
                      VARIANT_TRUE);
            ASSERT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnDownloadFinished", ended + 1, kControlPatience));
        }
        // The reload after the transfer's end makes the field read-only and
        // asks its read; once the read's reply has come, the field shows the
        // value held and takes input again (without the DTM telling the
        // control, it stays read-only: the wait runs out).
        const auto askedDamping = [&] {
            const std::vector<std::string> reads = m_recorder->Actions(EditActionRead);
            return std::find(reads.begin(), reads.end(), "21") != reads.end();
        };
        ASSERT_TRUE(WaitOnFrame(askedDamping)) << "the transfer's end did not reload the view";
        std::pair<std::string, bool> field;
        WaitOnFrame([&] {
            HWND damping = FieldOf(control, u"Damping");
            field = {ToUtf8(Kr70GetWindowText(damping)), FieldTakesInput(damping)};
            return field.second;
        });
        const auto& [shown, takesInput] = field;
        EXPECT_TRUE(takesInput) << "the damping field stays read-only after its read came back";
        EXPECT_EQ(shown, Formatted(std::stod(set)));
        EXPECT_EQ(WritesOf(m_recorder->Calls()), std::vector<DtmCallRecorder::Call>{}) << "sent unasked";
        EXPECT_EQ(m_device->GetNumber("pressureDampingValue"), c.after);

        // The user types a damping of their own and sends it.
        const std::string typed = ToUtf8(c.typed);
        ASSERT_TRUE(OnFrameIdle([&] { return TypeIntoField(FieldOf(control, u"Damping"), c.typed, VK_RETURN); }))
            << "the damping field took no input";
        EXPECT_TRUE(WaitFor([&] { return m_device->GetNumber("pressureDampingValue") == std::stod(typed); }));
        EXPECT_EQ(FieldOnceItShows(control, u"Damping", Formatted(std::stod(typed))), Formatted(std::stod(typed)));
        // The write's reload reads again: the next case starts once the field takes input.
        ASSERT_TRUE(WaitOnFrame([&] { return FieldTakesInput(FieldOf(control, u"Damping")); }));
    }
}

// Reads the DTM refuses (its worker queue is full) are not dropped silently:
// the control logs them with their parameters; the view is shown all the same.
TEST_F(OnlineValuesEndToEnd, ReadsTheDtmRefusesAreLogged)
{
    const HWND control = Open();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(SetQueueLimit(u"0"));
    Kr70ClearWindowLog();
    const bool shown = ShowView(control, u"Process variables");
    const std::vector<std::string> log = Kr70WindowLogEntries();
    ASSERT_TRUE(SetQueueLimit(u"20"));
    EXPECT_TRUE(shown);
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "COnlineEditModel: the DTM refused 6 of 6 view reads (parameters 34, 35, 21, 17, 15, 0)"),
              log.end())
        << ::testing::PrintToString(log);
}

} // namespace
