// The DTM library's device methods and the controls' requests end to end:
// the library registered into a temporary registry and created by ProgID with
// CoCreateInstance on the fake frame's thread, handed the frame's HART channel
// with a simulated KR70 at the far end of the wire. A scripted operator plays
// the online control: it reads each method page the DTM sends to the control,
// sets the clicked button and the entered values in the page's Response and
// hands it back through the DTM's method interaction, as the control does.
//
// Time: the platform runs on a manual clock while a test works with the DTM
// (from its set-up to its release); the operator
// moves it one second at a time while a delay page is shown, so no test waits
// for the seconds a page counts down. Every other wait is bounded generously
// in real time.
#include "DtmE2ESupport.h"
#include "DtmTestSupport.h"

#include "support/FakeControl.h"
#include "support/FakeFrame.h"
#include "support/HartChannelHost.h"
#include "support/MethodPage.h"
#include "support/TempFolder.h"
#include "support/TempRegistry.h"
#include "support/TestFiles.h"

#include "Platform/Clock.h"
#include "Contracts/ControlNotifications.h"
#include "Platform/Fdt.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/MsXml.h"
#include "Platform/ObjIdl.h"
#include "Platform/WideText.h"

#include "tools/HartSimulator/HartFrame.h"
#include "tools/HartSimulator/SimulatedTransmitter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <thread>

using namespace modtest;
using testsupport::FakeControl;
using testsupport::FakeFrame;
using testsupport::TempFolder;
using testsupport::TempRegistry;
using testsupport::ToUtf8;

