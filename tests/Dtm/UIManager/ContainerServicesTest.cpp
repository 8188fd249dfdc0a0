// The container services end to end: the DTM's frame relation (on the fake
// frame's thread) asking the fake frame's container, ActiveX, dialog and
// topology interfaces, from the frame's thread or from a DTM worker thread
// through the frame's proxies.
#include "UIManagerTestSupport.h"

#include "Dtm/UIManager/ContainerServicesImpl.h"
#include "Dtm/Core/PersistenceManager.h"
#include "Framework/MessageDecoupler.h"
#include "support/ApartmentThread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::AnswerMode;
using testsupport::ApartmentThread;
using testsupport::CallLog;
using uimtest::DtmOnFrame;
using uimtest::Gate;

namespace
{

std::vector<std::string> FrameCallsNamed(CallLog& log, std::initializer_list<const char*> names)
{
    std::vector<std::string> calls;
    for (const testsupport::RecordedCall& call : log.Calls())
        for (const char* name : names)
            if (call.method == name)
                calls.push_back(call.method);
    return calls;
}

// The DTM object's decoupled-message handler, as the DTM object has it: takes
// the invoke id out of the heap copy, frees the copy and asks the frame at
// once through the container services.
class DecoupledClose : public IDecoupledMessages
{
public:
    explicit DecoupledClose(IContainerServices* containerServices) : m_pContainerServices(containerServices) {}
    void OnDecoupledMessage(UINT message, WPARAM wParam, LPARAM) override
    {
        if (message != WM_DECOUPLED_MESSAGE)
            return;
        auto* invokeId = reinterpret_cast<_bstr_t*>(wParam);
        const _bstr_t copy = *invokeId;
        delete invokeId;
        m_pContainerServices->CloseActiveXRequest(copy, false);
    }
    void AsynchronousReleaseDTM() override {}
    void OnDiscardedMessage(UINT message, WPARAM wParam, LPARAM) override
    {
        if (message == WM_DECOUPLED_MESSAGE)
            delete reinterpret_cast<_bstr_t*>(wParam);
    }

private:
    IContainerServices* m_pContainerServices;
};

_bstr_t ParameterDocument()
{
    return _bstr_t(uimtest::ReadFile(uimtest::SourcePath("tests/data/fdt/ParameterDocument.xml")).c_str());
}

} // namespace

TEST(ContainerServicesDataSet, PersistenceLocksAreCountedAndTheDirtyDataSetIsSavedBeforeTheUnlock)
{
    DtmOnFrame dtm;
    CallLog& frame = dtm.Frame().Log();
    // The DTM worker takes the data-set lock around its device work.
    ApartmentThread worker("DTM worker");
    CPersistenceManager persistence;
    CDTMBaseImpl& impl = dtm.Impl();
    persistence.Initialize(&impl.Status(), &impl.Signals(), &impl.Container(), nullptr, nullptr);

    worker.Run([&] {
        EXPECT_TRUE(persistence.LockDataSet());
        EXPECT_TRUE(persistence.LockDataSet());
        EXPECT_TRUE(persistence.UnlockDataSet());
    });
    // Only the first lock reached the frame; the inner unlock only counted.
    EXPECT_EQ(frame.Count("IFdtContainer::LockDataSet"), 1u);
    EXPECT_EQ(frame.Count("IFdtContainer::UnlockDataSet"), 0u);
    EXPECT_EQ(frame.Last("IFdtContainer::LockDataSet")->Text(0), u"SysTag");
    EXPECT_EQ(frame.Last("IFdtContainer::LockDataSet")->threadId, dtm.Frame().ThreadId());

    worker.Run([&] { EXPECT_TRUE(persistence.UnlockDataSet()); });
    // A new data set is unsaved: the last unlock asks the frame to save first.
    EXPECT_EQ(FrameCallsNamed(frame, {"IFdtContainer::LockDataSet", "IFdtContainer::SaveRequest",
                                      "IFdtContainer::UnlockDataSet"}),
              (std::vector<std::string>{"IFdtContainer::LockDataSet", "IFdtContainer::SaveRequest",
                                        "IFdtContainer::UnlockDataSet"}));
    EXPECT_FALSE(persistence.IsDataSetLocked());

    // A refused lock is not counted: the next lock asks the frame again.
    frame.AnswerNo("IFdtContainer::LockDataSet");
    uimtest::LogTail log;
    EXPECT_FALSE(worker.Run([&] { return persistence.LockDataSet(); }));
    EXPECT_NE(log.Text().find("Cannot lock DTM dataset"), std::string::npos);
    frame.AnswerYes("IFdtContainer::LockDataSet");
    EXPECT_TRUE(worker.Run([&] { return persistence.LockDataSet(); }));
    EXPECT_EQ(frame.Count("IFdtContainer::LockDataSet"), 3u);
    worker.Run([&] { persistence.UnlockDataSet(); });
}

