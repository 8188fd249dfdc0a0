// A DTM object whose frame relation has ended (the frame released it in the
// FDT order, or took it out of service without releasing its communication)
// while a control still holds it, or while the frame's channel still holds
// the DTM's communication sink: what then reaches the DTM answers a failure
// (or nothing) and never reaches what the release deleted. The DTM's device
// model and its communication provider outlive the relation; they must hold
// nothing of it. Run under the address sanitizer, a freed object reached
// here ends the test.
#include "ControlE2ESupport.h"

#include "Contracts/EditSessionActions.h"
#include "Contracts/UiKinds.h"
#include "support/FakeCommunication.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace modtest;

namespace
{
constexpr LONG kDampingParameterId = 21;
const char16_t* const kDampingControls = u"<ListOfControls id=\"1\"><Control tag=\"21\"/></ListOfControls>";

// What a call answered: its HRESULT and, where it has one, its flag or text.
struct CallAnswer
{
    HRESULT hr = E_UNEXPECTED;
    std::string value;
};

struct ControlCall
{
    const char* name;
    HRESULT expectedHr;
    const char* expectedValue;
    std::function<CallAnswer(IDtm*)> call;
};

std::string Flag(VARIANT_BOOL flag) { return flag == VARIANT_TRUE ? "TRUE" : "FALSE"; }

std::string TextOf(BSTR text)
{
    const std::string utf8 = text == nullptr ? std::string("(null)") : testsupport::ToUtf8(std::u16string(text));
    SysFreeString(text);
    return utf8.empty() ? std::string("(empty)") : utf8;
}

// A value set as a control sets it: the HRESULT and the error text.
std::function<CallAnswer(IDtm*)> SetValue(LONG uiKind, const char16_t* value)
{
    return [=](IDtm* dtm) {
        BSTR error = nullptr;
        const HRESULT hr =
            _com_ptr_t<IParameterAccess>(dtm)->_SetParameterValue(uiKind, kDampingParameterId, Text(value), &error);
        return CallAnswer{hr, TextOf(error)};
    };
}

// An edit-session action as a control asks it: the HRESULT and the flag.
std::function<CallAnswer(IDtm*)> EditAction(LONG uiKind, LONG action, const char16_t* argument)
{
    return [=](IDtm* dtm) {
        VARIANT_BOOL result = VARIANT_TRUE;
        const HRESULT hr =
            _com_ptr_t<IParameterAccess>(dtm)->_ManageEditSession(uiKind, action, Text(argument), &result);
        return CallAnswer{hr, Flag(result)};
    };
}

// The calls the controls make on the DTM, each of which reaches the device
// model while the DTM is set up: the values and texts of a view, a value
// set, the edit session's actions (a print, an online read, the start).
std::vector<ControlCall> ControlCalls()
{
    return {
        {"_GetControlsViewData offline", E_FAIL, "(null)",
         [](IDtm* dtm) {
             BSTR text = nullptr;
             const HRESULT hr = _com_ptr_t<IParameterAccess>(dtm)->_GetControlsViewData(
                 kUiKindOffline, Text(kDampingControls), &text);
             return CallAnswer{hr, TextOf(text)};
         }},
        {"_SetParameterValue offline", E_FAIL, "(null)", SetValue(kUiKindOffline, u"3.5")},
        {"_SetParameterValue online", E_FAIL, "(null)", SetValue(kUiKindOnline, u"4.5")},
        {"_ManageEditSession print", S_OK, "FALSE", EditAction(kUiKindOffline, EditActionPrint, u"2")},
        {"_ManageEditSession read", S_OK, "FALSE", EditAction(kUiKindOnline, EditActionRead, u"21")},
        {"_ManageEditSession start", S_OK, "FALSE", EditAction(kUiKindOnline, EditActionStart, u"")},
    };
}

class TerminatedDtmTest : public ControlEndToEndTest
{
protected:
    TerminatedDtmTest() : ControlEndToEndTest(ControlE2ESetup{0, false}) {}

    // The frame's reference goes as the fixture's release makes it; the test
    // keeps its own, as a control or a channel that has not let go yet.
    IDtm* KeepPastTheRelease()
    {
        IDtm* dtm = m_dtm;
        m_frame.Run([&] { dtm->AddRef(); });
        return dtm;
    }

    void DropKept(IDtm* dtm)
    {
        EXPECT_EQ(m_frame.Run([&] { return dtm->Release(); }), 0u) << "the test held the last reference";
    }
};
} // namespace

