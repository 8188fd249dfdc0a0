// The fake frame as later tests use it: calls from DTM threads come through
// the global interface table's proxies and run on the frame thread; the
// frame can say no, fail or lack an interface.
#include "support/FakeFrame.h"

#include "Platform/Apartment.h"
#include "Platform/ComDef.h"
#include "Platform/OleAuto.h"

#include <gtest/gtest.h>

#include <thread>

using namespace testsupport;

namespace
{
// The temporary lives until the end of the full expression, so its BSTR stays valid for the whole
// call it is passed to.
_bstr_t Text(const char16_t* text)
{
    return _bstr_t(text);
}

// Checks that a call from the worker runs on the frame's thread and that strings, numbers,
// booleans and a null string arrive there unchanged.
TEST(FakeFrame, CallsFromAnotherApartmentRunOnTheFrameThreadWithTheirArguments)
{
    FakeFrame frame;
    ApartmentThread worker("dtm worker");

    worker.Run([&] {
        IDtmEventsPtr events = frame.Get<IDtmEvents>();
        ASSERT_TRUE(events);
        EXPECT_EQ(S_OK, events->OnProgress(Text(u"/Project/PT-101"), Text(u"Upload"), 40, VARIANT_TRUE));
        EXPECT_EQ(S_OK, events->OnUploadFinished(Text(u"{invoke}"), VARIANT_FALSE));
        EXPECT_EQ(S_OK, events->OnPreparedToRelease(nullptr));
    });

    // No wait is needed: a call through the proxy returns only after the frame has handled it, and
    // worker.Run returns after the last call.
    const auto progress = frame.Log().Last("IDtmEvents::OnProgress");
    ASSERT_TRUE(progress);
    EXPECT_EQ(frame.ThreadId(), progress->threadId);
    EXPECT_NE(worker.ThreadId(), progress->threadId);
    EXPECT_EQ(u"/Project/PT-101", progress->Text(0));
    EXPECT_EQ(u"Upload", progress->Text(1));
    EXPECT_EQ(u"40", progress->Text(2));
    // VARIANT_TRUE is -1, not 1, and is logged as that number; VARIANT_FALSE is logged as 0.
    EXPECT_EQ(u"-1", progress->Text(3));
    const auto finished = frame.Log().Last("IDtmEvents::OnUploadFinished");
    ASSERT_TRUE(finished);
    EXPECT_EQ(u"0", finished->Text(1));
    const auto released = frame.Log().Last("IDtmEvents::OnPreparedToRelease");
    ASSERT_TRUE(released);
    EXPECT_TRUE(released->IsNull(0)) << "a null system tag stays null across the proxy";
}

// Makes one call on each of nine interfaces from the worker and then checks the thread of every
// one, because an interface without working marshalling would fail here by name.
TEST(FakeFrame, EveryCrossingFrameInterfaceReachesTheFrameThread)
{
    FakeFrame frame;
    ApartmentThread worker("dtm worker");

    worker.Run([&] {
        VARIANT_BOOL answer = VARIANT_FALSE;
        BSTR text = nullptr;
        EXPECT_EQ(S_OK, frame.Get<IFdtContainer>()->SaveRequest(Text(u"tag"), &answer));
        EXPECT_EQ(S_OK, frame.Get<IFdtContainer>()->GetXMLSchemaPath(&text));
        // A frame made without a path of its own answers the default one.
        EXPECT_EQ(DefaultSchemaPath(), std::u16string(text, SysStringLen(text)));
        // A string handed out by a call belongs to the caller, who frees it before the variable is
        // used again.
        SysFreeString(text);
        EXPECT_EQ(S_OK, frame.Get<IDtmEvents2>()->OnStateChanged(Text(u"tag"), Text(u"<transition/>")));
        EXPECT_EQ(S_OK, frame.Get<IFdtActiveX>()->CloseActiveXControlRequest(Text(u"{id}"), &answer));
        EXPECT_EQ(S_OK, frame.Get<IFdtDialog>()->UserDialog(Text(u"tag"), Text(u"<message/>"), &text));
        SysFreeString(text);
        EXPECT_EQ(S_OK, frame.Get<IFdtTopology>()->DeleteChild(Text(u"child"), Text(u"/tag/ch"), &answer));
        EXPECT_EQ(S_OK, frame.Get<IDtmAuditTrailEvents>()->OnStartTransaction(Text(u"tag"), &answer));
        EXPECT_EQ(S_OK, frame.Get<IDtmScanResponseEvents>()->OnScanResult(Text(u"{id}"), Text(u"<scan/>")));
        EXPECT_EQ(S_OK, frame.Get<IDtmExplorerEvents>()->OnExplorerEvent3(Text(u"a"), Text(u"b")));
    });

    // Mirrors the calls above one for one; a call added there needs its name here, or its thread
    // is not checked.
    const std::vector<std::string> methods{
        "IFdtContainer::SaveRequest",         "IFdtContainer::GetXMLSchemaPath",
        "IDtmEvents2::OnStateChanged",        "IFdtActiveX::CloseActiveXControlRequest",
        "IFdtDialog::UserDialog",             "IFdtTopology::DeleteChild",
        "IDtmAuditTrailEvents::OnStartTransaction", "IDtmScanResponseEvents::OnScanResult",
        "IDtmExplorerEvents::OnExplorerEvent3"};
    for (const std::string& method : methods)
    {
        const auto call = frame.Log().Last(method);
        ASSERT_TRUE(call) << method;
        EXPECT_EQ(frame.ThreadId(), call->threadId) << method;
    }
}

// A caller may hold only the container and query the rest from it. The interface obtained that way
// must lead to the frame's thread too, and not straight into the object.
TEST(FakeFrame, InterfacesQueriedFromTheContainerProxyAreProxiesToo)
{
    FakeFrame frame;
    ApartmentThread worker("ui notification");

    worker.Run([&] {
        IFdtContainerPtr container = frame.Get<IFdtContainer>();
        ASSERT_TRUE(container);
        IFdtActiveXPtr activeX(container);
        ASSERT_TRUE(activeX);
        VARIANT_BOOL answer = VARIANT_FALSE;
        EXPECT_EQ(S_OK, activeX->OpenActiveXControlRequest(Text(u"tag"), Text(u"<call/>"), &answer));
        EXPECT_EQ(VARIANT_TRUE, answer);
    });

    const auto call = frame.Log().WaitForCall("IFdtActiveX::OpenActiveXControlRequest");
    ASSERT_TRUE(call);
    EXPECT_EQ(frame.ThreadId(), call->threadId);
}

// Runs the same call under each way of answering. The cases share one frame and build on each
// other: the first finds the mode untouched, and the last shows that a failure set before it can
// be taken back.
TEST(FakeFrame, AnswersFollowTheConfiguredMode)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*configure)(CallLog&);
        HRESULT result;
        VARIANT_BOOL answer;
    };
    const Case cases[] = {
        {"default yes", [](CallLog&) {}, S_OK, VARIANT_TRUE},
        {"no", [](CallLog& log) { log.AnswerNo("IFdtContainer::LockDataSet"); }, S_OK, VARIANT_FALSE},
        {"failure", [](CallLog& log) { log.AnswerFailure("IFdtContainer::LockDataSet", E_ACCESSDENIED); },
         E_ACCESSDENIED, VARIANT_FALSE},
        {"yes again", [](CallLog& log) { log.AnswerYes("IFdtContainer::LockDataSet"); }, S_OK, VARIANT_TRUE},
    };

    FakeFrame frame;
    ApartmentThread worker("dtm worker");
    for (const Case& c : cases)
    {
        c.configure(frame.Log());
        worker.Run([&] {
            // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so whichever answer is found
            // was written by the call, also when it failed.
            VARIANT_BOOL answer = 7;
            EXPECT_EQ(c.result, frame.Get<IFdtContainer>()->LockDataSet(Text(u"tag"), &answer)) << c.name;
            EXPECT_EQ(c.answer, answer) << c.name;
        });
    }
    // One call for each of the four cases, the failed one included.
    EXPECT_EQ(4u, frame.Log().Count("IFdtContainer::LockDataSet"));
    // Other methods keep their own answers.
    frame.Run([&] {
        VARIANT_BOOL answer = VARIANT_FALSE;
        EXPECT_EQ(S_OK, frame.Container()->UnlockDataSet(Text(u"tag"), &answer));
        EXPECT_EQ(VARIANT_TRUE, answer);
    });
}

