// The offline control's editing session end to end: KR70OfflineUI created by
// the class id the DTM names, bound to the real DTM after the frame has
// uploaded the simulated KR70's data set, and used through the input driver
// as a field engineer would: the descriptor, the date, the damping and the
// pressure unit edited, applied to the data set, and written to the
// transmitter by the frame's download; the commands during a transfer, also
// when a value is typed meanwhile; an Apply and a Cancel the DTM refuses; OK
// with changes.
#include "OfflineE2ESupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#if !defined(KR70_OFFLINE_UI_LIBRARY_PATH)
#error "KR70_OFFLINE_UI_LIBRARY_PATH names the built offline control library"
#endif

using namespace modtest;
using testsupport::ToUtf8;

namespace
{

// The toolbar's buttons 10 (navigation tree) and 11 (print): "10 11" with
// "-" for a disabled one (frame thread).
std::string ToolbarState(HWND control)
{
    HWND toolbar = nullptr; // the child that describes itself with its buttons
    for (HWND child = ::GetWindow(control, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT))
        if (Kr70DescribeWindow(child).find("buttons=") != std::string::npos)
            toolbar = child;
    if (toolbar == nullptr)
        return "no toolbar";
    std::string state;
    for (int id : {10, 11})
        state += (state.empty() ? "" : " ") +
                 (::SendMessageW(toolbar, TB_ISBUTTONENABLED, id, 0) != 0 ? std::to_string(id) : std::string("-"));
    return state;
}

// The date a date picker shows, as YYYY-MM-DD (frame thread).
std::string PickerDate(HWND picker)
{
    SYSTEMTIME time{};
    if (picker == nullptr || ::SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) != GDT_VALID)
        return "no date";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", time.wYear, time.wMonth, time.wDay);
    return text;
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    return text;
}

class OfflineSessionEndToEnd : public OfflineControlEndToEndTest
{
protected:
    std::string Toolbar(HWND control)
    {
        return OnFrameIdle([&] { return ToolbarState(control); });
    }

    std::string DateShown(HWND control)
    {
        return OnFrameIdle([&] { return PickerDate(FieldOf(control, u"Date")); });
    }

    // The date picker as a person uses it: a click opens the calendar, Right
    // moves to the next day, Return closes the calendar and confirms it.
    void PickNextDay(HWND control)
    {
        OnFrameIdle([&] {
            HWND picker = FieldOf(control, u"Date");
            Kr70Click(picker);
            Kr70PumpUntilIdle();
            Kr70PressKey(VK_RIGHT);
            Kr70PressKey(VK_RETURN);
            Kr70PumpUntilIdle();
            return 0;
        });
    }

    // The pressure unit's drop-down list: a click opens it, Home picks the
    // first unit, Return closes it. Returns the unit then shown.
    std::string PickFirstUnit(HWND control)
    {
        return OnFrameIdle([&] {
            HWND list = FieldOf(control, u"Pressure unit");
            Kr70Click(list);
            Kr70PumpUntilIdle();
            Kr70PressKey(VK_HOME);
            Kr70PressKey(VK_RETURN);
            Kr70PumpUntilIdle();
            return ToUtf8(Kr70GetWindowText(FieldOf(control, u"Pressure unit")));
        });
    }

    // The DTM's own limit of queued requests (IDTMBaseServices item
    // "MaxNumberOfWorkerQueueItems"); 0 makes it refuse every edit action.
    void SetQueueLimit(const char16_t* limit)
    {
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* done) {
                      return _com_ptr_t<IDTMBaseServices>(m_dtm)->_SetItem(Text(u"MaxNumberOfWorkerQueueItems"),
                                                                            _variant_t(limit), done);
                  }),
                  VARIANT_TRUE);
    }

};

