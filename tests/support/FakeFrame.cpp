/*
 * Plays the frame's side of an FDT conversation: the COM object turns each frame method's
 * arguments into text, records them in the shared log, lets the call handler react and then
 * answers as the log is set. The test steers it through FakeFrame, which writes into a Shared
 * block that the object reads under its mutex. Handlers are copied out of that block and run with
 * the mutex free, since they may call back into the frame. The object is created, registered and
 * released on the frame thread. Teardown revokes the cookies first, then drops the DTM references,
 * then the object's own.
 */
#include "support/FakeFrame.h"

#include "Platform/AtlCom.h"
#include "Platform/OleAuto.h"
#include "support/SelfDeletingReferences.h"

#include <atomic>

#ifndef KR70_TEST_SCHEMA_ROOT
#error "KR70_TEST_SCHEMA_ROOT names the folder of the test frame's FDT schemas"
#endif

namespace testsupport
{

std::u16string DefaultSchemaPath()
{
    // The slash is added here, so a root of "/x" gives "/x/FDT1.2.1" and the build's value needs
    // no trailing slash.
    return ToUtf16(std::string(KR70_TEST_SCHEMA_ROOT) + "/FDT1.2.1");
}

std::u16string Fdt12SchemaPath()
{
    return ToUtf16(std::string(KR70_TEST_SCHEMA_ROOT) + "/FDT1.2");
}

// The frame's COM object. Lives on: the frame thread; its reference count
// is atomic only because a test may drop a proxy-free pointer elsewhere.
class FakeFrameObject final : public IDispatchImpl<IFdtContainer>,
                              public IDispatchImpl<IDtmEvents>,
                              public IDispatchImpl<IDtmEvents2>,
                              public IDispatchImpl<IFdtDialog>,
                              public IDispatchImpl<IFdtActiveX>,
                              public IDispatchImpl<IFdtTopology>,
                              public IDispatchImpl<IDtmAuditTrailEvents>,
                              public IDispatchImpl<IDtmScanResponseEvents>,
                              public IDispatchImpl<IDtmExplorerEvents>
{
public:
    FakeFrameObject(std::shared_ptr<CallLog> log, std::shared_ptr<FakeFrame::Shared> shared)
        : m_log(std::move(log)), m_shared(std::move(shared))
    {
    }

    // ---- IUnknown ----
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        // Each of the nine bases brings its own IUnknown, so a plain cast would be ambiguous. One
        // fixed path through IFdtContainer also keeps COM's identity rule: every query for
        // IUnknown gives the same pointer.
        IUnknown* container = static_cast<IFdtContainer*>(this);
        // The list of removed interfaces goes along with the table, so a removal takes effect at
        // the next query; pointers handed out earlier keep working.
        return QueryInterfaceTable(iid, ppv,
                                   {{uuidof<IUnknown>(), container},
                                    {uuidof<IDispatch>(), container},
                                    {uuidof<IFdtContainer>(), container},
                                    {uuidof<IDtmEvents>(), static_cast<IDtmEvents*>(this)},
                                    {uuidof<IDtmEvents2>(), static_cast<IDtmEvents2*>(this)},
                                    {uuidof<IFdtDialog>(), static_cast<IFdtDialog*>(this)},
                                    {uuidof<IFdtActiveX>(), static_cast<IFdtActiveX*>(this)},
                                    {uuidof<IFdtTopology>(), static_cast<IFdtTopology*>(this)},
                                    {uuidof<IDtmAuditTrailEvents>(), static_cast<IDtmAuditTrailEvents*>(this)},
                                    {uuidof<IDtmScanResponseEvents>(), static_cast<IDtmScanResponseEvents*>(this)},
                                    {uuidof<IDtmExplorerEvents>(), static_cast<IDtmExplorerEvents*>(this)}},
                                   &m_shared->missing);
    }
    ULONG AddRef() override { return m_refs.Add(); }
    ULONG Release() override { return m_refs.Release([this] { delete this; }); }

