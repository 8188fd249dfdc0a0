// The DTM's only client of the frame's communication channel; see
// Dtm/HART/ICommunicationProvider.h for the contract.
//
// Threads: a communication thread of its own (a single-threaded apartment
// with a message loop) hosts the COM sink CCommunicationEventsProxy, which
// the frame calls back; every operation named On... runs there and hands the
// answer through the request table and the response mailbox to the thread
// that waits (the DTM worker). The thread starts with the first Initialize,
// survives Terminate (a later Initialize reuses it) and is told to end by the
// destructor, which waits (bounded) until the sink no longer reaches this
// object. The thread then keeps its apartment a bounded while for the frame's
// release of the sink; until it has ended, the library answers
// DllCanUnloadNow with S_FALSE (Framework/Threading/LingeringThreads.h).
//
// Locks, always in this order: the state lock (initialized, connection
// state, reference, parent version, status and frame-access pointers), the
// request-table lock, the mailbox lock; the DTM state machine's lock is taken
// inside them through IDTMStatus. None is held while the provider calls the
// frame. The ownership mutex is independent of them.
//
// Connection state and DTM state move together:
//   connect request sent       GoingOnline, 3        frame refuses/fails   CommunicationSet, 2
//   connect answered with ref  Online, 1             without usable ref    CommunicationSet, 2
//   disconnect request sent    GoingOffline, 4       frame refuses/fails   Online, 1
//   disconnect answered        CommunicationSet, 2   with an error         Online, 1
//   wait time-out on connect   CommunicationSet, 2   on disconnect         Online, 1
//   frame aborts held ref      CommunicationSet (with the abort error document), 0
//   Abort, Terminate           CommunicationSet, 2
//
// Failure behaviour: see the interface. The On... entries catch and log
// every failure (level 1, the DTM tag as source) and never raise.
// A connect answer whose version document cannot be read is delivered as a
// failed connect (the waiter's connect fails, the provider stays
// disconnected) rather than left pending.
#pragma once