// After an upload the session offers OK, Cancel and Apply with Apply
// disabled and shows the device's values. A new descriptor (packed ASCII:
// lower case shown upper case, characters outside the set dropped), the
// next day in the date picker, a damping value and another pressure unit
// each go to the DTM and enable Apply; Apply sends them to the data set (the
// DTM asks the frame to save it, the status bar reads "valid modified"). The
// frame's download, during which the commands are out of reach, writes all
// four to the transmitter and then rebuilds the view with them.
TEST_F(OfflineSessionEndToEnd, FourEditsAppliedToTheDataSetReachTheTransmitterByTheDownload)
{
    HWND control = OpenThenUpload();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(Buttons(control), kSessionStart);
    // Button 10 and the state icons take their pictures from the icon library
    // that ships beside the control library.
    EXPECT_EQ(Toolbar(control), "10 11");

    ASSERT_TRUE(ShowView(control, u"Device information"));
    EXPECT_EQ(Trimmed(FieldText(control, u"Descriptor")), "OLD TEXT");
    EXPECT_EQ(DateShown(control), "2024-05-17");
    EXPECT_EQ(Buttons(control), kSessionStart);
    EXPECT_EQ(Trimmed(TypeInto(control, u"Descriptor", u"kr70 pt`7~{}")), "KR70 PT7");
    EXPECT_EQ(Buttons(control), kChanged);
    PickNextDay(control);
    EXPECT_EQ(DateShown(control), "2024-05-18");

    ASSERT_TRUE(ShowView(control, u"Signal conditioning"));
    EXPECT_EQ(FieldText(control, u"Damping"), "1.500");
    EXPECT_TRUE(OnFrameIdle([&] { return ::SendMessageW(RowOf(control, u"Damping").icon, STM_GETICON, 0, 0) != 0; }));
    EXPECT_EQ(TypeInto(control, u"Damping", u"4.25"), "4.250");

    ASSERT_TRUE(ShowView(control, u"Process variables"));
    const std::string unit = PickFirstUnit(control);
    EXPECT_FALSE(unit.empty());
    EXPECT_EQ(Buttons(control), kChanged);

    const std::size_t saves = m_frame.Log().Count("IFdtContainer::SaveRequest");
    EXPECT_TRUE(ClickActionButton(control, u"Apply"));
    EXPECT_EQ(Buttons(control), kSessionStart);
    EXPECT_TRUE(m_frame.Log().WaitForCalls("IFdtContainer::SaveRequest", saves + 1, kControlPatience));
    EXPECT_TRUE(StatusBarShows(control, "tip=\"ValidModified\""));
    EXPECT_EQ(FieldText(control, u"Pressure unit"), unit);

    // The device does not answer until the gate opens: the download is running.
    const HWND unitBefore = OnFrameIdle([&] { return FieldOf(control, u"Pressure unit"); });
    const std::size_t downloads = m_frame.Log().Count("IDtmEvents::OnDownloadFinished");
    m_gate.Close();
    ASSERT_TRUE(RequestDownload(u"download-1"));
    EXPECT_EQ(ButtonsOnceThey(control, kAllDisabled), kAllDisabled);
    EXPECT_EQ(Toolbar(control), "- -");
    m_gate.Open();
    ASSERT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnDownloadFinished", downloads + 1, kControlPatience));
    EXPECT_EQ(ButtonsOnceThey(control, kSessionStart), kSessionStart);
    EXPECT_EQ(Toolbar(control), "10 11");
    // The view was made anew and shows the data set's unit.
    EXPECT_TRUE(WaitOnFrame([&] {
        HWND now = FieldOf(control, u"Pressure unit");
        return now != nullptr && now != unitBefore;
    }));
    EXPECT_EQ(FieldText(control, u"Pressure unit"), unit);

    EXPECT_EQ(Trimmed(m_device->GetText("descriptor").value_or("")), "KR70 PT7");
    EXPECT_EQ(m_device->GetText("date").value_or(""), "2024-05-18");
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), 4.25);
    EXPECT_EQ(m_device->GetNumber("pressureUnits").value_or(0), 1); // the first unit of the list
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