TEST(ContainerServicesDataSet, LockAndUnlockAnswersAndTheirLogEntries)
{
    struct Case
    {
        AnswerMode answer;
        bool expected;
    };
    for (const Case& c : {Case{AnswerMode::Yes, true}, Case{AnswerMode::No, false}, Case{AnswerMode::Fail, false}})
    {
        SCOPED_TRACE(static_cast<int>(c.answer));
        DtmOnFrame dtm;
        CallLog& frame = dtm.Frame().Log();
        for (const char* method : {"IFdtContainer::LockDataSet", "IFdtContainer::UnlockDataSet"})
        {
            if (c.answer == AnswerMode::No)
                frame.AnswerNo(method);
            else if (c.answer == AnswerMode::Fail)
                frame.AnswerFailure(method, E_FAIL);
        }
        uimtest::LogTail log;
        EXPECT_EQ(dtm.OnFrame([&] { return dtm.Impl().Container().LockDataSet(); }), c.expected);
        EXPECT_EQ(dtm.OnFrame([&] { return dtm.Impl().Container().UnlockDataSet(); }), c.expected);
        const std::string text = log.Text();
        EXPECT_EQ(text.find("DataSet was successfully locked") != std::string::npos, c.expected);
        EXPECT_EQ(text.find("DataSet was successfully unlocked") != std::string::npos, c.expected);
        EXPECT_EQ(text.find("Cannot lock DTM dataset") != std::string::npos, !c.expected);
        EXPECT_EQ(text.find("UnlockDataSet failed!") != std::string::npos, !c.expected);
        EXPECT_EQ(text.find("Level: 1"), std::string::npos) << "a refusal is a warning, never an error";
    }

    // Once the container is gone: false and the warnings.
    DtmOnFrame dtm;
    dtm.OnFrame([&] { dtm.Impl().SetContainer(nullptr); });
    uimtest::LogTail log;
    EXPECT_FALSE(dtm.OnFrame([&] { return dtm.Impl().Container().LockDataSet(); }));
    EXPECT_FALSE(dtm.OnFrame([&] { return dtm.Impl().Container().UnlockDataSet(); }));
    EXPECT_NE(log.Text().find("Cannot lock DTM dataset"), std::string::npos);
    EXPECT_NE(log.Text().find("UnlockDataSet failed!"), std::string::npos);
    EXPECT_EQ(dtm.Frame().Log().Count("IFdtContainer::LockDataSet"), 0u);
    dtm.OnFrame([&] { dtm.Impl().SetContainer(dtm.Frame().Container()); });
}