namespace
{
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

constexpr char16_t kSystemTag[] = u"PT-101";
constexpr char16_t kOnlineControl[] = u"KR70OnlineUI.UICtrl";
constexpr char16_t kInvokeId[] = u"invoke-online";
// Generous real-time bounds, never reached by a sound run.
constexpr auto kRunBound = 60s;
constexpr auto kPoll = 2ms;
// Real time a shown delay page gets to react to one second of the manual clock.
constexpr auto kDelayTick = 20ms;
// Pages of an undisturbed loop test (20 mA, then End) and DAC trim.
constexpr std::size_t kLoopTestPages = 7;
constexpr std::size_t kDacTrimPages = 11;

const TempFolder& AppData()
{
    static const TempFolder folder("kr70-methods-appdata");
    static const bool chosen = ::setenv("KR70_APPDATA", folder.Path().c_str(), 1) == 0;
    (void)chosen;
    return folder;
}

using Page = testsupport::MethodPage;

Page ParsePage(const std::u16string& text) { return testsupport::ParseMethodPage(text); }
std::string DelayBase(const std::string& message) { return testsupport::DelayPageBase(message); }
IXMLDOMDocument2Ptr Load(const std::string& xml) { return testsupport::LoadXmlDocument(xml); }
std::string Attribute(IXMLDOMDocument2Ptr& document, const char16_t* path) { return testsupport::NodeText(document, path); }

struct Answer
{
    std::string clicked = "ok";
    std::map<std::string, std::string> values;
};

Answer Enter(const std::string& tag, const std::string& value)
{
    return {"ok", {{tag, value}}};
}

Answer Select(int index)
{
    return {"ok", {{"user_selection", std::to_string(index)}}};
}

// The command's first value (a HART float); throws when the data are shorter.
float FloatOf(const std::vector<std::uint8_t>& data)
{
    return hartsim::ReadFloat(data).value();
}

class MethodsEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(AppData().Path().empty());
        ASSERT_NO_FATAL_FAILURE(RegisterLibraries(m_registry, m_satellite, m_library));
        m_frame.Run([&] { m_channel = std::make_unique<testsupport::HartChannelHost>(m_frame.Thread(), m_wire); });
        m_dtm = CreateDtm();
        ASSERT_NE(m_dtm, nullptr);
        SetUpWithChannel();
        RegisterOnlineControl();
        m_device->ClearHistory();
        Kr70SetClock(&m_clock);
    }

    void TearDown() override
    {
        if (m_dtm != nullptr)
            Dispose();
        Kr70SetClock(nullptr);
        m_frame.Run([&] { m_channel.reset(); });
    }

    IDtm* CreateDtm()
    {
        return CreateDtmOnFrame(m_frame);
    }

    template <class I>
    _com_ptr_t<I> As()
    {
        return _com_ptr_t<I>(m_dtm);
    }

    VARIANT_BOOL OnFrame(const std::function<HRESULT(VARIANT_BOOL*)>& call)
    {
        return CallOnFrame(m_frame, call);
    }

    std::string State()
    {
        return DtmState(m_frame, m_dtm);
    }

    void SetUpWithChannel()
    {
        EXPECT_EQ(m_frame.Run([&] { return As<IPersistStreamInit>()->InitNew(); }), S_OK);
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                      return As<IDtm2>()->Environment2(Text(kSystemTag), m_frame.Container(), Text(kFdt121Version), r);
                  }),
                  VARIANT_TRUE);
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return m_dtm->InitNew(Text(kDeviceType), r); }), VARIANT_TRUE);
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return m_dtm->Config(Text(kUserInformation), r); }), VARIANT_TRUE);
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return m_dtm->SetCommunication(m_channel->Communication(), r); }),
                  VARIANT_TRUE);
        EXPECT_EQ(State(), "CommunicationSet");
    }

    // From the control's own thread, so that the DTM's notifications reach it there directly.
    void RegisterOnlineControl()
    {
        ASSERT_NO_FATAL_FAILURE(RegisterControlFromItsThread(m_frame, m_dtm, m_control, kOnlineControl, kInvokeId));
    }

    // The frame closes the control, then releases the DTM in the FDT order.
    // The closing control's notifications are flushed in real time: the
    // system clock is back from here on.
    ULONG Dispose()
    {
        Kr70SetClock(nullptr);
        OnFrame([&](VARIANT_BOOL* r) {
            return As<IDTMBaseServices>()->_UnregisterActiveXControl(Text(kInvokeId), VARIANT_FALSE, r);
        });
        const std::string state = State();
        if (state == "CommunicationSet" || state == "Online" || state == "GoingOnline")
        {
            const std::size_t before = m_frame.Log().Count("IDtmEvents::OnPreparedToReleaseCommunication");
            OnFrame([&](VARIANT_BOOL* r) { return m_dtm->PrepareToReleaseCommunication(r); });
            EXPECT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToReleaseCommunication", before + 1,
                                                   std::chrono::seconds(60)));
            OnFrame([&](VARIANT_BOOL* r) { return m_dtm->ReleaseCommunication(r); });
        }
        const std::size_t released = m_frame.Log().Count("IDtmEvents::OnPreparedToRelease");
        if (OnFrame([&](VARIANT_BOOL* r) { return m_dtm->PrepareToRelease(r); }) == VARIANT_TRUE)
        {
            EXPECT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToRelease", released + 1,
                                                   std::chrono::seconds(60)));
        }
        IDtm* dtm = m_dtm;
        m_dtm = nullptr;
        return m_frame.Run([&] { return dtm->Release(); });
    }

    // The DTM's own text of a key, as its pages show it.
    std::string TextOf(const char* key)
    {
        return ToUtf8(m_frame.Run([&] {
            BSTR text = nullptr;
            As<IDTMBaseServices>()->_GetText(Text(Utf8ToWide(key).c_str()), &text);
            return Take(text);
        }));
    }
    // ... cut to 60 characters, as a dictionary text of a method.
    std::string DictionaryText(const char* key)
    {
        const std::u16string text = Utf8ToWide(TextOf(key));
        return WideToUtf8(text.substr(0, 60));
    }

    // Answers the next page whose message starts with `message` (up to its
    // first "%{"); pages without a script line get "ok" with their values.
    void On(const std::string& message, const Answer& answer) { m_script.push_back({Prefix(message), answer, false}); }
    // Scripts the answers of an undisturbed run of a method that fixes the
    // output: the loop test at 20 mA, then End; the DAC trim with both points.
    void AnswerAsAnUndisturbedRun(const std::string& method)
    {
        if (method == "user_loop_test")
        {
            On(DictionaryText("choose_analog_output_level"), Select(1));
            On(DictionaryText("choose_analog_output_level"), Select(3));
            return;
        }
        ASSERT_EQ(method, "transmitter_dac_trim");
        On(DictionaryText("enter_meter_value"), Enter("16", "4.02"));
        On(DictionaryText("fld_dev_otpt_equal_ref_meter"), Select(0));
        On(DictionaryText("enter_meter_value"), Enter("16", "19.97"));
        On(DictionaryText("fld_dev_otpt_equal_ref_meter"), Select(0));
    }
    // Cancels the method from the frame's side when that page is shown.
    void CancelOn(const std::string& message) { m_script.push_back({Prefix(message), {}, true}); }
    // From the frame's cancel on, the control answers nothing more (it was
    // closed); the clock still moves while pages are shown.
    void SilentAfterCancel() { m_silentAfterCancel = true; }
    // How a cancel at a page is made: the page's Cancel button as an operator
    // clicks it (a delay page handed back as it came, preset to cancel), or
    // the frame's cancel of the running method.
    enum class CancelBy
    {
        Button,
        Frame,
    };
    // Cancels at the page with this index (counted from 0 in Messages()).
    void CancelAtPage(std::size_t index, CancelBy by)
    {
        m_cancelAtPage = index;
        m_cancelBy = by;
    }
    // Run returns when a page with this message is shown, without answering it.
    void StopAt(const std::string& message) { m_stopAt = Prefix(message); }
    // Run returns when the page with this index (as in Messages()) is shown,
    // without answering it.
    void StopAtPage(std::size_t index) { m_stopAtPage = index; }
    void ClearScript()
    {
        m_script.clear();
        m_cancelAtPage.reset();
        m_stopAtPage.reset();
    }
    // The clock also moves while no page is shown, so that the DTM's own
    // pauses (between the repetitions of a busy command) pass.
    void ClockRunsWhileWaiting() { m_clockRuns = true; }

    // The control starts the method; the operator answers its pages until
    // the run has ended (notification 5001). False when it did not end in time.
    bool Run(const char* method)
    {
        m_pages.clear();
        m_frameCancelled = false;
        m_seen = m_control.Notifications().size();
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                      return As<IMethodInteraction>()->_StartMethod(Text(kOnlineControl),
                                                                    Text(Utf8ToWide(method).c_str()), r);
                  }),
                  VARIANT_TRUE);
        return Operate();
    }

    // Messages of the pages shown, the count-down of a delay page left out.
    Strings Messages() const
    {
        Strings messages;
        for (const Page& page : m_pages)
            messages.push_back(page.IsDelay() ? DelayBase(page.message) : page.message);
        return messages;
    }

    // Commands that reached the device, the connection's command 0 left out.
    std::vector<hartsim::RequestFrame> Requests() const
    {
        std::vector<hartsim::RequestFrame> requests;
        for (const hartsim::RequestFrame& request : m_device->ReceivedRequests())
            if (request.command != 0)
                requests.push_back(request);
        return requests;
    }

    std::vector<int> Commands() const
    {
        std::vector<int> commands;
        for (const hartsim::RequestFrame& request : Requests())
            commands.push_back(request.command);
        return commands;
    }

    // Waits (bounded) for the `count`-th page after the last Run's start.
    bool WaitForPage(std::size_t count)
    {
        return m_control.WaitForNotification(NotifyMethodPage, count, std::chrono::duration_cast<std::chrono::milliseconds>(kRunBound))
            .has_value();
    }

    // Starts where the system clock stands, so that waits begun on either
    // clock keep their deadlines when the other one takes over.
    Kr70ManualClock m_clock{Kr70GetClock().NowMilliseconds()};
    TempRegistry m_registry;
    DtmLibrary m_satellite{KR70_SATELLITE_LIBRARY_PATH};
    DtmLibrary m_library;
    FakeFrame m_frame;
    FakeControl m_control{"online control"};
    std::shared_ptr<hartsim::SimulatedTransmitter> m_device = std::make_shared<hartsim::SimulatedTransmitter>();
    std::unique_ptr<testsupport::HartChannelHost> m_channel;
    IDtm* m_dtm = nullptr;
    std::vector<Page> m_pages;