// An upload during the session: from its start every command is out of
// reach (the action area's buttons and the toolbar's), and its end gives them
// back with Apply disabled and rebuilds the view with the values the device
// holds now.
TEST_F(OfflineSessionEndToEnd, AnUploadHoldsTheCommandsAndItsEndShowsTheDevicesNewValues)
{
    HWND control = OpenThenUpload();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(ShowView(control, u"Signal conditioning"));
    EXPECT_EQ(FieldText(control, u"Damping"), "1.500");
    EXPECT_TRUE(m_device->SetNumber("pressureDampingValue", 7.5));

    const std::size_t uploads = m_frame.Log().Count("IDtmEvents::OnUploadFinished");
    m_gate.Close();
    ASSERT_TRUE(RequestUpload(u"upload-2"));
    EXPECT_EQ(ButtonsOnceThey(control, kAllDisabled), kAllDisabled);
    EXPECT_EQ(Toolbar(control), "- -");
    EXPECT_EQ(FieldText(control, u"Damping"), "1.500");
    m_gate.Open();
    ASSERT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnUploadFinished", uploads + 1, kControlPatience));
    EXPECT_EQ(ButtonsOnceThey(control, kSessionStart), kSessionStart);
    EXPECT_EQ(Toolbar(control), "10 11");
    EXPECT_TRUE(WaitOnFrame([&] { return ToUtf8(Kr70GetWindowText(FieldOf(control, u"Damping"))) == "7.500"; }))
        << FieldText(control, u"Damping");
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

// An Apply the DTM refuses (its queue of requests takes none) keeps the
// edits and says so through the frame; OK is refused the same way and the
// control stays open. Once the DTM takes requests again, OK applies the
// edits, closes the control, and the frame's download writes them.
TEST_F(OfflineSessionEndToEnd, AnApplyTheDtmRefusesKeepsTheEditsUntilOkAppliesThem)
{
    HWND control = OpenThenUpload();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(ShowView(control, u"Signal conditioning"));
    EXPECT_EQ(TypeInto(control, u"Damping", u"6.5"), "6.500");
    EXPECT_EQ(Buttons(control), kChanged);

    SetQueueLimit(u"0");
    const std::size_t saves = m_frame.Log().Count("IFdtContainer::SaveRequest");
    const std::string refused = ToUtf8(DtmText(u"OFFLINEUI_APPLY_REFUSED"));
    ASSERT_FALSE(refused.empty());
    for (const char16_t* button : {u"Apply", u"OK"})
    {
        SCOPED_TRACE(ToUtf8(button));
        const std::size_t messages = m_frame.Log().Count("IFdtDialog::UserDialog");
        EXPECT_TRUE(ClickActionButton(control, button));
        ASSERT_EQ(m_frame.Log().Count("IFdtDialog::UserDialog"), messages + 1);
        EXPECT_NE(m_frame.Log().Last("IFdtDialog::UserDialog")->Utf8(1).find(refused), std::string::npos)
            << m_frame.Log().Last("IFdtDialog::UserDialog")->Utf8(1);
        EXPECT_EQ(Buttons(control), kChanged);
        EXPECT_EQ(FieldText(control, u"Damping"), "6.500");
        EXPECT_TRUE(m_host->IsOpen(kOfflineInvokeId));
    }
    EXPECT_EQ(m_frame.Log().Count("IFdtContainer::SaveRequest"), saves);

    SetQueueLimit(u"20");
    EXPECT_TRUE(ClickActionButton(control, u"OK"));
    EXPECT_TRUE(m_host->WaitClosed(kOfflineInvokeId));
    EXPECT_TRUE(m_frame.Log().WaitForCalls("IFdtContainer::SaveRequest", saves + 1, kControlPatience));
    const std::size_t downloads = m_frame.Log().Count("IDtmEvents::OnDownloadFinished");
    ASSERT_TRUE(RequestDownload(u"download-2"));
    ASSERT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnDownloadFinished", downloads + 1, kControlPatience));
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), 6.5);
}