TEST(ContainerServicesControls, OpenAndCloseFollowTheFramesAnswerAndItsInterfaces)
{
    DtmOnFrame dtm;
    CallLog& frame = dtm.Frame().Log();
    ApartmentThread closer("close request");

    EXPECT_TRUE(dtm.OnFrame([&] { return dtm.Impl().Container().OpenActiveXRequest(_bstr_t(u"<FDT/>")); }));
    EXPECT_EQ(frame.Last("IFdtActiveX::OpenActiveXControlRequest")->Text(1), u"<FDT/>");
    // From a close-request thread: through the frame's proxy, on its thread.
    EXPECT_TRUE(closer.Run([&] { return dtm.Impl().Container().CloseActiveXRequest(_bstr_t(u"invoke-1"), false); }));
    EXPECT_EQ(frame.Last("IFdtActiveX::CloseActiveXControlRequest")->Text(0), u"invoke-1");
    EXPECT_EQ(frame.Last("IFdtActiveX::CloseActiveXControlRequest")->threadId, dtm.Frame().ThreadId());

    // A refused or failed close is a warning with the HRESULT.
    frame.AnswerNo("IFdtActiveX::CloseActiveXControlRequest");
    uimtest::LogTail refused;
    EXPECT_FALSE(closer.Run([&] { return dtm.Impl().Container().CloseActiveXRequest(_bstr_t(u"invoke-2"), false); }));
    EXPECT_NE(refused.Text().find("IFdtActiveX::CloseActiveXControlRequest failed!"), std::string::npos);
    frame.AnswerFailure("IFdtActiveX::CloseActiveXControlRequest", E_FAIL);
    uimtest::LogTail failed;
    EXPECT_FALSE(closer.Run([&] { return dtm.Impl().Container().CloseActiveXRequest(_bstr_t(u"invoke-3"), false); }));
    EXPECT_NE(failed.Text().find("-2147467259"), std::string::npos);

    // A frame without IFdtActiveX: false, nobody asked, nothing logged.
    dtm.Frame().RemoveInterface(uuidof<IFdtActiveX>());
    const std::size_t asked = frame.Count("IFdtActiveX::CloseActiveXControlRequest");
    uimtest::LogTail missing;
    EXPECT_FALSE(dtm.OnFrame([&] { return dtm.Impl().Container().OpenActiveXRequest(_bstr_t(u"<FDT/>")); }));
    EXPECT_FALSE(dtm.OnFrame([&] { return dtm.Impl().Container().CloseActiveXRequest(_bstr_t(u"invoke-4"), false); }));
    EXPECT_EQ(frame.Count("IFdtActiveX::CloseActiveXControlRequest"), asked);
    EXPECT_EQ(missing.Text().find("CloseActiveXControlRequest failed!"), std::string::npos);
    dtm.Frame().RestoreInterface(uuidof<IFdtActiveX>());

    // An FDT 1.2.1 frame allows no ActiveX request before the DTM runs.
    dtm.OnFrame([&] { dtm.Impl().Status().SetFdtVersion(1); });
    uimtest::LogTail rejected;
    EXPECT_FALSE(dtm.OnFrame([&] { return dtm.Impl().Container().OpenActiveXRequest(_bstr_t(u"<FDT/>")); }));
    EXPECT_FALSE(dtm.OnFrame([&] { return dtm.Impl().Container().CloseActiveXRequest(_bstr_t(u"invoke-5"), true); }));
    EXPECT_EQ(frame.Count("IFdtActiveX::OpenActiveXControlRequest"), 1u);
    EXPECT_NE(rejected.Text().find("Operation rejected by the state machine"), std::string::npos);
}

TEST(ContainerServicesControls, DecoupledCloseIsPostedToTheFrameThreadAndItsCopyNeverLeaks)
{
    DtmOnFrame dtm;
    CDTMBaseImpl& impl = dtm.Impl();
    DecoupledClose handler(&impl.Container());
    CMessageDecoupler* decoupler = dtm.OnFrame([&] {
        auto* window = new CMessageDecoupler();
        window->Create(&handler);
        return window;
    });
    ApartmentThread requester("requester");

    // Posted from any thread: true at once; the frame is asked later, on its thread.
    EXPECT_TRUE(requester.Run([&] {
        return CContainerServicesImpl(&impl.Status(), &impl.FrameInterfaces(), decoupler).CloseActiveXRequest(_bstr_t(u"invoke-d"), true);
    }));
    const auto request = dtm.Frame().Log().WaitForCall("IFdtActiveX::CloseActiveXControlRequest");
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->Text(0), u"invoke-d");
    EXPECT_EQ(request->threadId, dtm.Frame().ThreadId());

    // A refusal by the frame shows only in the log; the post still succeeded.
    dtm.Frame().Log().AnswerNo("IFdtActiveX::CloseActiveXControlRequest");
    EXPECT_TRUE(requester.Run([&] {
        return CContainerServicesImpl(&impl.Status(), &impl.FrameInterfaces(), decoupler).CloseActiveXRequest(_bstr_t(u"invoke-e"), true);
    }));
    ASSERT_TRUE(dtm.Frame().Log().WaitForCalls("IFdtActiveX::CloseActiveXControlRequest", 2).has_value());

    // Without a window to post to (none created, or no decoupler at all) the
    // request fails and the heap copy of the invoke id is freed here (the
    // leak checker of the sanitized build watches this).
    CMessageDecoupler windowless;
    EXPECT_FALSE(requester.Run([&] {
        return CContainerServicesImpl(&impl.Status(), &impl.FrameInterfaces(), &windowless).CloseActiveXRequest(_bstr_t(u"invoke-f"), true);
    }));
    EXPECT_FALSE(requester.Run([&] {
        return CContainerServicesImpl(&impl.Status(), &impl.FrameInterfaces(), nullptr).CloseActiveXRequest(_bstr_t(u"invoke-g"), true);
    }));
    dtm.Frame().Thread().Flush();
    EXPECT_EQ(dtm.Frame().Log().Count("IFdtActiveX::CloseActiveXControlRequest"), 2u);

    dtm.OnFrame([&] { decoupler->PostClose(); }); // the window deletes itself
    dtm.Frame().Thread().Flush();
}