    // ---- IFdtContainer ----
    HRESULT SaveRequest(BSTR systemTag, VARIANT_BOOL* accepted) override
    {
        return Bool("IFdtContainer::SaveRequest", {ArgText(systemTag)}, accepted);
    }
    HRESULT LockDataSet(BSTR systemTag, VARIANT_BOOL* locked) override
    {
        return Bool("IFdtContainer::LockDataSet", {ArgText(systemTag)}, locked);
    }
    HRESULT UnlockDataSet(BSTR systemTag, VARIANT_BOOL* unlocked) override
    {
        return Bool("IFdtContainer::UnlockDataSet", {ArgText(systemTag)}, unlocked);
    }
    HRESULT GetXMLSchemaPath(BSTR* path) override
    {
        // The path is copied in a scope of its own because Text goes on to Record, which locks the
        // same non-recursive mutex to fetch the call handler.
        std::u16string schemaPath;
        {
            std::lock_guard<std::mutex> lock(m_shared->mutex);
            schemaPath = m_shared->schemaPath;
        }
        return Text("IFdtContainer::GetXMLSchemaPath", {}, path, schemaPath);
    }

    // ---- IDtmEvents ----
    HRESULT OnParameterChanged(BSTR systemTag, BSTR parameters) override
    {
        return Plain("IDtmEvents::OnParameterChanged", {ArgText(systemTag), ArgText(parameters)});
    }
    HRESULT OnErrorMessage(BSTR systemTag, BSTR message) override
    {
        return Plain("IDtmEvents::OnErrorMessage", {ArgText(systemTag), ArgText(message)});
    }
    HRESULT OnProgress(BSTR systemTag, BSTR title, LONG percent, VARIANT_BOOL show) override
    {
        // The answer is settled before the progress handler runs, so settings the handler changes
        // in the log count only for later calls. The handler also runs when the answer is a
        // failure.
        const HRESULT hr =
            Plain("IDtmEvents::OnProgress", {ArgText(systemTag), ArgText(title), ArgNumber(percent), ArgBool(show)});
        // A copy is called, not the shared member: the handler may serve messages in a nested
        // loop, and a second progress report arriving there would block on a mutex still held
        // here.
        std::function<void(LONG)> handler;
        {
            std::lock_guard<std::mutex> lock(m_shared->mutex);
            handler = m_shared->progressHandler;
        }
        if (handler)
            handler(percent);
        return hr;
    }
    HRESULT OnUploadFinished(BSTR invokeId, VARIANT_BOOL success) override
    {
        return Plain("IDtmEvents::OnUploadFinished", {ArgText(invokeId), ArgBool(success)});
    }
    HRESULT OnDownloadFinished(BSTR invokeId, VARIANT_BOOL success) override
    {
        return Plain("IDtmEvents::OnDownloadFinished", {ArgText(invokeId), ArgBool(success)});
    }
    HRESULT OnApplicationClosed(BSTR invokeId) override
    {
        return Plain("IDtmEvents::OnApplicationClosed", {ArgText(invokeId)});
    }
    HRESULT OnFunctionChanged(BSTR systemTag) override
    {
        return Plain("IDtmEvents::OnFunctionChanged", {ArgText(systemTag)});
    }
    HRESULT OnChannelFunctionChanged(BSTR systemTag, BSTR channelPath) override
    {
        return Plain("IDtmEvents::OnChannelFunctionChanged", {ArgText(systemTag), ArgText(channelPath)});
    }
    HRESULT OnPrint(BSTR systemTag, BSTR functionCall) override
    {
        return Plain("IDtmEvents::OnPrint", {ArgText(systemTag), ArgText(functionCall)});
    }
    HRESULT OnNavigation(BSTR systemTag, BSTR navigation) override
    {
        return Plain("IDtmEvents::OnNavigation", {ArgText(systemTag), ArgText(navigation)});
    }
    HRESULT OnOnlineStateChanged(BSTR systemTag, VARIANT_BOOL online) override
    {
        return Plain("IDtmEvents::OnOnlineStateChanged", {ArgText(systemTag), ArgBool(online)});
    }
    HRESULT OnPreparedToRelease(BSTR systemTag) override
    {
        return Plain("IDtmEvents::OnPreparedToRelease", {ArgText(systemTag)});
    }
    HRESULT OnPreparedToReleaseCommunication(BSTR systemTag) override
    {
        return Plain("IDtmEvents::OnPreparedToReleaseCommunication", {ArgText(systemTag)});
    }
    HRESULT OnInvokedFunctionFinished(BSTR invokeId, VARIANT_BOOL success) override
    {
        return Plain("IDtmEvents::OnInvokedFunctionFinished", {ArgText(invokeId), ArgBool(success)});
    }
    HRESULT OnScanResponse(BSTR invokeId, BSTR response) override
    {
        return Plain("IDtmEvents::OnScanResponse", {ArgText(invokeId), ArgText(response)});
    }