private:
    static std::string Prefix(const std::string& message)
    {
        const std::size_t variable = message.find("%{");
        return variable == std::string::npos ? message : message.substr(0, variable);
    }

    bool TakeScript(const Page& page, Answer& answer)
    {
        for (auto it = m_script.begin(); it != m_script.end(); ++it)
        {
            if (page.message.compare(0, it->prefix.size(), it->prefix) != 0)
                continue;
            answer = it->answer;
            const bool cancel = it->cancel;
            m_script.erase(it);
            return cancel;
        }
        answer = {};
        return false;
    }

    void Respond(const Page& page, const Answer& answer)
    {
        IXMLDOMDocument2Ptr document = Load(page.xml);
        ASSERT_TRUE(document);
        IXMLDOMElementPtr response = document->selectSingleNode(_bstr_t(u"/MethodPage/Response"));
        ASSERT_TRUE(response);
        response->setAttribute(_bstr_t(u"clicked"), _variant_t(answer.clicked.c_str()));
        for (const auto& [tag, value] : answer.values)
        {
            const std::u16string path = u"/MethodPage/Response/Value[@tag='" + Utf8ToWide(tag) + u"']";
            IXMLDOMElementPtr element = document->selectSingleNode(_bstr_t(path.c_str()));
            if (element)
                element->setAttribute(_bstr_t(u"value"), _variant_t(value.c_str()));
        }
        const _bstr_t text = document->Getxml();
        const VARIANT_BOOL taken =
            OnFrame([&](VARIANT_BOOL* r) { return As<IMethodInteraction>()->_SetMethodResponse(text, r); });
        // After the frame's cancel the method's last pages wait for no
        // answer: the run may have ended before the operator clicks, and
        // then nothing takes the answer.
        if (!m_frameCancelled)
        {
            EXPECT_EQ(taken, VARIANT_TRUE);
        }
    }

    void Cancel()
    {
        OnFrame([&](VARIANT_BOOL* r) { return As<IMethodInteraction>()->_CancelMethod(Text(u""), r); });
    }

    bool Operate()
    {
        const auto deadline = std::chrono::steady_clock::now() + kRunBound;
        bool delayShown = false;
        auto lastChange = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < deadline)
        {
            const std::vector<FakeControl::Notification> notifications = m_control.Notifications();
            if (m_seen < notifications.size())
            {
                const FakeControl::Notification notification = notifications[m_seen++];
                lastChange = std::chrono::steady_clock::now();
                if (notification.id == NotifyMethodEnd)
                    return true;
                if (notification.id != NotifyMethodPage)
                    continue;
                const Page page = ParsePage(notification.text);
                if (page.IsDelay() && delayShown && !m_pages.empty() &&
                    DelayBase(m_pages.back().message) == DelayBase(page.message))
                    continue; // the count-down of the shown delay page
                m_pages.push_back(page);
                if (!m_stopAt.empty() && page.message.compare(0, m_stopAt.size(), m_stopAt) == 0)
                    return true;
                if (m_stopAtPage == m_pages.size() - 1)
                    return true;
                Answer answer;
                delayShown = false;
                if (m_cancelAtPage == m_pages.size() - 1)
                {
                    if (m_cancelBy == CancelBy::Button)
                        Respond(page, Answer{"cancel", {}});
                    else
                    {
                        Cancel();
                        m_frameCancelled = true;
                        delayShown = true;
                    }
                }
                else if (m_frameCancelled && m_silentAfterCancel)
                    delayShown = true; // nobody answers; delay pages count down
                else if (TakeScript(page, answer))
                {
                    Cancel();
                    m_frameCancelled = true;
                    delayShown = m_silentAfterCancel;
                }
                else if (!page.IsDelay() || answer.clicked != "ok")
                    Respond(page, answer);
                else
                    delayShown = true; // counts down by itself as the clock moves
                continue;
            }
            if ((delayShown || m_clockRuns) && std::chrono::steady_clock::now() - lastChange >= kDelayTick)
            {
                m_clock.Advance(1000);
                lastChange = std::chrono::steady_clock::now();
            }
            std::this_thread::sleep_for(kPoll);
        }
        ADD_FAILURE() << "the method did not end; pages shown: " << m_pages.size();
        Cancel();
        return false;
    }

    struct Scripted
    {
        std::string prefix;
        Answer answer;
        bool cancel = false;
    };
    std::deque<Scripted> m_script;
    std::size_t m_seen = 0;
    bool m_silentAfterCancel = false;
    bool m_frameCancelled = false;
    bool m_clockRuns = false;
    std::optional<std::size_t> m_cancelAtPage;
    std::optional<std::size_t> m_stopAtPage;
    CancelBy m_cancelBy = CancelBy::Button;
    std::string m_stopAt;
    std::shared_ptr<hartsim::IHartWireDevice> m_wire = m_device;
};