// A value typed while an upload runs does not give the commands back before
// the upload ends (they are out of reach until then, whatever the user does);
// the upload's end shows the device's values in place of what was typed, and
// as the upload has refilled the working copy there is nothing left to
// discard: Cancel closes without asking.
TEST_F(OfflineSessionEndToEnd, AValueTypedDuringAnUploadLeavesTheCommandsOutOfReachUntilItEnds)
{
    HWND control = OpenThenUpload();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(ShowView(control, u"Signal conditioning"));
    EXPECT_TRUE(m_device->SetNumber("pressureDampingValue", 7.5));
    const std::size_t uploads = m_frame.Log().Count("IDtmEvents::OnUploadFinished");
    m_gate.Close();
    ASSERT_TRUE(RequestUpload(u"upload-2"));
    EXPECT_EQ(ButtonsOnceThey(control, kAllDisabled), kAllDisabled);
    EXPECT_EQ(TypeInto(control, u"Damping", u"9"), "9.000");
    EXPECT_EQ(Buttons(control), kAllDisabled);
    EXPECT_EQ(Toolbar(control), "- -");
    m_gate.Open();
    ASSERT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnUploadFinished", uploads + 1, kControlPatience));
    EXPECT_EQ(ButtonsOnceThey(control, kSessionStart), kSessionStart);
    EXPECT_EQ(FieldText(control, u"Damping"), "7.500");

    EXPECT_TRUE(ClickActionButton(control, u"Cancel"));
    EXPECT_TRUE(m_host->WaitClosed(kOfflineInvokeId));
    EXPECT_EQ(m_frame.Log().Count("IFdtDialog::UserDialog"), 0u);
}

// Cancel with changes, confirmed, while the DTM's queue of requests takes
// none: the discard needs no worker and is never refused, so the control
// closes on a working copy without the changes, and the frame's download
// finds nothing unapplied and writes the device's own value.
TEST_F(OfflineSessionEndToEnd, ACancelIsCarriedOutWhileTheDtmQueueTakesNoRequest)
{
    HWND control = OpenThenUpload();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(ShowView(control, u"Signal conditioning"));
    EXPECT_EQ(TypeInto(control, u"Damping", u"6.5"), "6.500");
    m_frame.Log().SetText("IFdtDialog::UserDialog", UserMessageAnswer(u"buttonYes"));

    SetQueueLimit(u"0");
    EXPECT_TRUE(ClickActionButton(control, u"Cancel"));
    EXPECT_TRUE(m_host->WaitClosed(kOfflineInvokeId));
    EXPECT_EQ(m_frame.Log().Count("IFdtDialog::UserDialog"), 1u); // the question alone

    SetQueueLimit(u"20");
    ASSERT_NO_FATAL_FAILURE(DownloadOnceNothingIsUnapplied(u"download-3"));
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), 1.5);
}

// Apply while the DTM's worker is busy (a read of the device held by the
// device's silence): the DTM takes the request and applies it later. Each
// Apply hands the data set what was entered when it was pressed: the value
// typed after the last Apply is not part of it, Cancel discards it, the
// frame's download writes the value applied last, and the audit trail
// records the applied changes alone.
TEST_F(OfflineSessionEndToEnd, AValueTypedAfterApplyWhileTheDtmIsBusyIsNotAppliedWithIt)
{
    struct Case
    {
        std::vector<std::u16string> applied; // each typed, then Apply pressed
        double written;
        std::vector<std::string> audited;
    };
    const Case cases[] = {
        {{u"6.5"}, 6.5, {"6.500"}},
        // The second Apply waits behind the first.
        {{u"6.5", u"7"}, 7.0, {"6.500", "7.000"}},
    };
    int round = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.applied.size());
        ++round;
        m_frame.Log().Clear();
        HWND control = OpenThenUpload();
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(ShowView(control, u"Signal conditioning"));
        ASSERT_TRUE(HoldTheWorkerOnAnOnlineRead());

        for (const std::u16string& value : c.applied)
        {
            TypeInto(control, u"Damping", value);
            EXPECT_TRUE(ClickActionButton(control, u"Apply"));
            EXPECT_EQ(Buttons(control), kSessionStart);
        }
        EXPECT_EQ(TypeInto(control, u"Damping", u"8"), "8.000");
        EXPECT_EQ(Buttons(control), kChanged);
        m_frame.Log().SetText("IFdtDialog::UserDialog", UserMessageAnswer(u"buttonYes"));
        EXPECT_TRUE(ClickActionButton(control, u"Cancel"));
        EXPECT_TRUE(m_host->WaitClosed(kOfflineInvokeId));

        m_gate.Open();
        const std::u16string download = u"download-busy-" + testsupport::ToUtf16(std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(DownloadOnceNothingIsUnapplied(download.c_str()));
        EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), c.written);
        EXPECT_EQ(DampingChangesAudited(), c.audited);
    }
}