    // ---- IDtmEvents2 ----
    HRESULT OnStateChanged(BSTR systemTag, BSTR stateTransition) override
    {
        return Plain("IDtmEvents2::OnStateChanged", {ArgText(systemTag), ArgText(stateTransition)});
    }

    // ---- IFdtDialog ----
    HRESULT UserDialog(BSTR systemTag, BSTR userMessage, BSTR* answer) override
    {
        return Text("IFdtDialog::UserDialog", {ArgText(systemTag), ArgText(userMessage)}, answer);
    }

    // ---- IFdtActiveX ----
    HRESULT OpenActiveXControlRequest(BSTR systemTag, BSTR functionCall, VARIANT_BOOL* result) override
    {
        return Bool("IFdtActiveX::OpenActiveXControlRequest", {ArgText(systemTag), ArgText(functionCall)}, result);
    }
    HRESULT CloseActiveXControlRequest(BSTR invokeId, VARIANT_BOOL* result) override
    {
        // Recording and the log's own answer come first, so a refused request shows up in the log
        // like a granted one.
        const HRESULT hr = Bool("IFdtActiveX::CloseActiveXControlRequest", {ArgText(invokeId)}, result);
        // A frame that refuses or fails the request keeps the control open.
        if (FAILED(hr) || *result != VARIANT_TRUE)
            return hr;
        // The length comes from the BSTR itself, so embedded null characters survive. A null BSTR
        // counts as an empty id.
        const std::u16string id = invokeId != nullptr ? std::u16string(invokeId, SysStringLen(invokeId)) : std::u16string();
        std::function<void(const std::u16string&)> handler;
        {
            // One lock covers the refusal check and the copy of the handler, so both belong to the
            // same moment. The refusal overwrites the yes already stored in the result but keeps
            // the success HRESULT: saying no is an answer, not an error.
            std::lock_guard<std::mutex> lock(m_shared->mutex);
            if (m_shared->closesRefused.count(id) != 0)
            {
                *result = VARIANT_FALSE;
                return hr;
            }
            handler = m_shared->closeRequestHandler;
        }
        // The mutex is free by now, so the handler may itself call SetCloseRequestHandler or
        // RefuseCloseRequestsOf.
        if (handler)
            handler(id);
        return hr;
    }

    // ---- IFdtTopology ----
    HRESULT GetParentNodes(BSTR systemTag, BSTR* topology) override
    {
        return Text("IFdtTopology::GetParentNodes", {ArgText(systemTag)}, topology);
    }
    HRESULT GetChildNodes(BSTR systemTag, BSTR channelPath, BSTR* topology) override
    {
        return Text("IFdtTopology::GetChildNodes", {ArgText(systemTag), ArgText(channelPath)}, topology);
    }
    HRESULT CreateChild(BSTR child, BSTR channelPath, BSTR* result) override
    {
        // No topology is modelled: creating, deleting and moving children only record the call and
        // give the log's answer, and GetChildNodes does not reflect them.
        return Text("IFdtTopology::CreateChild", {ArgText(child), ArgText(channelPath)}, result);
    }
    HRESULT DeleteChild(BSTR child, BSTR channelPath, VARIANT_BOOL* result) override
    {
        return Bool("IFdtTopology::DeleteChild", {ArgText(child), ArgText(channelPath)}, result);
    }
    HRESULT GetDtmForSystemTag(BSTR systemTag, IUnknown** dtm) override
    {
        // This method answers with an interface pointer, which none of the helpers below covers,
        // so it records and reads the log's mode itself.
        static const std::string method = "IFdtTopology::GetDtmForSystemTag";
        Record(method, {ArgText(systemTag)});
        if (dtm == nullptr)
            return E_POINTER;
        *dtm = nullptr;
        // Only the failing mode matters here; with the mode set to no, the lookup goes on as with
        // yes.
        if (m_log->Mode(method) == AnswerMode::Fail)
            return m_log->Failure(method);
        const std::u16string tag = systemTag == nullptr ? std::u16string() : *ArgText(systemTag);
        // The lock stays held until AddRef is done. Otherwise SetDtmForSystemTag could replace the
        // entry on another thread and release the last reference between the lookup and the
        // AddRef. The added reference belongs to the caller.
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        const auto it = m_shared->dtms.find(tag);
        if (it == m_shared->dtms.end())
            return E_INVALIDARG;
        *dtm = it->second;
        (*dtm)->AddRef();
        return S_OK;
    }
    HRESULT GetDtmInfoList(BSTR* list) override { return Text("IFdtTopology::GetDtmInfoList", {}, list); }
    HRESULT MoveChild(BSTR child, BSTR fromPath, BSTR toPath, VARIANT_BOOL* result) override
    {
        return Bool("IFdtTopology::MoveChild", {ArgText(child), ArgText(fromPath), ArgText(toPath)}, result);
    }
    HRESULT ReleaseDtmForSystemTag(BSTR systemTag, VARIANT_BOOL* result) override
    {
        // The DTM map is left alone: the tag can still be looked up until SetDtmForSystemTag
        // forgets it or the frame ends.
        return Bool("IFdtTopology::ReleaseDtmForSystemTag", {ArgText(systemTag)}, result);
    }