// ---- device methods ------------------------------------------------------------------------------

TEST_F(MethodsEndToEnd, MenuZeroShowsItsStartScreenConfirmsSendsCommand37AndReportsSuccess)
{
    ASSERT_TRUE(Run("menu_zero"));
    const std::string startScreen =
        TextOf("METHOD_START_NO_HELP_AVAILABLE") + "\n\n" + TextOf("METHOD_START_SCREEN_NOTE");
    EXPECT_EQ(Messages(), (Strings{startScreen, TextOf("menu_zero_1"), TextOf("successful")}));
    EXPECT_EQ(Commands(), std::vector<int>{37});
    EXPECT_EQ(m_frame.Log().Count("IDtmEvents::OnErrorMessage"), 0u);
}

TEST_F(MethodsEndToEnd, DacTrimSendsBothPointsInOrderAndLeavesFixedCurrent)
{
    AnswerAsAnUndisturbedRun("transmitter_dac_trim");
    ASSERT_TRUE(Run("transmitter_dac_trim"));
    std::vector<std::pair<int, float>> currents;
    for (const hartsim::RequestFrame& request : Requests())
        if ((request.command == 40 || request.command == 45 || request.command == 46) && request.data.size() >= 4)
            currents.emplace_back(request.command, FloatOf(request.data));
    EXPECT_EQ(currents, (std::vector<std::pair<int, float>>{
                            {40, 4.0f}, {45, 4.02f}, {40, 20.0f}, {46, 19.97f}, {40, 0.0f}}));
    EXPECT_FALSE(m_device->FixedCurrent().has_value());
    // The abort method's delay page counted down on the manual clock.
    const Strings messages = Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), DictionaryText("return_fld_dev_to_orig_otpt")),
              messages.end());
}

TEST_F(MethodsEndToEnd, ToggleWriteProtectWithTheRightCodeProtectsTheTransmitter)
{
    m_device->SetNumber("customer_code", static_cast<double>(0x12AB34CDu));
    m_device->SetWriteProtected(false);
    On(TextOf("toggle_write_protect_1"), Enter("1", "12-ab-34-CD"));
    On(TextOf("toggle_write_protect_2"), Enter("36", "1"));
    ASSERT_TRUE(Run("toggle_write_protect"));
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command, 247);
    EXPECT_EQ(requests[0].data, (std::vector<std::uint8_t>{0x12, 0xAB, 0x34, 0xCD, 1}));
    EXPECT_TRUE(m_device->IsWriteProtected());
}

TEST_F(MethodsEndToEnd, TheFramesCancelDuringAPageEndsTheRunWithoutItsCommand)
{
    CancelOn(TextOf("menu_zero_1"));
    ASSERT_TRUE(Run("menu_zero"));
    EXPECT_EQ(Commands(), std::vector<int>{});
    // The DTM takes the next method at once.
    ASSERT_TRUE(Run("menu_zero"));
    EXPECT_EQ(Commands(), std::vector<int>{37});
}