// Works on the frame's own thread, so the calls reach the object directly and what happens to the
// output pointer is the frame's doing, not a proxy's.
TEST(FakeFrame, TextAnswersAndFailuresOfTextMethods)
{
    FakeFrame frame(u"/schemas/here");
    frame.Log().SetText("IFdtDialog::UserDialog", u"<answer button='buttonOk'/>");

    frame.Run([&] {
        BSTR text = nullptr;
        ASSERT_EQ(S_OK, frame.Container()->GetXMLSchemaPath(&text));
        EXPECT_EQ(u"/schemas/here", std::u16string(text, SysStringLen(text)));
        SysFreeString(text);

        IFdtDialogPtr dialog(frame.Unknown());
        ASSERT_EQ(S_OK, dialog->UserDialog(Text(u"tag"), Text(u"<message/>"), &text));
        EXPECT_EQ(u"<answer button='buttonOk'/>", std::u16string(text, SysStringLen(text)));
        SysFreeString(text);

        frame.Log().AnswerFailure("IFdtContainer::GetXMLSchemaPath", E_FAIL);
        // The output starts as a valid string, so the null found after the failure must have been
        // written by the method.
        text = SysAllocString(u"stale");
        // The method overwrites the pointer without freeing the old string; this copy is what lets
        // the test free it.
        BSTR old = text;
        EXPECT_EQ(E_FAIL, frame.Container()->GetXMLSchemaPath(&text));
        EXPECT_EQ(nullptr, text);
        SysFreeString(old);
    });
}