TEST_F(TerminatedDtmTest, AControlCallingAfterTheFrameReleasedTheDtmGetsAFailureAndReachesNothingReleased)
{
    // The device read once: the device model holds values and its services
    // are bound to the DTM.
    ASSERT_EQ(OnFrame([&](VARIANT_BOOL* r) { return m_dtm->SetCommunication(m_channel->Communication(), r); }),
              VARIANT_TRUE);
    ASSERT_TRUE(UploadThroughFrame());
    IDtm* dtm = KeepPastTheRelease();
    ReleaseDtm();
    const std::size_t frameCalls = m_frame.Log().Calls().size();

    for (const ControlCall& item : ControlCalls())
    {
        const CallAnswer answer = m_frame.Run([&] { return item.call(dtm); });
        EXPECT_EQ(answer.hr, item.expectedHr) << item.name;
        EXPECT_EQ(answer.value, item.expectedValue) << item.name;
    }
    // The frame's own print request through the DTM's items reaches the
    // print, which no longer has the DTM's functions: nothing is printed.
    m_frame.Run([&] {
        VARIANT_BOOL done = VARIANT_FALSE;
        _com_ptr_t<IDTMBaseServices>(dtm)->_SetItem(Text(u"PrintRequest"), _variant_t(Text(u"2")), &done);
    });
    m_frame.Thread().Flush();
    EXPECT_EQ(m_frame.Log().Calls().size(), frameCalls) << "no print, no error reaches the frame any more";
    DropKept(dtm);
    EXPECT_EQ(m_library.CanUnloadWithin(), S_OK);
}

TEST_F(TerminatedDtmTest, TheChannelCallingTheDtmsSinkAfterItsTerminateWithoutAReleaseReachesNothingReleased)
{
    // A channel that refuses the connection (no communication reference):
    // the DTM stays with its communication set, and the channel keeps the
    // DTM's sink from the connect request.
    auto held = std::make_unique<testsupport::FakeCommunication>(m_frame.Thread());
    testsupport::FakeCommunication& channel = *held;
    channel.SetResponse("ConnectRequest", u"<FDT><ConnectResponse/></FDT>");
    ASSERT_EQ(OnFrame([&](VARIANT_BOOL* r) { return m_dtm->SetCommunication(channel.Communication(), r); }),
              VARIANT_TRUE);
    ASSERT_TRUE(UploadThroughFrame());
    ASSERT_TRUE(channel.HasSink());
    ASSERT_EQ(DtmState(m_frame, m_dtm), "CommunicationSet");
    IDtm* dtm = KeepPastTheRelease();

    // The communication released at once, without PrepareToReleaseCommunication
    // (the provider is never told), then taken out of service.
    ASSERT_EQ(OnFrame([&](VARIANT_BOOL* r) { return dtm->ReleaseCommunication(r); }), VARIANT_TRUE);
    const std::size_t released = m_frame.Log().Count("IDtmEvents::OnPreparedToRelease");
    ASSERT_EQ(OnFrame([&](VARIANT_BOOL* r) { return dtm->PrepareToRelease(r); }), VARIANT_TRUE);
    ASSERT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToRelease", released + 1, kControlPatience));
    m_dtm = nullptr;
    m_frame.Run([&] { dtm->Release(); }); // the frame's reference

    // The channel still answers and aborts: the sink hears each after the
    // relation ended, answers S_OK and tells the frame nothing.
    const std::size_t frameCalls = m_frame.Log().Calls().size();
    struct SinkEvent
    {
        const char* event;
        std::function<bool()> send;
    };
    const std::vector<SinkEvent> events = {
        {"OnAbort", [&] { return channel.SendAbort(u""); }},
        {"OnConnectResponse",
         [&] { return channel.SendResponse("ConnectRequest", u"late", u"<FDT><ConnectResponse/></FDT>"); }},
        {"OnTransactionResponse",
         [&] { return channel.SendResponse("TransactionRequest", u"late", u"<FDT><DataExchangeResponse/></FDT>"); }},
    };
    for (const SinkEvent& item : events)
    {
        const std::string name = std::string("IFdtCommunicationEvents::") + item.event;
        const std::size_t before = channel.Log().Count(name);
        ASSERT_TRUE(item.send()) << item.event;
        const auto delivered = channel.Log().WaitForCalls(name, before + 1, kControlPatience);
        ASSERT_TRUE(delivered.has_value()) << item.event;
        EXPECT_EQ(delivered->Utf8(delivered->arguments.size() - 1), "0") << item.event << ": the sink's HRESULT";
    }
    m_frame.Thread().Flush();
    EXPECT_EQ(m_frame.Log().Calls().size(), frameCalls) << "no state change reaches the frame any more";

    // The frame lets go of its channel (and with it of the DTM's sink), then
    // of the DTM: the DTM's communication thread ends and the library may go.
    held.reset();
    DropKept(dtm);
    EXPECT_EQ(m_library.CanUnloadWithin(), S_OK);
}
