// A fake FDT frame application for tests: the frame interfaces a DTM calls
// (IFdtContainer with data-set lock, unlock, save request and schema path,
// IDtmEvents, IDtmEvents2, IFdtDialog, IFdtActiveX, IFdtTopology,
// IDtmAuditTrailEvents, IDtmScanResponseEvents, IDtmExplorerEvents), all on
// one COM object that lives on a frame thread of its own with a message loop.
//
// Every call is recorded in Log() under "Interface::Method" with its
// arguments and the id of the thread it ran on. The answers follow Log()'s
// answer settings (yes by default; no; a failing HRESULT) and the texts set
// there ("IFdtContainer::GetXMLSchemaPath" answers the schema folder given
// to the constructor unless another text is set). RemoveInterface makes the
// frame lack an interface: QueryInterface answers E_NOINTERFACE for it.
//
// How the frame is reached, as in the product:
// - on the frame thread (Run): Container() and the other raw pointers, as a
//   frame passes its container to IDtm::Environment;
// - from any other apartment: Get<I>() fetches the interface from the
//   global interface table, where the frame thread registered it, so the
//   caller receives a proxy and the call runs on the frame thread.
//
// The frame's communication channel is a separate fixture on Thread():
// HartChannelHost for the HART channel to a field device (the simulated
// transmitter or a scripted one), FakeCommunication for scripted documents.
//
// Lives on: the frame thread (the COM object); the FakeFrame itself is
// driven from the test's thread.
#pragma once

#include "support/ApartmentThread.h"
#include "support/CallLog.h"
#include "support/GitAccess.h"
#include "support/GitCookies.h"
#include "support/InterfaceTable.h"

#include "Platform/ComDef.h"
#include "Platform/Fdt.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace testsupport
{

class FakeFrameObject;

// The schema folder of the test frame (the FDT 1.2.1 variant).
std::u16string DefaultSchemaPath();
// The FDT 1.2 variant.
std::u16string Fdt12SchemaPath();

class FakeFrame
{
public:
    explicit FakeFrame(std::u16string schemaPath = DefaultSchemaPath());
    ~FakeFrame();
    FakeFrame(const FakeFrame&) = delete;
    FakeFrame& operator=(const FakeFrame&) = delete;

    ApartmentThread& Thread() { return m_thread; }
    DWORD ThreadId() const { return m_thread.ThreadId(); }
    CallLog& Log() { return *m_log; }

    // Runs `work` on the frame thread, as the frame making calls from its own
    // thread; see ApartmentThread::Run.
    template <class F>
    auto Run(F&& work)
    {
        return m_thread.Run(std::forward<F>(work));
    }

    // The frame object's interfaces, borrowed (no reference added); for use
    // on the frame thread only.
    IUnknown* Unknown() const;
    IFdtContainer* Container() const;

    // The cookie under which the frame thread registered interface `iid` in
    // the global interface table (registered on first request); 0 while the
    // frame lacks the interface.
    DWORD Cookie(REFIID iid);
    // The interface for the calling apartment (a proxy from another
    // apartment); null when the frame lacks it.
    template <class I>
    _com_ptr_t<I> Get()
    {
        return GitFetch<I>(Cookie(uuidof<I>()));
    }

    // Makes the frame lack (or have again) an interface. Removing revokes its cookie.
    void RemoveInterface(REFIID iid);
    void RestoreInterface(REFIID iid);
    bool HasInterface(REFIID iid) const;

    // The DTM that IFdtTopology::GetDtmForSystemTag hands out for a system
    // tag (a reference is kept until the frame ends; null forgets the tag).
    // An unknown tag fails with E_INVALIDARG.
    void SetDtmForSystemTag(const std::u16string& systemTag, IUnknown* dtm);

    // Called on the frame thread with the invoke id whenever a DTM asks the
    // frame to close a control (IFdtActiveX::CloseActiveXControlRequest) and
    // the frame agrees (the log's answer for that method: yes), after the
    // call is recorded and before it answers; empty: none. A refusing or
    // failing answer (CallLog::AnswerNo, AnswerFailure) leaves it uncalled.
    void SetCloseRequestHandler(std::function<void(const std::u16string& invokeId)> handler);

    // From now on the frame refuses (answers no to) every request to close
    // the control of that invoke id, whatever the log's answer; the call is
    // recorded as any other and the close-request handler is not called.
    void RefuseCloseRequestsOf(const std::u16string& invokeId);

    // Called on the frame thread with the percent of every progress report
    // (IDtmEvents::OnProgress), after the call is recorded and before it
    // answers: a frame that shows the progress in a dialog of its own may
    // serve its messages there (a nested loop). Empty: none.
    void SetProgressHandler(std::function<void(LONG percent)> handler);

    // Called on the frame thread with the name of every call the frame object
    // receives ("IDtmEvents::OnUploadFinished"), after it is recorded and
    // before it answers: the frame acts on its own while it serves a DTM's
    // call (it may post work to its thread, which then runs after the
    // messages posted before it). Empty: none.
    void SetCallHandler(std::function<void(const std::string& method)> handler);

private:
    friend class FakeFrameObject;
    struct Shared
    {
        mutable std::mutex mutex;
        RemovedInterfaces missing;
        std::map<std::u16string, IUnknown*> dtms;
        std::u16string schemaPath;
        std::function<void(const std::u16string&)> closeRequestHandler;
        std::set<std::u16string> closesRefused;
        std::function<void(LONG)> progressHandler;
        std::function<void(const std::string&)> callHandler;
    };

    ApartmentThread m_thread;
    std::shared_ptr<CallLog> m_log;
    std::shared_ptr<Shared> m_shared;
    FakeFrameObject* m_object = nullptr; // one reference, released on the frame thread
    GitCookies m_cookies;
};

} // namespace testsupport