TEST(ContainerServicesOtherDtms, ProtocolTestGetsAndReleasesTheChildAndIgnoresLetterCase)
{
    DtmOnFrame dtm;
    CallLog& frame = dtm.Frame().Log();
    IUnknown* child = uimtest::NewChildDtm(ParameterDocument());
    dtm.Frame().SetDtmForSystemTag(u"child-1", child);
    // A child whose device type names no bus category.
    std::string bare = uimtest::ReadFile(uimtest::SourcePath("tests/data/fdt/ParameterDocument.xml"));
    const std::size_t from = bare.find("<fdt:BusCategories>");
    const std::size_t to = bare.find("</fdt:BusCategories>") + std::string("</fdt:BusCategories>").size();
    ASSERT_NE(from, std::string::npos);
    bare.erase(from, to - from);
    IUnknown* bareChild = uimtest::NewChildDtm(_bstr_t(bare.c_str()));
    dtm.Frame().SetDtmForSystemTag(u"child-2", bareChild);
    ApartmentThread worker("DTM worker");
    const LONG countBefore = CDTMBaseImpl::GetDTMLookupCount();

    struct Case
    {
        const char16_t* systemTag;
        const char16_t* protocolId;
        bool required;
        std::size_t releases; // of the frame, after the case
    };
    const Case cases[] = {
        {u"child-1", u"036d1498-387b-11d4-86e1-00e0987270b9", true, 1},
        {u"child-1", u"036D1498-387B-11D4-86E1-00E0987270BA", false, 2},
        // No required bus category (536): false, and the child is still released.
        {u"child-2", u"036D1498-387B-11D4-86E1-00E0987270B9", false, 3},
        // The frame does not know the node: nothing to release.
        {u"unknown", u"036D1498-387B-11D4-86E1-00E0987270B9", false, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(uimtest::Utf8(std::u16string(c.systemTag)));
        EXPECT_EQ(worker.Run([&] {
                      return dtm.Impl().Container().IsProtocolRequired(_bstr_t(c.systemTag), _bstr_t(c.protocolId));
                  }),
                  c.required);
        EXPECT_EQ(frame.Count("IFdtTopology::ReleaseDtmForSystemTag"), c.releases);
    }
    EXPECT_EQ(frame.Count("IFdtTopology::GetDtmForSystemTag"), 4u);
    // Only DTMs actually handed out count, so the failed lookup leaves no imbalance.
    EXPECT_EQ(CDTMBaseImpl::GetDTMLookupCount(), countBefore);

    dtm.Frame().SetDtmForSystemTag(u"child-1", nullptr);
    dtm.Frame().SetDtmForSystemTag(u"child-2", nullptr);
    child->Release();
    bareChild->Release();
}

TEST(ContainerServicesOtherDtms, LookupsAndReleasesStayBalancedAndFollowTheFrame)
{
    DtmOnFrame dtm;
    CallLog& frame = dtm.Frame().Log();
    IUnknown* child = uimtest::NewChildDtm(ParameterDocument());
    dtm.Frame().SetDtmForSystemTag(u"child", child);
    const LONG countBefore = CDTMBaseImpl::GetDTMLookupCount();

    for (int i = 0; i < 10; ++i)
    {
        IUnknownPtr got = dtm.OnFrame([&] { return dtm.Impl().Container().GetDTMForSystemTag(_bstr_t(u"child")); });
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(CDTMBaseImpl::GetDTMLookupCount(), countBefore + 1);
        got = nullptr;
        EXPECT_TRUE(dtm.OnFrame([&] { return dtm.Impl().Container().ReleaseDTMForSystemTag(_bstr_t(u"child")); }));
    }
    EXPECT_EQ(CDTMBaseImpl::GetDTMLookupCount(), countBefore);

    uimtest::LogTail log;
    EXPECT_EQ(dtm.OnFrame([&] { return dtm.Impl().Container().GetDTMForSystemTag(_bstr_t(u"nobody")); }), nullptr);
    EXPECT_NE(log.Text().find("SystemTag not found!"), std::string::npos);
    EXPECT_EQ(CDTMBaseImpl::GetDTMLookupCount(), countBefore);

    // A release that the frame does not confirm (or cannot take) is a warning.
    frame.AnswerNo("IFdtTopology::ReleaseDtmForSystemTag");
    EXPECT_FALSE(dtm.OnFrame([&] { return dtm.Impl().Container().ReleaseDTMForSystemTag(_bstr_t(u"child")); }));
    EXPECT_NE(log.Text().find("ReleaseDTMForSystemTag failed!"), std::string::npos);

    // Without IFdtTopology: null and nothing asked.
    dtm.Frame().RemoveInterface(uuidof<IFdtTopology>());
    const std::size_t asked = frame.Count("IFdtTopology::GetDtmForSystemTag");
    EXPECT_EQ(dtm.OnFrame([&] { return dtm.Impl().Container().GetDTMForSystemTag(_bstr_t(u"child")); }), nullptr);
    EXPECT_EQ(frame.Count("IFdtTopology::GetDtmForSystemTag"), asked);
    dtm.Frame().RestoreInterface(uuidof<IFdtTopology>());

    dtm.Frame().SetDtmForSystemTag(u"child", nullptr);
    child->Release();
}

TEST(ContainerServicesDialog, PassesTheMessageAndReturnsTheFramesAnswer)
{
    DtmOnFrame dtm;
    CallLog& frame = dtm.Frame().Log();
    frame.SetText("IFdtDialog::UserDialog", u"<FDT><UserMessageResult resultMessage='buttonOk'/></FDT>");
    ApartmentThread worker("DTM worker");

    const _bstr_t answer = worker.Run([&] { return dtm.Impl().Container().UserDialog(_bstr_t(u"<FDT>message</FDT>")); });
    EXPECT_EQ(uimtest::Utf8(answer), "<FDT><UserMessageResult resultMessage='buttonOk'/></FDT>");
    const auto call = frame.Last("IFdtDialog::UserDialog");
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->Text(0), u"SysTag");
    EXPECT_EQ(call->Text(1), u"<FDT>message</FDT>");

    uimtest::LogTail log;
    frame.AnswerFailure("IFdtDialog::UserDialog", E_FAIL);
    EXPECT_EQ(uimtest::Utf8(worker.Run([&] { return dtm.Impl().Container().UserDialog(_bstr_t(u"<FDT/>")); })), "");
    dtm.Frame().RemoveInterface(uuidof<IFdtDialog>());
    EXPECT_EQ(uimtest::Utf8(worker.Run([&] { return dtm.Impl().Container().UserDialog(_bstr_t(u"<FDT/>")); })), "");
    const std::string text = log.Text();
    std::size_t warnings = 0;
    for (std::size_t at = text.find("UserDialog failed!"); at != std::string::npos;
         at = text.find("UserDialog failed!", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 2u);
    dtm.Frame().RestoreInterface(uuidof<IFdtDialog>());
}