    // ---- IDtmAuditTrailEvents ----
    HRESULT OnStartTransaction(BSTR systemTag, VARIANT_BOOL* accepted) override
    {
        // No open transaction is tracked, so an end without a start is answered just the same; a
        // test checks the pairing in the log.
        return Bool("IDtmAuditTrailEvents::OnStartTransaction", {ArgText(systemTag)}, accepted);
    }
    HRESULT OnAuditTrailEvent(BSTR systemTag, BSTR auditTrailEvent) override
    {
        return Plain("IDtmAuditTrailEvents::OnAuditTrailEvent", {ArgText(systemTag), ArgText(auditTrailEvent)});
    }
    HRESULT OnEndTransaction(BSTR systemTag, VARIANT_BOOL* accepted) override
    {
        return Bool("IDtmAuditTrailEvents::OnEndTransaction", {ArgText(systemTag)}, accepted);
    }

    // ---- IDtmExplorerEvents ----
    HRESULT OnExplorerEvent1(BSTR a, BSTR b) override
    {
        return Plain("IDtmExplorerEvents::OnExplorerEvent1", {ArgText(a), ArgText(b)});
    }
    HRESULT OnExplorerEvent2(BSTR a, BSTR b) override
    {
        return Plain("IDtmExplorerEvents::OnExplorerEvent2", {ArgText(a), ArgText(b)});
    }
    HRESULT OnExplorerEvent3(BSTR a, BSTR b) override
    {
        return Plain("IDtmExplorerEvents::OnExplorerEvent3", {ArgText(a), ArgText(b)});
    }
    HRESULT OnExplorerEvent4(BSTR a, BSTR b) override
    {
        return Plain("IDtmExplorerEvents::OnExplorerEvent4", {ArgText(a), ArgText(b)});
    }

    // ---- IDtmScanResponseEvents ----
    HRESULT OnScanResult(BSTR invokeId, BSTR response) override
    {
        // Recorded under its own interface name, apart from IDtmEvents::OnScanResponse, so a test
        // can tell which of the two ways a scan answer came.
        return Plain("IDtmScanResponseEvents::OnScanResult", {ArgText(invokeId), ArgText(response)});
    }

private:
    using Arguments = std::vector<std::optional<std::u16string>>;

    // Runs on the thread that serves the call, so the stored thread id shows where the call really
    // arrived. The call handler runs after the entry is in the log and before the helpers read the
    // answer, so it can still change the answer to this very call.
    void Record(const std::string& method, Arguments arguments)
    {
        m_log->Record(RecordedCall{method, std::move(arguments), GetCurrentThreadId()});
        std::function<void(const std::string&)> handler;
        {
            std::lock_guard<std::mutex> lock(m_shared->mutex);
            handler = m_shared->callHandler;
        }
        if (handler)
            handler(method);
    }
    // For methods whose only answer is the HRESULT.
    HRESULT Plain(const std::string& method, Arguments arguments)
    {
        Record(method, std::move(arguments));
        return m_log->AnswerPlain(method);
    }
    // For methods that answer yes or no through an out parameter; the log fills it along with the
    // HRESULT.
    HRESULT Bool(const std::string& method, Arguments arguments, VARIANT_BOOL* answer)
    {
        Record(method, std::move(arguments));
        return m_log->AnswerBool(method, answer);
    }
    // For methods that answer a text. The fallback is what the log is offered for a method without
    // a text of its own; only GetXMLSchemaPath passes one.
    HRESULT Text(const std::string& method, Arguments arguments, BSTR* text, const std::u16string& fallback = {})
    {
        Record(method, std::move(arguments));
        return m_log->AnswerText(method, text, fallback);
    }