// After its removal an interface must be refused on every path: a new cookie, a cookie handed out
// earlier, a direct query on the object and a query through the proxy of another interface.
TEST(FakeFrame, MissingInterfaceIsRefusedEverywhere)
{
    FakeFrame frame;
    ApartmentThread worker("dtm worker");
    // Taken while the interface is still there, to check later that removing it also ends this
    // cookie.
    const DWORD before = frame.Cookie(uuidof<IDtmEvents>());
    ASSERT_NE(0u, before);

    frame.RemoveInterface(uuidof<IDtmEvents>());
    frame.RemoveInterface(uuidof<IFdtTopology>());

    EXPECT_FALSE(frame.HasInterface(uuidof<IDtmEvents>()));
    // 0 stands for no registration.
    EXPECT_EQ(0u, frame.Cookie(uuidof<IDtmEvents>()));
    frame.Run([&] {
        // A value other than null that is never followed; it shows that a refused query sets the
        // output to null.
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(E_NOINTERFACE, frame.Unknown()->QueryInterface(uuidof<IDtmEvents>(), &p));
        EXPECT_EQ(nullptr, p);
    });
    worker.Run([&] {
        EXPECT_FALSE(frame.Get<IDtmEvents>());
        // The earlier cookie was revoked with the interface.
        EXPECT_FALSE(GitFetch<IDtmEvents>(before));
        IFdtContainerPtr container = frame.Get<IFdtContainer>();
        ASSERT_TRUE(container);
        IFdtTopology* topology = nullptr;
        // The container itself can still be reached, so the refusal concerns IFdtTopology alone.
        EXPECT_EQ(E_NOINTERFACE, container->QueryInterface(uuidof<IFdtTopology>(), reinterpret_cast<void**>(&topology)));
        EXPECT_EQ(nullptr, topology);
    });

    // Only IDtmEvents comes back, and the next Get on the worker must find it again.
    frame.RestoreInterface(uuidof<IDtmEvents>());
    worker.Run([&] { EXPECT_TRUE(frame.Get<IDtmEvents>()); });
}

