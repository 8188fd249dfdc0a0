// The DTM's status values as the open controls see them (one-attribute
// DTMInfo notifications, on change only) and the checks of incoming and
// outgoing frame calls against the state.
#include "FrameRelationTestSupport.h"

#include "Dtm/Frame/DTMState.h"

#include <functional>
#include <memory>
#include <vector>

using relationtest::CatchBaseException;
using relationtest::TestDtm;
using relationtest::Utf8;
using testsupport::FakeFrame;

namespace
{
// Stands for the error document in state changes that no communication error has caused.
const _bstr_t kNoReason(u"");

// A DTM with one registered control, and the DTMInfo texts that control received.
class StatusFixture : public ::testing::Test
{
protected:
    // The environment is set before the control is opened, and the control is opened before any
    // test changes a status, so changes made in a test body can reach it.
    StatusFixture() : m_dtm(m_frame)
    {
        m_dtm.Environment();
        m_control = std::make_unique<relationtest::HostedControlRef>(
            relationtest::HostedControl::Open(m_dtm, _bstr_t(u"KR70OnlineUI.UICtrl"), _bstr_t(u"invoke-1")));
    }

    CDTMBaseImpl& Impl() { return m_dtm.Impl(); }

    // Every DTMInfo text delivered so far; `marker` is sent last through the
    // UI manager's queue, so everything queued before it has arrived.
    std::vector<std::u16string> DTMInfoTexts()
    {
        // WaitFor is given the total number of markers, not one per call. On the second call it
        // waits for two; waiting for one would return at once on the old marker and miss texts
        // still in the queue.
        Impl().GetUIManager()->NotifyAll(99, _bstr_t(u"marker"));
        ++m_markers;
        EXPECT_TRUE((*m_control)->WaitFor(99, m_markers));
        // DTMInfo texts are notifications of kind 1 and the marker has kind 99, so the marker does
        // not turn up among the returned texts.
        return (*m_control)->Texts(1);
    }

    // The order of the members matters: the DTM is built on the frame, and on destruction the
    // control goes first, then the DTM, then the frame.
    FakeFrame m_frame;
    TestDtm m_dtm;
    std::unique_ptr<relationtest::HostedControlRef> m_control;
    size_t m_markers = 0;
};
} // namespace