    // Shared with the FakeFrame, so a DTM that still holds the frame object after the FakeFrame is
    // gone can call it without touching freed memory.
    std::shared_ptr<CallLog> m_log;
    std::shared_ptr<FakeFrame::Shared> m_shared;
    // The count starts at one, the creator's reference, which FakeFrame gives back in its
    // destructor.
    CSelfDeletingReferences m_refs;
};

} // namespace testsupport

namespace testsupport
{

// The schema path is stored without the lock because the object, and with it any other reader,
// does not exist yet. The object is then created on the frame thread, which makes that thread's
// apartment its home.
FakeFrame::FakeFrame(std::u16string schemaPath)
    : m_thread("frame"), m_log(std::make_shared<CallLog>()), m_shared(std::make_shared<Shared>())
{
    m_shared->schemaPath = std::move(schemaPath);
    m_thread.Run([this] { m_object = new FakeFrameObject(m_log, m_shared); });
}

FakeFrame::~FakeFrame()
{
    m_thread.Stop([this] {
        // The interface table holds references of its own, so the cookies go first, while the
        // object is certainly alive.
        m_cookies.RevokeAll();
        // The map is emptied under the lock but its references are dropped outside it: a DTM's
        // last Release may run code that calls the frame again and needs the mutex.
        std::map<std::u16string, IUnknown*> dtms;
        {
            std::lock_guard<std::mutex> lock(m_shared->mutex);
            dtms.swap(m_shared->dtms);
        }
        for (const auto& [tag, dtm] : dtms)
            dtm->Release();
        if (m_object != nullptr)
            static_cast<IFdtContainer*>(m_object)->Release();
        m_object = nullptr;
    });
}

IUnknown* FakeFrame::Unknown() const
{
    // The same path through IFdtContainer as in QueryInterface, so this pointer equals the one a
    // query for IUnknown returns.
    return static_cast<IFdtContainer*>(m_object);
}

IFdtContainer* FakeFrame::Container() const
{
    return static_cast<IFdtContainer*>(m_object);
}

DWORD FakeFrame::Cookie(REFIID iid)
{
    return m_cookies.Get(m_thread, Unknown(), iid);
}

void FakeFrame::RemoveInterface(REFIID iid)
{
    // The interface is marked missing before its cookie is revoked. In the other order, a
    // concurrent Cookie call could register it again in between and leave a working cookie behind.
    m_shared->missing.Remove(iid);
    m_cookies.Revoke(m_thread, iid);
}

// No cookie is made here; the next Cookie call registers the interface afresh.
void FakeFrame::RestoreInterface(REFIID iid) { m_shared->missing.Restore(iid); }

bool FakeFrame::HasInterface(REFIID iid) const { return !m_shared->missing.Contains(iid); }

void FakeFrame::SetDtmForSystemTag(const std::u16string& systemTag, IUnknown* dtm)
{
    // The new reference is taken before the old one is dropped, so setting the same DTM again is
    // harmless: a count of 1 goes to 2 and back to 1 instead of passing through 0.
    if (dtm != nullptr)
        dtm->AddRef();
    IUnknown* previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        auto it = m_shared->dtms.find(systemTag);
        if (it != m_shared->dtms.end())
        {
            previous = it->second;
            m_shared->dtms.erase(it);
        }
        if (dtm != nullptr)
            m_shared->dtms[systemTag] = dtm;
    }
    // Released after the lock for the same reason as in the destructor: the DTM may call the frame
    // while it goes away.
    if (previous != nullptr)
        previous->Release();
}

} // namespace testsupport

namespace testsupport
{
// Replaces the earlier handler. A call that has already copied the old one still runs it once
// more.
void FakeFrame::SetCloseRequestHandler(std::function<void(const std::u16string& invokeId)> handler)
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->closeRequestHandler = std::move(handler);
}

void FakeFrame::RefuseCloseRequestsOf(const std::u16string& invokeId)
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    // Ids are compared whole, and adding one twice changes nothing. There is no way to take a
    // refusal back.
    m_shared->closesRefused.insert(invokeId);
}

void FakeFrame::SetProgressHandler(std::function<void(LONG percent)> handler)
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->progressHandler = std::move(handler);
}

// This handler also sees progress reports and close requests, each time before their own handler
// runs.
void FakeFrame::SetCallHandler(std::function<void(const std::string& method)> handler)
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->callHandler = std::move(handler);
}
} // namespace testsupport