// A method page's answer that no running method waits for (before any run,
// after one ended) is taken by nobody: the control hears FALSE, the DTM logs
// the stray answer, and the next run shows and takes its pages as ever.
TEST_F(MethodsEndToEnd, AMethodPageAnswerWithNoMethodRunningIsNotTakenAndLogged)
{
    const auto log = [] {
        return ReadFile(DtmLogFile(AppData().Path()));
    };
    const auto stray = [&] {
        return OnFrame([&](VARIANT_BOOL* r) {
            return As<IMethodInteraction>()->_SetMethodResponse(
                Text(u"<MethodPage><Response clicked=\"ok\"/></MethodPage>"), r);
        });
    };
    const std::string before = log();
    EXPECT_EQ(stray(), VARIANT_FALSE);
    const std::string after = log().substr(before.size());
    EXPECT_NE(after.find("No device method runs: the method page's answer is not taken."), std::string::npos) << after;

    ASSERT_TRUE(Run("menu_zero"));
    EXPECT_EQ(Messages().size(), 3u);
    EXPECT_EQ(Commands(), std::vector<int>{37});
    EXPECT_EQ(stray(), VARIANT_FALSE);
    ASSERT_TRUE(Run("menu_zero"));
    EXPECT_EQ(Commands(), (std::vector<int>{37, 37}));
}

// A method of a name the DTM does not know is taken (the worker looks it up
// and logs it) and ends for the control that started it, in words, so that
// its method proxy gives the interface back; the next method runs and ends.
TEST_F(MethodsEndToEnd, AnUnknownMethodEndsForItsControlAndTheNextOneRuns)
{
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                  return As<IMethodInteraction>()->_StartMethod(Text(kOnlineControl), Text(u"no_such_method"), r);
              }),
              VARIANT_TRUE);
    const auto end = m_control.WaitForNotification(
        NotifyMethodEnd, 1, std::chrono::duration_cast<std::chrono::milliseconds>(kRunBound));
    ASSERT_TRUE(end.has_value()) << "the method that never ran did not end for its control";
    EXPECT_EQ(end->text, std::u16string(kMethodNotRun));
    ASSERT_TRUE(Run("menu_zero"));
    EXPECT_EQ(Commands(), std::vector<int>{37});
    std::size_t ends = 0;
    for (const FakeControl::Notification& notification : m_control.Notifications())
        ends += notification.id == NotifyMethodEnd ? 1 : 0;
    EXPECT_EQ(ends, 2u) << "each method ends once";
}

// A method waits for the answer to its page while the frame releases the
// DTM: the release cancels it, and the DTM object goes (bounded waits).
TEST_F(MethodsEndToEnd, AReleaseWhileAMethodWaitsForItsPageEndsAndLeavesNoObject)
{
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                  return As<IMethodInteraction>()->_StartMethod(Text(kOnlineControl), Text(u"menu_zero"), r);
              }),
              VARIANT_TRUE);
    ASSERT_TRUE(WaitForPage(1));
    EXPECT_EQ(Dispose(), 0u);
    EXPECT_EQ(Commands(), std::vector<int>{});
}

// ---- the analog output is never left fixed ------------------------------------------------------

// A frame's cancel (the online control closing) while a fixed current is in
// force: the abort method still counts down and sends command 40 with 0.0,
// though nobody answers its pages any more.
TEST_F(MethodsEndToEnd, TheFramesCancelStillTakesTheOutputOutOfFixedCurrent)
{
    struct Row
    {
        const char* method;
        std::vector<std::pair<std::string, Answer>> answers;
        std::string cancelOn;
        float fixed; // the current in force when the frame cancels
    };
    const Row rows[] = {
        {"transmitter_dac_trim", {}, DictionaryText("enter_meter_value"), 4.0f},
        {"transmitter_dac_trim",
         {{DictionaryText("enter_meter_value"), Enter("16", "4.02")},
          {DictionaryText("fld_dev_otpt_equal_ref_meter"), Select(0)}},
         DictionaryText("enter_meter_value"), 20.0f},
        {"user_loop_test", {{DictionaryText("choose_analog_output_level"), Select(1)}},
         DictionaryText("fld_dev_otpt_fixed"), 20.0f},
    };
    SilentAfterCancel();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.method) + " cancelled at " + std::to_string(row.fixed) + " mA");
        ClearScript();
        for (const auto& [message, answer] : row.answers)
            On(message, answer);
        CancelOn(row.cancelOn);
        ASSERT_TRUE(Run(row.method));
        const auto requests = Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().command, 40);
        EXPECT_FLOAT_EQ(FloatOf(requests.back().data), 0.0f);
        EXPECT_FALSE(m_device->FixedCurrent().has_value());
        const Strings messages = Messages();
        EXPECT_NE(std::find(messages.begin(), messages.end(), DictionaryText("return_fld_dev_to_orig_otpt")),
                  messages.end());
    }
}

