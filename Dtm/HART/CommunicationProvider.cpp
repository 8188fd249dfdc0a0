/*
 * Sends connect, disconnect, transaction and abort requests to the frame and turns its later
 * events into answers for waiting callers. A request files a PendingRequest under its invoke id
 * and calls the frame with the state lock given up. The event arrives on the communication thread
 * through the registered sink, takes the record out of m_requests, updates the state and posts the
 * record to m_mailbox, where WaitForResponse looks for it. Initialize comes first; Terminate ends
 * the connection, but the thread runs until the destructor. Where both locks are needed,
 * m_stateLock is taken before m_requestLock.
 */
#include "Dtm/HART/CommunicationProvider.h"

#include "Common/Conversions.h"
#include "Dtm/HART/CommunicationEventsProxy.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/Frame/IFdtInterfaceAccess.h"
#include "Framework/CatchChain.h"
#include "Framework/GIT.h"
#include "Framework/Logger.h"
#include "Framework/NamespaceManager.h"
#include "Framework/Threading/AutoLock.h"
#include "Framework/Threading/LingeringThreads.h"
#include "Framework/Threading/MessagePump.h"
#include "Framework/Threading/StartThread.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "Platform/Messages.h"
#include "Platform/ObjBase.h"

using Threading::CAutoLock;

namespace
{
// Error code of a ConnectRequest made while a communication reference is still held.
constexpr WORD kReferenceHeld = 2402;

constexpr const WCHAR* kNullReference = u"00000000-0000-0000-0000-000000000000";

// The version document an FDT 1.2 connect response stands for.
constexpr const WCHAR* kFdt12VersionDocument =
    u"<?xml version='1.0'?>\t\t  <FDT xmlns='x-schema:FDTConnectResponseSchema.xml' "
    u"xmlns:fdtvers='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
    u"xmlns:fdtappid='x-schema:FDTApplicationIdSchema.xml'>\t\t\t\t<ParentVersion>\t\t\t\t\t"
    u"<fdtvers:FDTVersion major='0' minor='0' release='0' build='0' />\t\t\t\t</ParentVersion>\t\t  </FDT>";

// The explicit length keeps characters after an embedded null in the key; a null text gives the
// empty key.
std::u16string Key(const _bstr_t& invokeId)
{
    const WCHAR* text = invokeId;
    return text == nullptr ? std::u16string() : std::u16string(text, invokeId.length());
}

// The HRESULT appears as a signed number in error descriptions: E_FAIL, 0x80004005, reads
// -2147467259.
_bstr_t SignedDecimal(HRESULT hr)
{
    return CConversions::to_string(static_cast<int>(hr));
}

// Ends the communication thread's life without the provider: keeps the
// apartment serving the frame's release of the sink for a while.
void WaitForSinkRelease(const std::atomic<bool>& destroyed)
{
    // The release reaches this single-threaded apartment as a window message, so a plain sleep
    // would keep it from arriving; the loop pumps about every 20 ms until the flag is set or the
    // time is up.
    const ULONGLONG start = GetTickCount64();
    while (!destroyed.load() && GetTickCount64() - start < CCommunicationProvider::kSinkReleaseMilliseconds)
    {
        Threading::PumpMessages();
        Sleep(20);
    }
}
} // namespace