// Each change is applied twice in a row and must add one text: the first call changes the value,
// the second finds it already set and sends nothing.
TEST_F(StatusFixture, EachStatusValueIsSentOnceWhenItChanges)
{
    struct Case
    {
        const char* name;
        std::function<void(CDTMBaseImpl&)> change;
        // Reads the value back after the change. The communicating row answers a constant true, so
        // that row rests on the text alone.
        std::function<bool(CDTMBaseImpl&)> stored;
        std::u16string text;
    };
    // The data-set state is sent as a name, 1 as validModified and 3 as allDataLoaded further
    // down, while the flags are sent as 1 or 0.
    const Case cases[] = {
        {"data-set state", [](CDTMBaseImpl& impl) { impl.Status().SetDataSetState(1); },
         [](CDTMBaseImpl& impl) { return impl.Status().GetDataSetState() == 1; }, u"<DTMInfo dataSetState='validModified' />"},
        {"communicating", [](CDTMBaseImpl& impl) { impl.Status().SetIsCommunicating(true); }, [](CDTMBaseImpl&) { return true; },
         u"<DTMInfo isCommunicating='1' />"},
        {"private dialog", [](CDTMBaseImpl& impl) { impl.Status().CanOpenPrivateDialog(true); },
         [](CDTMBaseImpl& impl) { return impl.Status().IsPrivateDialogEnabled(); }, u"<DTMInfo isPrivateDialogEnabled='1' />"},
        {"modified in device", [](CDTMBaseImpl& impl) { impl.Status().SetIsModifiedInDevice(true); },
         [](CDTMBaseImpl& impl) { return impl.Status().IsModifiedInDevice(); }, u"<DTMInfo modifiedInDevice='1' />"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Counted anew in each row, because the control keeps the texts of the earlier rows.
        const size_t before = DTMInfoTexts().size();
        m_dtm.OnFrame([&](CDTMBaseImpl& impl) {
            c.change(impl);
            c.change(impl);
            EXPECT_TRUE(c.stored(impl));
        });
        const std::vector<std::u16string> texts = DTMInfoTexts();
        ASSERT_EQ(texts.size(), before + 1);
        EXPECT_EQ(texts.back(), c.text);
    }
    // Back again: the value text follows the new value.
    m_dtm.OnFrame([](CDTMBaseImpl& impl) {
        // Two changes in one call are delivered in the order they were made, so the data-set text
        // is the last but one.
        impl.Status().SetDataSetState(3);
        impl.Status().SetIsCommunicating(false);
    });
    const std::vector<std::u16string> texts = DTMInfoTexts();
    // Guards the index below: with fewer than two texts the unsigned subtraction would wrap round
    // to a huge number.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], u"<DTMInfo dataSetState='allDataLoaded' />");
    EXPECT_EQ(texts.back(), u"<DTMInfo isCommunicating='0' />");
}

// Passing false leaves the value as it was and the frame hears nothing; passing true is a change
// and adds exactly one call.
TEST_F(StatusFixture, PrivateDialogChangeAlsoTellsTheFrameThatFunctionsChanged)
{
    const size_t before = m_frame.Log().Count("IDtmEvents::OnFunctionChanged");
    m_dtm.OnFrame([](CDTMBaseImpl& impl) { impl.Status().CanOpenPrivateDialog(false); });
    EXPECT_EQ(m_frame.Log().Count("IDtmEvents::OnFunctionChanged"), before);
    m_dtm.OnFrame([](CDTMBaseImpl& impl) { impl.Status().CanOpenPrivateDialog(true); });
    EXPECT_EQ(m_frame.Log().Count("IDtmEvents::OnFunctionChanged"), before + 1);
}

TEST_F(StatusFixture, SettingTheCurrentStateDoesNothingEvenWhereTheTableHasNoSuchStep)
{
    m_dtm.OnFrame([&](CDTMBaseImpl& impl) {
        // Inside the lambda a failing ASSERT leaves the lambda, not the test.
        ASSERT_EQ(impl.Status().GetState(), DTMState_Up);
        impl.Status().SetState(DTMState_Up, false, kNoReason);
        EXPECT_EQ(impl.Status().GetState(), DTMState_Up);

        // Setting Up again was accepted because nothing changes. A different state is looked up in
        // the transition table, which has no step from Up to Online, so 518 is thrown and the
        // description names both states.
        const CBaseException refused = CatchBaseException([&] { impl.Status().SetState(DTMState_Online, false, kNoReason); });
        EXPECT_EQ(refused.GetErrorCode(), 518);
        EXPECT_EQ(Utf8(refused.GetDescription()), "Up -> Online");
        EXPECT_NE(Utf8(refused.GetPosition()).find("CFrameStatus::SetState"), std::string::npos);
        EXPECT_EQ(impl.Status().GetState(), DTMState_Up);

        // Status events 1 and 6 are filtered out: the DTM object hears neither.
        impl.Status().SetState(DTMState_NewCreated, false, kNoReason);
        impl.Status().SetSystemGuiLabel(_bstr_t(u"Pressure PT-101"));
        EXPECT_EQ(Utf8(impl.Status().GetSystemGuiLabel()), "Pressure PT-101");
        EXPECT_EQ(m_dtm.Callback().statusEvents.load(), 0);
        // Raising the filtered event directly is no way round the filter, and numbers outside the
        // range of events answer 0 as well instead of throwing. The final count covers these calls
        // too.
        EXPECT_EQ(impl.Status().NotifyStatusEvent(1), 0);
        EXPECT_EQ(impl.Status().NotifyStatusEvent(99), 0);
        EXPECT_EQ(impl.Status().NotifyStatusEvent(-1), 0);
        EXPECT_EQ(m_dtm.Callback().statusEvents.load(), 0);
    });
}

TEST_F(StatusFixture, IncomingAndOutgoingCallsAreCheckedAgainstTheState)
{
    m_dtm.OnFrame([&](CDTMBaseImpl& impl) {
        impl.Status().SetState(DTMState_NewCreated, false, kNoReason);
        impl.Status().SetState(DTMState_NewEnabled, false, kNoReason);
        impl.Status().SetState(DTMState_Running, false, kNoReason);
        impl.Status().SetState(DTMState_Configured, false, kNoReason);

        // The same state accepts one call and refuses another: in Configured the communication may
        // be set, but a further configuration throws 525. The description gives the refused call
        // and the state, which is what a log reader needs.
        impl.Status().VerifyCondition(DTMCondition_IDtm_SetCommunication);
        const CBaseException incoming = CatchBaseException([&] { impl.Status().VerifyCondition(DTMCondition_IDtm_Config); });
        EXPECT_EQ(incoming.GetErrorCode(), 525);
        EXPECT_EQ(Utf8(incoming.GetDescription()), "IDtm::Config [State:Configured]");
        EXPECT_NE(Utf8(incoming.GetPosition()).find("CFrameStatus::VerifyCondition"), std::string::npos);

        // An FDT 1.2 frame allows every outgoing call in every state.
        impl.Status().VerifyCondition(DTMOutgoingCondition_IDtmEvents_OnUploadFinished);

        // An FDT 1.2.1 frame: the upload result only while online.
        impl.Status().SetFdtVersion(1);
        // The same call in the same state passed a moment ago; the FDT version alone makes the
        // difference.
        const CBaseException outgoing =
            CatchBaseException([&] { impl.Status().VerifyCondition(DTMOutgoingCondition_IDtmEvents_OnUploadFinished); });
        EXPECT_EQ(outgoing.GetErrorCode(), 525);
        EXPECT_EQ(Utf8(outgoing.GetDescription()), "IDtmEvents::OnUploadFinished [State:Configured]");
        EXPECT_NE(Utf8(outgoing.GetPosition()).find("CFrameStatus::VerifyCondition (outgoing)"), std::string::npos);
        // Online is reached step by step, since each SetState must be a step of the table. After
        // that the condition refused above is accepted.
        impl.Status().SetState(DTMState_CommunicationSet, false, kNoReason);
        impl.Status().SetState(DTMState_GoingOnline, false, kNoReason);
        impl.Status().SetState(DTMState_Online, false, kNoReason);
        impl.Status().VerifyCondition(DTMOutgoingCondition_IDtmEvents_OnUploadFinished);
    });
}

TEST(DTMStatusBeforeInitialize, TagsAndVersionNeedTheDtmObject)
{
    // The parts are wired by hand and Initialize is not called, so there is no DTM object behind
    // them. Each part is declared before those that refer to it, and the base object, declared
    // last, is destroyed first.
    CFrameInterfaces interfaces;
    CFrameSignals signals(interfaces);
    CFrameStatus status(signals);
    CFrameContainer container(interfaces);
    CUIManager controls;
    CPersistenceManager persistence;
    CDtmDocuments documents;
    COnlineStateObserver onlineState;
    CDTMBaseImpl impl(interfaces, status, signals, container, controls, persistence, documents, onlineState);
    // Version and tag belong to the DTM object and cannot be answered without it, hence 528. The
    // values kept by the status itself, below, have usable defaults: empty texts, data-set state 0
    // and not busy.
    EXPECT_EQ(CatchBaseException([&] { impl.Status().GetVersionInfo(); }).GetErrorCode(), 528);
    EXPECT_EQ(CatchBaseException([&] { impl.Status().GetTag(); }).GetErrorCode(), 528);
    EXPECT_FALSE(impl.Status().IsFdt121());
    // Without an extender the DTM behaves as an FDT 1.2 DTM.
    impl.Status().VerifyCondition(DTMOutgoingCondition_IFdtContainer_LockDataSet);
    EXPECT_EQ(Utf8(impl.GetXMLSchemaPath()), "");
    EXPECT_EQ(Utf8(impl.Status().GetSystemGuiLabel()), "");
    EXPECT_FALSE(static_cast<bool>(impl.Status().GetSystemTag().length()));
    EXPECT_EQ(impl.Status().GetDataSetState(), 0);
    EXPECT_FALSE(impl.Status().IsBusy());
    impl.Status().SetBusy(true);
    EXPECT_TRUE(impl.Status().IsBusy());
}

TEST(DTMStatusValues, VersionTagAndLanguageComeFromTheDtmObject)
{
    FakeFrame frame;
    TestDtm dtm(frame);
    dtm.OnFrame([](CDTMBaseImpl& impl) {
        // The language is simply stored and read back, while version and tag are fetched from the
        // DTM object behind the relation.
        impl.Status().SetLanguageId(_bstr_t(u"1033"));
        EXPECT_EQ(Utf8(impl.Status().GetVersionInfo()), "1.2.3");
        EXPECT_EQ(Utf8(impl.Status().GetTag()), "KR70-TAG");
        EXPECT_EQ(Utf8(impl.Status().GetLanguageId()), "1033");
        // A missing device type is refused with a code of its own instead of being stored as null.
        EXPECT_EQ(CatchBaseException([&] { impl.SetDeviceType(nullptr); }).GetErrorCode(), 551);
        const CBaseException refused = CatchBaseException([&] { impl.SetUserInfo(_bstr_t(u"<NotUserInformation/>")); });
        EXPECT_NE(Utf8(refused.GetPosition()).find("CDTMBaseImpl::SetUserInfo"), std::string::npos);
    });
}