// The frame cancels an upload while the device is silent: the commands stay
// out of reach until the DTM has ended its work (it restores the data set as
// it was), a value typed meanwhile goes with the restore (the view shows the
// data set's value again and nothing is left to discard), and the frame's
// download writes the data set's value, not the typed one.
TEST_F(OfflineSessionEndToEnd, ACancelledUploadEndsForTheControlOnceTheDtmHasRestoredTheDataSet)
{
    HWND control = OpenThenUpload();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(ShowView(control, u"Signal conditioning"));
    EXPECT_TRUE(m_device->SetNumber("pressureDampingValue", 7.5));
    m_gate.Close();
    ASSERT_TRUE(RequestUpload(u"upload-3"));
    EXPECT_EQ(ButtonsOnceThey(control, kAllDisabled), kAllDisabled);
    ASSERT_TRUE(m_gate.WaitUntilHeld(kControlPatience));
    ASSERT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                  return _com_ptr_t<IDtmOnlineParameter>(m_dtm)->CancelAction(Text(u"upload-3"), r);
              }),
              VARIANT_TRUE);
    EXPECT_EQ(TypeInto(control, u"Damping", u"9"), "9.000");
    EXPECT_EQ(Buttons(control), kAllDisabled);
    EXPECT_EQ(Toolbar(control), "- -");

    m_gate.Open();
    EXPECT_EQ(ButtonsOnceThey(control, kSessionStart), kSessionStart);
    EXPECT_EQ(Toolbar(control), "10 11");
    EXPECT_TRUE(WaitOnFrame([&] { return ToUtf8(Kr70GetWindowText(FieldOf(control, u"Damping"))) == "1.500"; }))
        << FieldText(control, u"Damping");
    EXPECT_TRUE(ClickActionButton(control, u"Cancel"));
    EXPECT_TRUE(m_host->WaitClosed(kOfflineInvokeId));
    EXPECT_EQ(m_frame.Log().Count("IFdtDialog::UserDialog"), 0u);

    ASSERT_NO_FATAL_FAILURE(DownloadOnceNothingIsUnapplied(u"download-5"));
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), 1.5);
}

// An upload the frame starts while an Apply still waits for the DTM's busy
// worker goes first and refills the data set from the device; the Apply that
// runs after it does not put back the values from before the upload: the
// frame's download then writes the device's uploaded value.
TEST_F(OfflineSessionEndToEnd, AnApplyThatWaitsBehindAnUploadDoesNotPutTheOldValuesBack)
{
    HWND control = OpenThenUpload();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(ShowView(control, u"Signal conditioning"));
    ASSERT_TRUE(HoldTheWorkerOnAnOnlineRead());
    EXPECT_EQ(TypeInto(control, u"Damping", u"6.5"), "6.500");
    EXPECT_TRUE(ClickActionButton(control, u"Apply"));

    EXPECT_TRUE(m_device->SetNumber("pressureDampingValue", 7.5));
    ASSERT_TRUE(RequestUpload(u"upload-4"));
    m_gate.Open();
    // The upload and the Apply have run (the Apply, superseded, changes nothing).
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(ButtonsOnceThey(control, kSessionStart), kSessionStart);
    EXPECT_TRUE(WaitOnFrame([&] { return ToUtf8(Kr70GetWindowText(FieldOf(control, u"Damping"))) == "7.500"; }))
        << FieldText(control, u"Damping");

    EXPECT_TRUE(m_device->SetNumber("pressureDampingValue", 2.0));
    ASSERT_NO_FATAL_FAILURE(DownloadOnceNothingIsUnapplied(u"download-6"));
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), 7.5);
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

} // namespace