CCommunicationProvider::CCommunicationProvider()
{
    InitializeCriticalSection(&m_stateLock);
    InitializeCriticalSection(&m_requestLock);
    // Created unowned, so the first ObtainOwnership succeeds at once.
    m_hOwnership = CreateMutexW(nullptr, FALSE, nullptr);
    m_hThreadStarted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Manual reset: once the sink is detached the event stays signalled, however late StopThread
    // begins to wait.
    m_hSinkDetached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CCommunicationProvider::~CCommunicationProvider()
{
    // The thread is stopped first because it uses this object, its events and its locks. An
    // exception must not leave the destructor, so a failed stop is swallowed and the clean-up goes
    // on.
    try
    {
        StopThread();
    }
    catch (...)
    {
    }
    {
        Threading::CMutexLock lock(m_cacheLock);
        m_pCachedCommunication = nullptr;
    }
    DeleteAllPendingRequests();
    if (m_hThreadStarted != nullptr)
        CloseHandle(m_hThreadStarted);
    if (m_hSinkDetached != nullptr)
        CloseHandle(m_hSinkDetached);
    if (m_hOwnership != nullptr)
        CloseHandle(m_hOwnership);
    DeleteCriticalSection(&m_requestLock);
    DeleteCriticalSection(&m_stateLock);
}

// ---- Life cycle ----

void CCommunicationProvider::Initialize(IDTMStatus* status, IFdtInterfaceAccess* access)
{
    // Checks the arguments, stores the collaborators, starts the thread, opens the mailbox and
    // only then sets m_initialized, so CheckInitialized refuses requests until everything they
    // need is there. After a Terminate it can be called again; StartThread then finds the thread
    // still running.
    try
    {
        if (status == nullptr)
            throw CBaseException(KR70_POSITION(u"CCommunicationProvider::Initialize"), ErrorInvalidArgument,
                                 _bstr_t(u"poDTMStatus == NULL"));
        // Without a separate access object, the status object must implement IFdtInterfaceAccess
        // itself.
        if (access == nullptr)
            access = dynamic_cast<IFdtInterfaceAccess*>(status);
        if (access == nullptr)
            throw CBaseException(KR70_POSITION(u"CCommunicationProvider::Initialize"), ErrorInvalidArgument,
                                 _bstr_t(u""));
        {
            CAutoLock lock(&m_stateLock);
            m_pStatus = status;
            m_pAccess = access;
        }
        StartThread();
        m_mailbox.Enable(true);
        CAutoLock lock(&m_stateLock);
        m_initialized = true;
    }
    KR70_CATCH_RETHROW(u"CCommunicationProvider::Initialize")
}

void CCommunicationProvider::Terminate()
{
    {
        CAutoLock lock(&m_stateLock);
        if (!m_initialized)
            return;
        // Cleared before anything is torn down: new requests are refused and OnAbort is ignored
        // from here on. A second Terminate returns above.
        m_initialized = false;
    }
    // Needs m_pStatus to report the disconnected state, so the pointer is cleared only after this
    // call. Requests aborted here are posted while the mailbox is still enabled.
    AbortConnection();
    m_mailbox.Enable(false);
    ResetRequests();
    {
        CAutoLock lock(&m_stateLock);
        m_pStatus = nullptr;
    }
    StopOptimization();
}

bool CCommunicationProvider::IsInitialized()
{
    CAutoLock lock(&m_stateLock);
    return m_initialized;
}

bool CCommunicationProvider::IsOnline()
{
    CAutoLock lock(&m_stateLock);
    // Asks the DTM status rather than m_connectionState, so it answers for the state of the DTM as
    // a whole.
    return m_initialized && m_pStatus != nullptr && m_pStatus->GetState() == DTMState_Online;
}

int CCommunicationProvider::GetConnectionState()
{
    CAutoLock lock(&m_stateLock);
    return m_connectionState;
}

_bstr_t CCommunicationProvider::GetCommunicationReference()
{
    CAutoLock lock(&m_stateLock);
    return _bstr_t(static_cast<const WCHAR*>(m_communicationReference));
}

SchemaVersion CCommunicationProvider::GetParentFdtVersion()
{
    CAutoLock lock(&m_stateLock);
    return m_parentFdtVersion;
}

bool CCommunicationProvider::ObtainOwnership(DWORD milliseconds)
{
    // An abandoned mutex, whose owning thread ended without releasing it, also belongs to the
    // caller now and counts as success. The thread that obtained it must release it, once for each
    // successful call.
    const DWORD result = WaitForSingleObject(m_hOwnership, milliseconds);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0;
}

void CCommunicationProvider::ReleaseOwnership()
{
    ReleaseMutex(m_hOwnership);
}

// ---- Communication thread ----

void CCommunicationProvider::StartThread()
{
    // A thread that already exists is kept. Otherwise the wait below lasts until ThreadProc has
    // tried to register the sink, so the cookie is settled before the first request can need it.
    if (m_hThread != nullptr || m_threadId != 0)
        return;
    const Threading::ThreadStartResult started =
        Threading::StartThread(this, &CCommunicationProvider::ThreadProc);
    m_hThread = started.hThread;
    m_threadId = started.threadId;
    if (m_hThread == nullptr || WaitForSingleObject(m_hThreadStarted, kThreadStartMilliseconds) != WAIT_OBJECT_0)
        throw CBaseException(KR70_POSITION(u"CCommunicationProvider::StartThread"), ErrorThreadNotCreated,
                             _bstr_t(u""));
}

unsigned int CCommunicationProvider::ThreadProc()
{
    // The single-threaded apartment makes the frame's calls on the sink run on this thread, one
    // after another, delivered by the message loop below.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Shared by the sink and this thread and not a member, because both may still use it after the
    // provider is gone.
    auto destroyed = std::make_shared<std::atomic<bool>>(false);
    CComObject<CCommunicationEventsProxy>* sink = nullptr;
    DWORD cookie = 0;
    try
    {
        if (FAILED(CComObject<CCommunicationEventsProxy>::CreateInstance(&sink)) || sink == nullptr)
            throw CBaseException(KR70_POSITION(u"CCommunicationProvider::ThreadProc"), ErrorNotRegisteredInGit,
                                 _bstr_t(u""));
        // CreateInstance hands out an object with a reference count of zero; this reference keeps
        // the sink alive until the interface table holds its own.
        sink->AddRef();
        sink->Attach(this, this, destroyed);
        try
        {
            cookie = GetGIT().RegisterInterface(static_cast<IFdtCommunicationEvents*>(sink),
                                                uuidof<IFdtCommunicationEvents>());
        }
        catch (...)
        {
            // Nulling the pointer after the release tells the code after the catch that there is
            // no sink, so the final wait ends at once.
            sink->Detach();
            sink->Release();
            sink = nullptr;
            throw;
        }
        m_sinkCookie.store(cookie);
        // The table holds the only reference from here on.
        sink->Release();
    }
    KR70_CATCH_LOG(LogSource(), u"CCommunicationProvider::ThreadProc")
    if (sink == nullptr)
        destroyed->store(true); // no sink for the frame to let go of
    // Signalled also when the sink could not be made: StartThread then succeeds, the cookie stays
    // 0, and each ConnectRequest fails with ErrorNotRegisteredInGit.
    SetEvent(m_hThreadStarted);

    if (cookie != 0)
    {
        MSG message;
        // Ends when StopThread posts WM_QUIT, for which GetMessageW returns 0, or on its error
        // value -1.
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // The sink is alive while the table holds it: detach it before revoking.
        sink->Detach();
        GetGIT().RevokeInterface(cookie);
    }
    // The last use of the provider: its destructor may go on from here.
    SetEvent(m_hSinkDetached);

    // Works on the local flag alone, as the provider may already be destroyed.
    WaitForSinkRelease(*destroyed);
    CoUninitialize();
    return 0;
}

void CCommunicationProvider::StopThread()
{
    if (m_hThread == nullptr || m_threadId == 0)
        return;
    // With the cookie at 0, FetchSink hands out no further sink while the thread winds down.
    m_sinkCookie.store(0);
    PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
    // Bounded, and serving this thread's messages: a frame call that the
    // communication thread is making into this apartment still gets through.
    if (Threading::WaitWithMessagePump(1, &m_hSinkDetached, FALSE, kThreadStopMilliseconds) != WAIT_OBJECT_0)
        GetLogger()->Log(1, LogSource(), KR70_POSITION(u"CCommunicationProvider::StopThread"),
                         _bstr_t(u"The communication thread did not end in time."), _bstr_t(u""));
    // The thread still waits (bounded) for the frame's release of the sink,
    // in this library's code: the library stays in use until it has ended.
    Threading::KeepUntilEnded(m_hThread);
    // Lets a later StopThread return at once and a later StartThread create a new thread.
    m_hThread = nullptr;
    m_threadId = 0;
}

// ---- Requests to the frame ----

void CCommunicationProvider::ConnectRequest(const _bstr_t& invokeId, const _bstr_t& protocolId,
                                            const _bstr_t& request)
{
    // Sets the state and files the record under the state lock, then calls the frame without it.
    // The return only means that the frame accepted the request; the connection exists once
    // OnConnectResponse has brought a reference. A missing sink, a failed call or a refusal undoes
    // both steps and throws.
    static constexpr const WCHAR* kMethod = u"CCommunicationProvider::ConnectRequest";
    CAutoLock lock(&m_stateLock);
    CheckInitialized(kMethod);
    m_pStatus->VerifyCondition(DTMCondition_IFdtCommunication_ConnectRequest);
    if (m_communicationReference.length() != 0)
        throw CBaseException(KR70_POSITION(kMethod), kReferenceHeld, _bstr_t(u""));
    IFdtCommunicationPtr frame = FetchFrameCommunication(kMethod);
    SetGoingOnline();
    // Filed before the frame is called, because the response may arrive on the communication
    // thread before ConnectRequest returns; without a record it would be discarded.
    RegisterPendingRequest(PendingRequest::Connect, invokeId, false);
    // The event handlers take the same lock. Held across the frame call, it would block the
    // communication thread, and the call itself if the frame waits for an event to return.
    lock.Unlock();

    // A sink that could not be registered must not reach the frame as null.
    IFdtCommunicationEventsPtr sink = FetchSink();
    HRESULT hr = S_OK;
    VARIANT_BOOL accepted = VARIANT_FALSE;
    if (sink)
        hr = frame->ConnectRequest(sink.GetInterfacePtr(), invokeId, protocolId, request, &accepted);

    CAutoLock relock(&m_stateLock);
    if (sink && SUCCEEDED(hr) && accepted == VARIANT_TRUE)
        return;
    DropPendingRequest(invokeId);
    SetDisconnected();
    if (!sink)
        throw CBaseException(KR70_POSITION(kMethod), ErrorNotRegisteredInGit, _bstr_t(u"communication event sink"));
    if (FAILED(hr))
        throw CBaseException(KR70_POSITION(kMethod), ErrorComWrapperException, SignedDecimal(hr));
    throw CBaseException(KR70_POSITION(kMethod), ErrorRequestDenied, _bstr_t(u""));
}

// Follows the pattern of ConnectRequest, but needs a reference to be held. The reference is kept
// until the response succeeds, so a refused disconnect leaves the connection usable.
void CCommunicationProvider::DisconnectRequest(const _bstr_t& invokeId, const _bstr_t& request)
{
    static constexpr const WCHAR* kMethod = u"CCommunicationProvider::DisconnectRequest";
    CAutoLock lock(&m_stateLock);
    CheckInitialized(kMethod);
    m_pStatus->VerifyCondition(DTMCondition_IFdtCommunication_DisconnectRequest);
    if (m_communicationReference.length() == 0)
        throw CBaseException(KR70_POSITION(kMethod), ErrorInvalidCommunicationReference, _bstr_t(u""));
    IFdtCommunicationPtr frame = FetchFrameCommunication(kMethod);
    SetGoingOffline();
    RegisterPendingRequest(PendingRequest::Disconnect, invokeId, false);
    lock.Unlock();

    VARIANT_BOOL accepted = VARIANT_FALSE;
    const HRESULT hr = frame->DisconnectRequest(invokeId, request, &accepted);

    CAutoLock relock(&m_stateLock);
    if (SUCCEEDED(hr) && accepted == VARIANT_TRUE)
        return;
    DropPendingRequest(invokeId);
    // Goes back to online only if the disconnect is still in progress; an abort that came in
    // during the frame call has set its own state, which must stand.
    if (m_connectionState == ConnectionDisconnecting)
        SetOnline();
    if (FAILED(hr))
        throw CBaseException(KR70_POSITION(kMethod), ErrorComWrapperException, SignedDecimal(hr));
    throw CBaseException(KR70_POSITION(kMethod), ErrorRequestDenied, _bstr_t(u""));
}

// Needs an open connection and leaves the connection state alone. With `keep`, the record stays
// filed after a response, so one invoke id can receive several answers.
void CCommunicationProvider::TransactionRequest(const _bstr_t& invokeId, const _bstr_t& request, bool keep)
{
    static constexpr const WCHAR* kMethod = u"CCommunicationProvider::TransactionRequest";
    CAutoLock lock(&m_stateLock);
    CheckInitialized(kMethod);
    m_pStatus->VerifyCondition(DTMCondition_IFdtCommunication_TransactionRequest);
    if (m_communicationReference.length() == 0)
        throw CBaseException(KR70_POSITION(kMethod), ErrorInvalidCommunicationReference, _bstr_t(u""));
    IFdtCommunicationPtr frame = FetchFrameCommunication(kMethod);
    RegisterPendingRequest(PendingRequest::Transaction, invokeId, keep);
    lock.Unlock();

    VARIANT_BOOL accepted = VARIANT_FALSE;
    const HRESULT hr = frame->TransactionRequest(invokeId, request, &accepted);
    if (SUCCEEDED(hr) && accepted == VARIANT_TRUE)
        return;
    // Also removes a kept record, since a request the frame did not accept will get no answer.
    DropPendingRequest(invokeId);
    if (FAILED(hr))
        throw CBaseException(KR70_POSITION(kMethod), ErrorComWrapperException, SignedDecimal(hr));
    throw CBaseException(KR70_POSITION(kMethod), ErrorRequestDenied, _bstr_t(u""));
}

void CCommunicationProvider::Abort(const _bstr_t& abortDocument)
{
    static constexpr const WCHAR* kMethod = u"CCommunicationProvider::Abort";
    CAutoLock lock(&m_stateLock);
    CheckInitialized(kMethod);
    m_pStatus->VerifyCondition(DTMCondition_IFdtCommunication_Abort);
    IFdtCommunicationPtr frame = FetchFrameCommunication(kMethod);
    // Posts the pending requests as aborted before the frame is told, so their waiters need not
    // wait for the frame call to return.
    AbortAllPendingRequests();
    lock.Unlock();

    frame->Abort(abortDocument);

    // The frame's HRESULT is not consulted: the connection counts as closed after the call.
    CAutoLock relock(&m_stateLock);
    SetDisconnected();
}

_bstr_t CCommunicationProvider::GetSupportedProtocols()
{
    static constexpr const WCHAR* kMethod = u"CCommunicationProvider::GetSupportedProtocols";
    IFdtCommunicationPtr frame;
    {
        CAutoLock lock(&m_stateLock);
        CheckInitialized(kMethod);
        m_pStatus->VerifyCondition(DTMCondition_IFdtCommunication_GetSupportedProtocols);
        frame = FetchFrameCommunication(kMethod);
    }
    BSTR protocols = nullptr;
    const HRESULT hr = frame->GetSupportedProtocols(&protocols);
    if (FAILED(hr))
    {
        // The frame may have filled the out parameter despite the failure, and the string belongs
        // to the caller; SysFreeString accepts null.
        SysFreeString(protocols);
        throw CBaseException(KR70_POSITION(kMethod), ErrorComWrapperException, SignedDecimal(hr));
    }
    // The `false` takes over the BSTR without copying it, so `result` frees it.
    _bstr_t result(protocols, false);
    return result;
}

void CCommunicationProvider::SequenceBegin()
{
    // Sequences are not supported: even when the DTM's state permits the call, it ends in
    // ErrorNotSupported. SequenceStart and SequenceEnd work the same way.
    CAutoLock lock(&m_stateLock);
    if (m_pStatus == nullptr)
        throw CBaseException(KR70_POSITION(u"CCommunicationProvider::SequenceBegin"), ErrorClassNotInitialized,
                             _bstr_t(u""));
    m_pStatus->VerifyCondition(DTMCondition_IFdtCommunication_SequenceBegin);
    throw CBaseException(KR70_POSITION(u"CCommunicationProvider::SequenceBegin"), ErrorNotSupported, _bstr_t(u""));
}

void CCommunicationProvider::SequenceStart()
{
    CAutoLock lock(&m_stateLock);
    if (m_pStatus == nullptr)
        throw CBaseException(KR70_POSITION(u"CCommunicationProvider::SequenceStart"), ErrorClassNotInitialized,
                             _bstr_t(u""));
    m_pStatus->VerifyCondition(DTMCondition_IFdtCommunication_SequenceStart);
    throw CBaseException(KR70_POSITION(u"CCommunicationProvider::SequenceStart"), ErrorNotSupported, _bstr_t(u""));
}

void CCommunicationProvider::SequenceEnd()
{
    CAutoLock lock(&m_stateLock);
    if (m_pStatus == nullptr)
        throw CBaseException(KR70_POSITION(u"CCommunicationProvider::SequenceEnd"), ErrorClassNotInitialized,
                             _bstr_t(u""));
    m_pStatus->VerifyCondition(DTMCondition_IFdtCommunication_SequenceEnd);
    throw CBaseException(KR70_POSITION(u"CCommunicationProvider::SequenceEnd"), ErrorNotSupported, _bstr_t(u""));
}

_bstr_t CCommunicationProvider::BuildAbortDocument(const _bstr_t& communicationReference)
{
    // The reference stands in single quotes, so it is escaped; an apostrophe in it would otherwise
    // end the attribute early.
    return _bstr_t(u"<?xml version='1.0' ?><FDT>\t<Abort communicationReference='") +
           CXMLUtilities::EscapeAttributeText(communicationReference) + _bstr_t(u"' /></FDT>");
}

// Used by Terminate after m_initialized is cleared, so it makes no CheckInitialized or
// VerifyCondition call. Failures are logged and not thrown, which lets Terminate finish. Without a
// reference there is nothing to abort at the frame.
void CCommunicationProvider::AbortConnection()
{
    try
    {
        CAutoLock lock(&m_stateLock);
        if (m_communicationReference.length() == 0)
            return;
        // Built now, because SetDisconnected empties the reference.
        const _bstr_t document = BuildAbortDocument(m_communicationReference);
        AbortAllPendingRequests();
        IFdtCommunicationPtr frame = m_pAccess != nullptr ? m_pAccess->GetFdtCommunication() : nullptr;
        lock.Unlock();
        if (frame)
            frame->Abort(document);
        CAutoLock relock(&m_stateLock);
        SetDisconnected();
    }
    KR70_CATCH_LOG(LogSource(), u"CCommunicationProvider::AbortConnection")
}

// ---- Waiting ----

int CCommunicationProvider::WaitForResponse(const _bstr_t& invokeId, PendingRequest& request, DWORD milliseconds)
{
    // The caller's object serves as the search pattern, with the id given and any kind accepted. A
    // timeout forgets an ordinary request, while a kept one stays filed for later answers. An
    // empty id names no single request, so nothing is dropped for it.
    request.SetInvokeId(invokeId);
    request.SetKind(PendingRequest::Any);
    const CResponseMailbox::WaitResult result = m_mailbox.Wait(request, milliseconds);
    if (result == CResponseMailbox::WaitTimeout && invokeId.length() != 0 && !IsKeptRequest(invokeId))
    {
        // Forgotten first: an answer arriving from now on finds no request;
        // one that was queued in the meantime is removed.
        DropPendingRequest(invokeId);
        m_mailbox.RemoveMatching(invokeId);
    }
    return result;
}

void CCommunicationProvider::ResetRequests()
{
    // Nothing is posted here, unlike in AbortAllPendingRequests. The table goes first, so a
    // response arriving later finds no record that could refill the cleared mailbox.
    DeleteAllPendingRequests();
    m_mailbox.Clear();
}

// ---- Request table ----

void CCommunicationProvider::RegisterPendingRequest(PendingRequest::Kind kind, const _bstr_t& invokeId, bool keep)
{
    CAutoLock lock(&m_requestLock);
    // An id already in the table has its earlier record replaced and deleted.
    m_requests[Key(invokeId)] = std::make_unique<PendingRequest>(kind, invokeId, keep);
}

// Hands the record to the caller and removes it under one lock, so of two threads asking for the
// same id only one gets it. With `copyWhenKept`, a kept record stays in the table and the caller
// gets a copy. Null means the id is unknown or already answered.
std::unique_ptr<PendingRequest> CCommunicationProvider::TakePendingRequest(const _bstr_t& invokeId, bool copyWhenKept)
{
    CAutoLock lock(&m_requestLock);
    const auto it = m_requests.find(Key(invokeId));
    if (it == m_requests.end())
        return nullptr;
    if (copyWhenKept && it->second->IsKept())
        return std::make_unique<PendingRequest>(*it->second);
    std::unique_ptr<PendingRequest> record = std::move(it->second);
    m_requests.erase(it);
    return record;
}

bool CCommunicationProvider::IsKeptRequest(const _bstr_t& invokeId)
{
    CAutoLock lock(&m_requestLock);
    const auto it = m_requests.find(Key(invokeId));
    return it != m_requests.end() && it->second->IsKept();
}

void CCommunicationProvider::DropPendingRequest(const _bstr_t& invokeId)
{
    // The state lock is re-entrant, so callers may already hold it. It is taken before the request
    // lock, in the same order as in HandleAbort.
    CAutoLock state(&m_stateLock);
    std::unique_ptr<PendingRequest> record = TakePendingRequest(invokeId, false);
    if (!record || m_pStatus == nullptr)
        return;
    // Undoes the state change of the dropped request only while that change is still current. A
    // connect that times out in GoingOnline ends as disconnected; if the DTM has moved on, its
    // state stays. A dropped transaction changes no state.
    const DTMState current = m_pStatus->GetState();
    if (record->GetKind() == PendingRequest::Connect && current == DTMState_GoingOnline)
        SetDisconnected();
    else if (record->GetKind() == PendingRequest::Disconnect && current == DTMState_GoingOffline)
        SetOnline();
}

void CCommunicationProvider::AbortAllPendingRequests()
{
    CAutoLock lock(&m_requestLock);
    for (auto& entry : m_requests)
    {
        entry.second->MarkAborted();
        // Ownership passes to the mailbox, leaving null pointers in the map. The request lock is
        // held until clear() has removed them, so no lookup meets one.
        m_mailbox.Post(std::move(entry.second));
    }
    m_requests.clear();
}

void CCommunicationProvider::DeleteAllPendingRequests()
{
    CAutoLock lock(&m_requestLock);
    m_requests.clear();
}

// ---- IOptimizable ----

void CCommunicationProvider::StartOptimization()
{
    // The state lock covers only the reading of m_pAccess. It is given back before the frame
    // interface is fetched, and the cache lock is taken after that, so the two locks are never
    // nested here.
    IFdtInterfaceAccess* access = nullptr;
    {
        CAutoLock lock(&m_stateLock);
        access = m_pAccess;
    }
    IFdtCommunicationPtr frame = access != nullptr ? access->GetFdtCommunication() : nullptr;
    Threading::CMutexLock lock(m_cacheLock);
    m_pCachedCommunication = frame;
    m_cachedThreadId = GetCurrentThreadId();
}

void CCommunicationProvider::StopOptimization()
{
    Threading::CMutexLock lock(m_cacheLock);
    if (!m_pCachedCommunication && m_cachedThreadId == 0)
        return;
    try
    {
        // Releasing a COM pointer can call into the frame; a failure there is swallowed so that
        // the thread id is still cleared.
        m_pCachedCommunication = nullptr;
    }
    catch (...)
    {
    }
    m_cachedThreadId = 0;
}

// ---- Frame events ----

void CCommunicationProvider::OnAbort(const _bstr_t& communicationReference)
{
    // Needs the IsInitialized check because an abort carries no invoke id. The response handlers
    // are stopped by the request table instead: Terminate empties it, and without a record they
    // change no connection state.
    try
    {
        if (IsInitialized())
            HandleAbort(communicationReference);
    }
    KR70_CATCH_LOG(LogSource(), u"CCommunicationProvider::OnAbort")
}

void CCommunicationProvider::OnConnectResponse(const _bstr_t& invokeId, const _bstr_t& response)
{
    try
    {
        HandleConnectResponse(invokeId, response);
    }
    KR70_CATCH_LOG(LogSource(), u"CCommunicationProvider::OnConnectResponse")
}

void CCommunicationProvider::OnDisconnectResponse(const _bstr_t& invokeId, const _bstr_t& response)
{
    try
    {
        HandleDisconnectResponse(invokeId, response);
    }
    KR70_CATCH_LOG(LogSource(), u"CCommunicationProvider::OnDisconnectResponse")
}

void CCommunicationProvider::OnTransactionResponse(const _bstr_t& invokeId, const _bstr_t& response)
{
    try
    {
        CompleteRequest(invokeId, response);
    }
    KR70_CATCH_LOG(LogSource(), u"CCommunicationProvider::OnTransactionResponse")
}

void CCommunicationProvider::OnConnectResponse2(const _bstr_t& invokeId, const _bstr_t& versionDocument,
                                                const _bstr_t& response)
{
    try
    {
        HandleConnectResponse2(invokeId, versionDocument, response);
    }
    KR70_CATCH_LOG(LogSource(), u"CCommunicationProvider::OnConnectResponse2")
}

void CCommunicationProvider::HandleAbort(const _bstr_t& communicationReference)
{
    CAutoLock lock(&m_stateLock);
    // An abort for another connection, such as one already closed, must not end the current one.
    if (communicationReference != m_communicationReference)
        return;
    // The state changes before the records are posted, so a waiter that wakes up already finds the
    // connection aborted.
    SetAborted();
    AbortAllPendingRequests();
}

void CCommunicationProvider::HandleConnectResponse(const _bstr_t& invokeId, const _bstr_t& response)
{
    HandleConnectResponse2(invokeId, _bstr_t(kFdt12VersionDocument), response);
}

void CCommunicationProvider::HandleConnectResponse2(const _bstr_t& invokeId, const _bstr_t& versionDocument,
                                                    const _bstr_t& response)
{
    // Reads the parent's version, takes the pending connect, settles the connection state and
    // posts the record, in that order. A version that cannot be read is captured rather than
    // thrown, so the waiting caller still gets its record.
    SchemaVersion parent;
    CBaseException versionFailure;
    try
    {
        CNamespaceManager namespaces;
        namespaces.AddNamespace(u"fdtvers", u"x-schema:DTMInformationSchema.xml");
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(versionDocument, false, namespaces);
        const auto part = [&](const WCHAR* name) {
            const _bstr_t text = CXMLUtilities::GetAttributeValue(document, u"//fdtvers:FDTVersion", name, false);
            return static_cast<LONG>(CConversions::to_ulong(static_cast<const WCHAR*>(text), 10));
        };
        // For major='1' minor='2' release='1' build='0' this gives SchemaVersion(1, 2, 1, 0).
        parent = SchemaVersion(part(u"major"), part(u"minor"), part(u"release"), part(u"build"));
    }
    KR70_CATCH_CAPTURE(versionFailure, u"CCommunicationProvider::HandleConnectResponse2")

    if (!versionFailure.IsSet())
    {
        CAutoLock lock(&m_stateLock);
        m_parentFdtVersion = parent;
    }
    // Taken before the state is touched: a late response to a connect that timed out finds no
    // record and cannot set the provider online.
    std::unique_ptr<PendingRequest> record = TakePendingRequest(invokeId, false);
    if (versionFailure.IsSet())
    {
        // Left pending, the connect would wait for an answer that has already
        // come; it fails instead, with the reason in the log.
        GetLogger()->Log(1, LogSource(), versionFailure.GetPosition(),
                         _bstr_t(u"Unreadable version document of a connect response: ") +
                             versionFailure.GetMessage(),
                         versionFailure.GetDescription());
    }
    if (!record)
        return;
    {
        CAutoLock lock(&m_stateLock);
        if (versionFailure.IsSet())
        {
            SetDisconnected();
        }
        else
        {
            // True means failure. The reference is written straight into the member, under the
            // state lock, and SetDisconnected empties it again if none was found.
            if (ReadCommunicationReference(response, m_communicationReference))
                SetDisconnected();
            else
                SetOnline();
        }
    }
    // Posted last, so a caller woken by it sees the final state and reference.
    record->SetResponse(response);
    m_mailbox.Post(std::move(record));
}

// Returns true when the response holds no usable reference, either because it does not parse, has
// no such attribute, or carries kNullReference. The attribute is looked up without a prefix first,
// then with fftypes. `reference` is emptied at the start, so no old value survives a failure.
bool CCommunicationProvider::ReadCommunicationReference(const _bstr_t& response, _bstr_t& reference)
{
    reference = u"";
    try
    {
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(response, false, GetNullNamespaceManager());
        _bstr_t value = CXMLUtilities::GetNodeValue(document, u"//@communicationReference", false);
        if (value.length() == 0)
            value = CXMLUtilities::GetNodeValue(document, u"//@fftypes:communicationReference", false);
        if (value.length() != 0 && value != _bstr_t(kNullReference))
        {
            reference = value;
            return false;
        }
    }
    KR70_CATCH_LOG(LogSource(), u"CCommunicationProvider::ReadCommunicationReference")
    return true;
}

// A response that cannot be parsed counts as an error, so a disconnect is taken as done only on a
// readable answer without a communicationError value.
bool CCommunicationProvider::HasCommunicationError(const _bstr_t& response)
{
    try
    {
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(response, false, GetNullNamespaceManager());
        return CXMLUtilities::GetNodeValue(document, u"//@communicationError", false).length() != 0;
    }
    KR70_CATCH_LOG(LogSource(), u"CCommunicationProvider::HasCommunicationError")
    return true;
}

bool CCommunicationProvider::HandleDisconnectResponse(const _bstr_t& invokeId, const _bstr_t& response)
{
    std::unique_ptr<PendingRequest> record = TakePendingRequest(invokeId, false);
    if (!record)
        return false;
    // Parsed before the state lock is taken, so other threads do not wait for it.
    const bool failed = HasCommunicationError(response);
    {
        CAutoLock lock(&m_stateLock);
        if (!failed)
            SetDisconnected();
        else if (m_connectionState == ConnectionDisconnecting)
            SetOnline();
    }
    record->SetResponse(response);
    return m_mailbox.Post(std::move(record));
}

bool CCommunicationProvider::CompleteRequest(const _bstr_t& invokeId, const _bstr_t& response)
{
    // `true` leaves a kept request filed and returns a copy, so each of its responses is posted in
    // a record of its own.
    std::unique_ptr<PendingRequest> record = TakePendingRequest(invokeId, true);
    if (!record)
        return false;
    record->SetResponse(response);
    return m_mailbox.Post(std::move(record));
}

// ---- State changes (under the state lock) ----

void CCommunicationProvider::SetDtmState(LONG state, const _bstr_t& reason)
{
    // Once Terminate has cleared the status, state changes affect only this object's own fields.
    if (m_pStatus != nullptr)
        m_pStatus->SetState(static_cast<DTMState>(state), false, reason);
}

void CCommunicationProvider::SetOnline()
{
    // The DTM status is told first; should SetState throw, m_connectionState keeps its old value.
    SetDtmState(DTMState_Online, _bstr_t(u""));
    m_connectionState = ConnectionOnline;
}

void CCommunicationProvider::SetGoingOnline()
{
    SetDtmState(DTMState_GoingOnline, _bstr_t(u""));
    m_connectionState = ConnectionConnecting;
}

void CCommunicationProvider::SetGoingOffline()
{
    SetDtmState(DTMState_GoingOffline, _bstr_t(u""));
    m_connectionState = ConnectionDisconnecting;
}

void CCommunicationProvider::SetDisconnected()
{
    // Here the own fields come first: the reference is gone even if SetState throws, so a new
    // ConnectRequest is not refused because of it.
    m_communicationReference = u"";
    m_connectionState = ConnectionDisconnected;
    SetDtmState(DTMState_CommunicationSet, _bstr_t(u""));
}

void CCommunicationProvider::SetAborted()
{
    m_communicationReference = u"";
    // The DTM gets the same state as after a normal disconnect; the abort shows only in
    // m_connectionState and in the error document passed as the reason.
    m_connectionState = ConnectionAborted;
    if (m_pStatus != nullptr)
        SetDtmState(DTMState_CommunicationSet, CreateCommunicationErrorDocument(CommunicationError_abort,
                                                                                m_pStatus->GetTag(), _bstr_t(u""),
                                                                                _bstr_t(u"")));
}

void CCommunicationProvider::CheckInitialized(const WCHAR* method)
{
    // Call it under the state lock. While that lock is held, a normal return guarantees a non-null
    // m_pStatus, which the callers use straight away.
    if (!m_initialized || m_pStatus == nullptr)
        throw CBaseException(KR70_POSITION(method), ErrorClassNotInitialized, _bstr_t(u""));
}

IFdtCommunicationPtr CCommunicationProvider::FetchFrameCommunication(const WCHAR* method)
{
    // Never returns null. The smart pointer holds a reference of its own, so callers can give up
    // the state lock before using it.
    IFdtCommunicationPtr frame = m_pAccess != nullptr ? m_pAccess->GetFdtCommunication() : nullptr;
    if (!frame)
        throw CBaseException(KR70_POSITION(method), ErrorInvalidCommunicationPointer, _bstr_t(u""));
    return frame;
}

IFdtCommunicationEventsPtr CCommunicationProvider::FetchSink()
{
    const DWORD cookie = m_sinkCookie.load();
    if (cookie == 0)
        return nullptr;
    IFdtCommunicationEvents* events = nullptr;
    // The interface table returns a pointer valid in the calling thread's apartment, already
    // counted; Attach takes over that reference without adding another.
    GetGIT().GetInterface(&events, cookie);
    IFdtCommunicationEventsPtr sink;
    if (events != nullptr)
        sink.Attach(events);
    return sink;
}

_bstr_t CCommunicationProvider::LogSource()
{
    // Used while failures are being logged, so it must not throw: any problem, or a missing
    // status, gives an empty source. The re-entrant lock permits calls from code that already
    // holds it.
    try
    {
        CAutoLock lock(&m_stateLock);
        if (m_pStatus != nullptr)
            return m_pStatus->GetTag();
    }
    catch (...)
    {
    }
    return _bstr_t(u"");
}