// A cancel at any page of the loop test and the DAC trim, by the page's
// Cancel button or by the frame, the abort method's own pages (its
// count-down and its last page) included: the output is never left fixed.
// Answered pages get the answers of an undisturbed run.
TEST_F(MethodsEndToEnd, ACancelAtAnyPageOfAMethodThatFixesTheOutputLeavesItNormal)
{
    std::size_t countDowns = 0;
    for (const char* method : {"user_loop_test", "transmitter_dac_trim"})
    {
        auto script = [&] {
            ClearScript();
            AnswerAsAnUndisturbedRun(method);
        };
        script();
        ASSERT_TRUE(Run(method));
        const Strings clean = Messages();
        ASSERT_EQ(clean.back(), DictionaryText("loop_may_be_returned_to_auto"));
        for (std::size_t index = 0; index < clean.size(); ++index)
            for (CancelBy by : {CancelBy::Button, CancelBy::Frame})
            {
                SCOPED_TRACE(std::string(method) + ", page " + std::to_string(index) + " (" + clean[index] +
                             "), " + (by == CancelBy::Button ? "Cancel button" : "frame's cancel"));
                script();
                CancelAtPage(index, by);
                m_device->ClearHistory();
                ASSERT_TRUE(Run(method));
                EXPECT_FALSE(m_device->FixedCurrent().has_value()) << ::testing::PrintToString(Messages());
                if (clean[index] == DictionaryText("return_fld_dev_to_orig_otpt"))
                {
                    ++countDowns;
                    // The cancel skipped the wait, not the command.
                    const auto requests = Requests();
                    ASSERT_FALSE(requests.empty());
                    EXPECT_EQ(requests.back().command, 40);
                    EXPECT_FLOAT_EQ(FloatOf(requests.back().data), 0.0f);
                }
            }
    }
    EXPECT_EQ(countDowns, 4u) << "the abort method's count-down was among the pages cancelled";
}

// The frame releases the DTM while the DAC trim holds 4 mA: the release
// cancels the method, the abort method releases the output on the way out,
// and the release ends within its bound (one 3-second count-down on the real
// clock and one exchange).
TEST_F(MethodsEndToEnd, AReleaseDuringTheDacTrimTakesTheOutputOutOfFixedCurrent)
{
    StopAt(DictionaryText("enter_meter_value"));
    ASSERT_TRUE(Run("transmitter_dac_trim"));
    ASSERT_EQ(m_device->FixedCurrent(), std::optional<float>(4.0f));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Dispose(), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, kRunBound);
    EXPECT_FALSE(m_device->FixedCurrent().has_value());
    const auto requests = Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().command, 40);
    EXPECT_FLOAT_EQ(FloatOf(requests.back().data), 0.0f);
}

// The frame releases the DTM (FDT order) while a method that fixes the output
// shows one of its pages, one instance per method and page index, the abort
// method's own pages (its count-down and its last page) included: the release
// ends within its bound, leaves no object, and the output is not left fixed.
// A release during a count-down waits it out on the real clock (about 3 s).
class MethodsReleasedAtAPage : public MethodsEndToEnd,
                               public ::testing::WithParamInterface<std::tuple<const char*, std::size_t>>
{
};

TEST_P(MethodsReleasedAtAPage, AReleaseAtAnyPageOfAMethodThatFixesTheOutputLeavesItNormal)
{
    const auto [method, index] = GetParam();
    AnswerAsAnUndisturbedRun(method);
    const std::size_t pages = std::string(method) == "user_loop_test" ? kLoopTestPages : kDacTrimPages;
    StopAtPage(index);
    ASSERT_TRUE(Run(method));
    ASSERT_EQ(m_pages.size(), index + 1) << ::testing::PrintToString(Messages());
    SCOPED_TRACE(std::string(method) + ", page " + std::to_string(index) + " (" + Messages().back() + ")");
    if (index + 1 == pages)
    {
        // The instances reach the run's last page.
        ASSERT_EQ(Messages().back(), DictionaryText("loop_may_be_returned_to_auto"));
    }
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Dispose(), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, kRunBound);
    EXPECT_FALSE(m_device->FixedCurrent().has_value()) << ::testing::PrintToString(Messages());
}