TEST(FakeFrame, RunExecutesOnTheFrameThreadAndPassesResultsAndExceptions)
{
    FakeFrame frame;
    EXPECT_EQ(frame.ThreadId(), frame.Run([] { return GetCurrentThreadId(); }));
    // The exception is thrown on the frame's thread and has to arrive at the caller of Run, with
    // its type kept.
    EXPECT_THROW(frame.Run([] { throw std::runtime_error("inside the frame"); }), std::runtime_error);
    // The frame thread survives a failed piece of work.
    EXPECT_EQ(42, frame.Run([] { return 42; }));
}

TEST(FakeFrame, FrameThreadServesCallsWhileItWaitsForAnotherThread)
{
    // The frame thread waits for a worker that calls back into the frame:
    // the call gets through because the frame's wait pumps its messages.
    FakeFrame frame;
    ApartmentThread worker("dtm worker");
    const DWORD cookie = frame.Cookie(uuidof<IDtmEvents>());

    // Both Run calls wait: the frame for the worker, and the worker, inside OnFunctionChanged, for
    // the frame. If the outer wait did not serve incoming calls, neither would ever end.
    frame.Run([&] {
        worker.Run([&] {
            IDtmEventsPtr events = GitFetch<IDtmEvents>(cookie);
            ASSERT_TRUE(events);
            EXPECT_EQ(S_OK, events->OnFunctionChanged(Text(u"tag")));
        });
    });

    const auto call = frame.Log().Last("IDtmEvents::OnFunctionChanged");
    ASSERT_TRUE(call);
    EXPECT_EQ(frame.ThreadId(), call->threadId);
}

// The caller here is a plain thread in the multithreaded apartment, not an ApartmentThread, so it
// has to set up and close COM itself.
TEST(FakeFrame, CallsFromTheMultithreadedApartmentAreMarshalledToo)
{
    FakeFrame frame;
    const DWORD cookie = frame.Cookie(uuidof<IFdtContainer>());
    // Written by the other thread and read only after join, so it needs no lock.
    DWORD callerThread = 0;
    std::thread free([&] {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        callerThread = GetCurrentThreadId();
        {
            // The inner block releases the proxy before CoUninitialize, after which it must no
            // longer be used.
            IFdtContainerPtr container = GitFetch<IFdtContainer>(cookie);
            ASSERT_TRUE(container);
            VARIANT_BOOL answer = VARIANT_FALSE;
            EXPECT_EQ(S_OK, container->SaveRequest(Text(u"tag"), &answer));
        }
        CoUninitialize();
    });
    // The test's thread just blocks here; the frame has a thread of its own that serves the call
    // meanwhile.
    free.join();

    const auto call = frame.Log().Last("IFdtContainer::SaveRequest");
    ASSERT_TRUE(call);
    EXPECT_EQ(frame.ThreadId(), call->threadId);
    EXPECT_NE(callerThread, call->threadId);
}

// Registers an object under a system tag and expects the same pointer back for that tag, and an
// error for a tag that is not registered.
TEST(FakeFrame, TopologyHandsOutTheRegisteredDtms)
{
    FakeFrame frame;
    FakeFrame other; // any COM object serves as the other node's DTM
    other.Run([&] {}); // created
    frame.Run([&] {
        frame.SetDtmForSystemTag(u"/Project/Child", other.Unknown());
        IFdtTopologyPtr topology(frame.Unknown());
        IUnknown* dtm = nullptr;
        ASSERT_EQ(S_OK, topology->GetDtmForSystemTag(Text(u"/Project/Child"), &dtm));
        EXPECT_EQ(other.Unknown(), dtm);
        // The pointer came with a reference for the caller, given back here.
        dtm->Release();
        // dtm still holds the old address at this point, so the null checked next shows that the
        // failed call cleared it.
        EXPECT_EQ(E_INVALIDARG, topology->GetDtmForSystemTag(Text(u"/Project/None"), &dtm));
        EXPECT_EQ(nullptr, dtm);
    });
}
} // namespace