#include "Dtm/HART/FdtCommunicationEventHandlers.h"
#include "Dtm/HART/ICommunicationProvider.h"
#include "Dtm/HART/ResponseMailbox.h"
#include "Platform/Fdt.h"
#include "Platform/Mutex.h"
#include "Platform/Threads.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class CCommunicationProvider : public _IFdtCommunicationEvents,
                               public _IFdtCommunicationEvents2,
                               public ICommunicationProvider
{
public:
    // How long StartThread waits for the communication thread.
    static constexpr DWORD kThreadStartMilliseconds = 10000;
    // How long the destructor waits for the thread to let go of the provider.
    static constexpr DWORD kThreadStopMilliseconds = 10000;
    // How long the ending thread keeps its apartment for the frame to
    // release the sink (20 ms steps).
    static constexpr DWORD kSinkReleaseMilliseconds = 5000;

    CCommunicationProvider();
    ~CCommunicationProvider() override;
    CCommunicationProvider(const CCommunicationProvider&) = delete;
    CCommunicationProvider& operator=(const CCommunicationProvider&) = delete;

    // ---- ICommunicationProvider ----
    void Initialize(IDTMStatus* status, IFdtInterfaceAccess* access) override;
    void Terminate() override;
    bool IsInitialized() override;
    bool IsOnline() override;
    int GetConnectionState() override;
    _bstr_t GetCommunicationReference() override;
    SchemaVersion GetParentFdtVersion() override;
    bool ObtainOwnership(DWORD milliseconds) override;
    void ReleaseOwnership() override;
    void ConnectRequest(const _bstr_t& invokeId, const _bstr_t& protocolId, const _bstr_t& request) override;
    void DisconnectRequest(const _bstr_t& invokeId, const _bstr_t& request) override;
    void TransactionRequest(const _bstr_t& invokeId, const _bstr_t& request, bool keep) override;
    void Abort(const _bstr_t& abortDocument) override;
    _bstr_t GetSupportedProtocols() override;
    void SequenceBegin() override;
    void SequenceStart() override;
    void SequenceEnd() override;
    int WaitForResponse(const _bstr_t& invokeId, PendingRequest& request, DWORD milliseconds) override;
    void ResetRequests() override;

    // ---- IOptimizable (the DTM worker) ----
    void StartOptimization() override;
    void StopOptimization() override;

    // ---- Frame events (communication thread) ----
    void OnAbort(const _bstr_t& communicationReference) override;
    void OnConnectResponse(const _bstr_t& invokeId, const _bstr_t& response) override;
    void OnDisconnectResponse(const _bstr_t& invokeId, const _bstr_t& response) override;
    void OnTransactionResponse(const _bstr_t& invokeId, const _bstr_t& response) override;
    void OnConnectResponse2(const _bstr_t& invokeId, const _bstr_t& versionDocument,
                            const _bstr_t& response) override;

    // ---- Request table ----
    void RegisterPendingRequest(PendingRequest::Kind kind, const _bstr_t& invokeId, bool keep);
    // The record (null when none); a kept record stays registered and a copy
    // is returned when copyWhenKept is true.
    std::unique_ptr<PendingRequest> TakePendingRequest(const _bstr_t& invokeId, bool copyWhenKept);
    bool IsKeptRequest(const _bstr_t& invokeId);
    // Forgets the request; rolls a connect (GoingOnline) or disconnect
    // (GoingOffline) in progress back.
    void DropPendingRequest(const _bstr_t& invokeId);
    // Delivers every registered request as aborted.
    void AbortAllPendingRequests();
    void DeleteAllPendingRequests();

    // The abort document for a held reference, as Terminate sends it.
    static _bstr_t BuildAbortDocument(const _bstr_t& communicationReference);

protected:
    virtual void HandleAbort(const _bstr_t& communicationReference);
    virtual void HandleConnectResponse(const _bstr_t& invokeId, const _bstr_t& response);
    virtual bool HandleDisconnectResponse(const _bstr_t& invokeId, const _bstr_t& response);
    virtual bool CompleteRequest(const _bstr_t& invokeId, const _bstr_t& response);
    virtual void HandleConnectResponse2(const _bstr_t& invokeId, const _bstr_t& versionDocument,
                                        const _bstr_t& response);
    // True when the response has a communicationError attribute, or cannot be read.
    virtual bool HasCommunicationError(const _bstr_t& response);
    // Reads the response's communication reference into `reference`; true
    // when there is no usable one (none, the null GUID, or unreadable).
    virtual bool ReadCommunicationReference(const _bstr_t& response, _bstr_t& reference);
    // The sink for the calling thread; null when the communication thread
    // could not register it.
    virtual IFdtCommunicationEventsPtr FetchSink();

private:
    unsigned int ThreadProc();
    void StartThread();
    void StopThread();
    void AbortConnection();

    // Under the state lock.
    void SetOnline() KR70_REQUIRES(m_stateLock);
    void SetGoingOnline() KR70_REQUIRES(m_stateLock);
    void SetGoingOffline() KR70_REQUIRES(m_stateLock);
    void SetDisconnected() KR70_REQUIRES(m_stateLock);
    void SetAborted() KR70_REQUIRES(m_stateLock);
    void SetDtmState(LONG state, const _bstr_t& reason);
    void CheckInitialized(const WCHAR* method) KR70_REQUIRES(m_stateLock);
    IFdtCommunicationPtr FetchFrameCommunication(const WCHAR* method);
    _bstr_t LogSource();

    CRITICAL_SECTION m_stateLock;
    CRITICAL_SECTION m_requestLock;
    bool m_initialized KR70_GUARDED_BY(m_stateLock) = false;
    HANDLE m_hThread = nullptr;
    unsigned int m_threadId = 0;
    HANDLE m_hOwnership;
    std::map<std::u16string, std::unique_ptr<PendingRequest>> m_requests KR70_GUARDED_BY(m_requestLock);
    std::atomic<DWORD> m_sinkCookie{0};
    int m_connectionState KR70_GUARDED_BY(m_stateLock) = ConnectionDisconnected;
    Threading::CMutex m_cacheLock;
    IFdtCommunicationPtr m_pCachedCommunication KR70_GUARDED_BY(m_cacheLock);
    DWORD m_cachedThreadId KR70_GUARDED_BY(m_cacheLock) = 0;
    IDTMStatus* m_pStatus = nullptr;
    IFdtInterfaceAccess* m_pAccess = nullptr;
    _bstr_t m_communicationReference KR70_GUARDED_BY(m_stateLock){u""};
    SchemaVersion m_parentFdtVersion KR70_GUARDED_BY(m_stateLock);
    CResponseMailbox m_mailbox;
    HANDLE m_hThreadStarted;
    // Set by the communication thread once its sink no longer forwards here.
    HANDLE m_hSinkDetached;
};