std::string PageName(const ::testing::TestParamInfo<MethodsReleasedAtAPage::ParamType>& info)
{
    return "Page" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(LoopTest, MethodsReleasedAtAPage,
                         ::testing::Combine(::testing::Values("user_loop_test"),
                                            ::testing::Range<std::size_t>(0, kLoopTestPages)),
                         PageName);
INSTANTIATE_TEST_SUITE_P(DacTrim, MethodsReleasedAtAPage,
                         ::testing::Combine(::testing::Values("transmitter_dac_trim"),
                                            ::testing::Range<std::size_t>(0, kDacTrimPages)),
                         PageName);

// Every wire fault at one exchange of the DAC trim or the loop test, one
// instance per method and exchange: the run ends, a failed exchange is shown
// with its command, and the output is back to normal afterwards (each fault
// strikes once, so the abort method's next command 40 gets through).
struct WireFaultExchange
{
    const char* method;
    int command;
    int skip; // earlier exchanges of that command
};

void PrintTo(const WireFaultExchange& exchange, std::ostream* os)
{
    *os << exchange.method << ", command " << exchange.command << " (" << exchange.skip << " before it)";
}

class MethodsWireFault : public MethodsEndToEnd, public ::testing::WithParamInterface<WireFaultExchange>
{
protected:
    // The loop test at 4 mA, then End; the DAC trim with both points.
    void AnswerTheFaultRun(const std::string& method)
    {
        ClearScript();
        if (method == "user_loop_test")
        {
            On(DictionaryText("choose_analog_output_level"), Select(0));
            On(DictionaryText("choose_analog_output_level"), Select(3));
            return;
        }
        AnswerAsAnUndisturbedRun(method);
    }
};

TEST_P(MethodsWireFault, EachWireFaultAtTheExchangeLeavesTheOutputNormal)
{
    struct Kind
    {
        const char* name;
        hartsim::FaultKind kind;
        std::uint32_t value;
    };
    const Kind kinds[] = {
        {"no answer", hartsim::FaultKind::NoAnswer, 0},
        {"lost reply", hartsim::FaultKind::LostReply, 0},
        {"cut short", hartsim::FaultKind::CutShort, 0},
        {"bad checksum", hartsim::FaultKind::BadChecksum, 0},
        {"garbage", hartsim::FaultKind::Garbage, 7},
        {"late reply", hartsim::FaultKind::Delay, 5000},
        {"busy", hartsim::FaultKind::Busy, 0},
        {"device communication error", hartsim::FaultKind::ResponseCode, 0x88},
    };
    const WireFaultExchange& exchange = GetParam();
    ClockRunsWhileWaiting();
    // The pages of an undisturbed run.
    AnswerTheFaultRun(exchange.method);
    ASSERT_TRUE(Run(exchange.method));
    const Strings clean = Messages();
    // The exchange takes place in an undisturbed run.
    const auto requests = Requests();
    ASSERT_GT(std::count_if(requests.begin(), requests.end(),
                            [&](const hartsim::RequestFrame& request) { return request.command == exchange.command; }),
              exchange.skip)
        << ::testing::PrintToString(Commands());
    for (const Kind& kind : kinds)
    {
        SCOPED_TRACE(std::string(exchange.method) + ", command " + std::to_string(exchange.command) + " (" +
                     std::to_string(exchange.skip) + " before it): " + kind.name);
        AnswerTheFaultRun(exchange.method);
        m_device->ClearFaults();
        ASSERT_TRUE(m_device->InjectFault({kind.kind, exchange.command, 1, kind.value, exchange.skip}));
        ASSERT_TRUE(Run(exchange.method));
        EXPECT_FALSE(m_device->FixedCurrent().has_value()) << ::testing::PrintToString(Messages());
        const Strings messages = Messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), DictionaryText("loop_may_be_returned_to_auto"));
        // Nothing went unsaid: a run that did not take its undisturbed
        // course names the failed command on a page.
        const std::string failure = "HART command " + std::to_string(exchange.command);
        const bool named = std::any_of(messages.begin(), messages.end(), [&](const std::string& message) {
            return message.rfind(failure, 0) == 0;
        });
        EXPECT_TRUE(named || messages == clean) << ::testing::PrintToString(messages);
    }
}

std::string ExchangeName(const ::testing::TestParamInfo<WireFaultExchange>& info)
{
    return "Command" + std::to_string(info.param.command) + "_" + std::to_string(info.param.skip + 1);
}

INSTANTIATE_TEST_SUITE_P(DacTrim, MethodsWireFault,
                         ::testing::Values(WireFaultExchange{"transmitter_dac_trim", 40, 0},
                                           WireFaultExchange{"transmitter_dac_trim", 45, 0},
                                           WireFaultExchange{"transmitter_dac_trim", 40, 1},
                                           WireFaultExchange{"transmitter_dac_trim", 46, 0},
                                           WireFaultExchange{"transmitter_dac_trim", 40, 2}),
                         ExchangeName);
INSTANTIATE_TEST_SUITE_P(LoopTest, MethodsWireFault,
                         ::testing::Values(WireFaultExchange{"user_loop_test", 40, 0},
                                           WireFaultExchange{"user_loop_test", 40, 1}),
                         ExchangeName);

// When the transmitter takes no command 40 any more, leave_fixed_current_mode
// cannot release the output: its last page says so plainly, whether the
// operator cancelled its count-down (which skips the wait, not the command)
// or the frame cancelled the run.
TEST_F(MethodsEndToEnd, AnOutputThatCannotBeReleasedIsReportedOnTheLastPage)
{
    for (bool byFrame : {false, true})
    {
        SCOPED_TRACE(byFrame ? "frame's cancel" : "count-down cancelled");
        ClearScript();
        m_device->ClearFaults();
        // The first command 40 fixes 4 mA; every later one is lost on the way.
        ASSERT_TRUE(m_device->InjectFault({hartsim::FaultKind::NoAnswer, 40, hartsim::kUntilCleared, 0, 1}));
        On(DictionaryText("choose_analog_output_level"), Select(0));
        On(DictionaryText("choose_analog_output_level"), Select(3));
        if (byFrame)
        {
            SilentAfterCancel();
            CancelOn(DictionaryText("return_fld_dev_to_orig_otpt"));
        }
        else
        {
            On(DictionaryText("return_fld_dev_to_orig_otpt"), Answer{"cancel", {}});
        }
        ASSERT_TRUE(Run("user_loop_test"));
        EXPECT_EQ(m_device->FixedCurrent(), std::optional<float>(4.0f));
        const Strings messages = Messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), TextOf("METHOD_FIXED_CURRENT_NOT_LEFT")) << ::testing::PrintToString(messages);
        EXPECT_FALSE(std::find(messages.begin(), messages.end(), DictionaryText("loop_may_be_returned_to_auto")) !=
                     messages.end());
        // Bounded once somebody wanted the run to end: three attempts, each
        // after its count-down (the cancelled one skipped its wait).
        EXPECT_EQ(std::count(messages.begin(), messages.end(), DictionaryText("return_fld_dev_to_orig_otpt")), 3);
    }
    m_device->ClearFaults();
}

// ---- the controls' requests, documentation and process channels ---------------------------------

TEST_F(MethodsEndToEnd, TheControlsLayoutViewDataAndParameterDescriptionsAreAnswered)
{
    const std::string layout = m_frame.Run([&] {
        BSTR text = nullptr;
        EXPECT_EQ(As<IParameterAccess>()->_GetLayoutDescription(Text(kOnlineControl), 2, &text), S_OK);
        return ToUtf8(Take(text));
    });
    IXMLDOMDocument2Ptr layoutDocument = Load(layout);
    ASSERT_TRUE(layoutDocument) << layout;
    // The navigation reaches the zero and span view.
    EXPECT_TRUE(layoutDocument->selectSingleNode(_bstr_t(u"//NavigationArea//Entry[@assignedApplicationViewId='50007']")))
        << layout;

    // The zero and span view: its two methods are online methods of the device model.
    const std::string viewData = m_frame.Run([&] {
        BSTR text = nullptr;
        EXPECT_EQ(As<IParameterAccess>()->_GetViewData(Text(kOnlineControl), 2, 50007, &text), S_OK);
        return ToUtf8(Take(text));
    });
    IXMLDOMDocument2Ptr view = Load(viewData);
    ASSERT_TRUE(view) << viewData;
    for (const char16_t* method : {u"menu_span", u"menu_zero"})
    {
        const std::u16string path = u"/ViewData/ControlData[@tag='" + std::u16string(method) + u"']/@onlineMethod";
        EXPECT_EQ(Attribute(view, path.c_str()), "1") << viewData;
    }

    // The description of a floating-point parameter of that view.
    LONG kind = -1;
    const std::string description = m_frame.Run([&] {
        BSTR text = nullptr;
        EXPECT_EQ(As<IParameterAccess>()->_GetParameterDescription(2, 34, &kind, &text), S_OK);
        return ToUtf8(Take(text));
    });
    IXMLDOMDocument2Ptr controlData = Load(description);
    ASSERT_TRUE(controlData) << description;
    EXPECT_EQ(Attribute(controlData, u"/ControlData/@tag"), "34") << description;
    EXPECT_EQ(m_frame.Log().Count("IDtmEvents::OnErrorMessage"), 0u);
}

TEST_F(MethodsEndToEnd, TheDocumentationIsPrintedAndTheProcessChannelsHaveTheirHartParameters)
{
    const std::string documentation = m_frame.Run([&] {
        BSTR text = nullptr;
        EXPECT_EQ(As<IDtmDocumentation>()->GetDocumentation(
                      Text(u"<FDT xmlns=\"x-schema:DTMFunctionCallSchema.xml\" "
                           u"xmlns:func=\"x-schema:DTMFunctionsSchema.xml\" "
                           u"xmlns:ops=\"x-schema:FDTOperationPhaseSchema.xml\">"
                           u"<FDTFunctionCall func:functionId=\"2\" ops:operationPhase=\"notSupported\"/></FDT>"),
                      &text),
                  S_OK);
        return ToUtf8(Take(text));
    });
    ASSERT_TRUE(Load(documentation)) << documentation;
    // The offline control's navigation documented with the data set's values.
    EXPECT_NE(documentation.find("DocumentVariable"), std::string::npos) << documentation;

    // The process channels, each with a HART channel parameter document.
    const std::vector<std::string> documents = m_frame.Run([&] {
        std::vector<std::string> texts;
        IFdtChannelCollection* channels = nullptr;
        EXPECT_EQ(As<IDtmChannel>()->GetChannels(&channels), S_OK);
        if (channels == nullptr)
            return texts;
        LONG count = 0;
        channels->Count(&count);
        for (LONG i = 1; i <= count; ++i)
        {
            IFdtChannel* channel = nullptr;
            _variant_t position(static_cast<long>(i));
            if (channels->Item(position, &channel) != S_OK || channel == nullptr)
                continue;
            BSTR text = nullptr;
            channel->GetChannelParameters(Text(u""), Text(u"036D1498-387B-11D4-86E1-00E0987270B9"), &text);
            texts.push_back(ToUtf8(Take(text)));
            channel->Release();
        }
        channels->Release();
        return texts;
    });
    ASSERT_GE(documents.size(), 6u);
    std::size_t readable = 0;
    for (const std::string& document : documents)
    {
        IXMLDOMDocument2Ptr parameters = Load(document);
        ASSERT_TRUE(parameters) << document;
        // Each channel names the HART command that reads or writes it.
        const bool reads = document.find("<ReadCommand commandNumber=") != std::string::npos;
        const bool writes = document.find("<WriteCommand commandNumber=") != std::string::npos;
        EXPECT_TRUE(reads || writes) << document;
        readable += reads ? 1 : 0;
    }
    EXPECT_GT(readable, 0u);
}

} // namespace
