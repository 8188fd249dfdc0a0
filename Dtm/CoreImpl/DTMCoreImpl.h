// CDTMCoreImpl: the transmitter-specific business object of the DTM library
// (the DTM core). It derives from the device-independent adapter CDTMBase and
// fills its Callback_ hooks: it reads the DTM's settings file, configures
// the logger, switches the text language, registers the DTM's functions,
// binds the device model and the HART slave address, registers the
// persistent objects of the data set, keeps the DTM tag and serves the
// named items. It runs every device request on one worker thread (the
// request queue, Request.h) so that the frame's and the controls' calls
// return at once, and it releases the communication from a
// shutdown thread of its own.
//
// Sources by area:
//   DTMCoreImpl.cpp                   set-up, hooks, items, device-model actions
//   DTMCoreImplParameterAccess.cpp    IParameterAccess (UI service), IMethodInteraction
//                                     answers, IDtmDocumentation
//   DTMCoreImplWorker.cpp             the queue in turns, removals, the worker's handler
//   DTMCoreImplDeviceRequests.cpp     IDtmOnlineParameter, upload, download,
//                                     identity check, print
//   DTMCoreImplEditSession.cpp        the controls' edit actions, decoded into requests
//   DTMCoreImplInteraction.cpp        user and method interaction, connection
//                                     close, communication set-up and shutdown
//   Request.h                         the requests' kinds, their order and their ends
//   EditSession.h                     the offline edits as values
//
// Collaborators above the DTM library (the device model, the communication
// provider, the HART access, the branding data and the layout writer of the
// edit-action page) come from the installed device-model factory
// (Dtm/DeviceModelFactory.h) when the core is constructed; a missing one is
// tolerated everywhere (see the factory's header).
//
// Threads (Lives on):
//   frame's thread   construction, Initialize, the hooks, the items, every
//                    COM operation below, destruction
//   DTM worker       ProcessRequest and the handlers it calls (one at a time)
//   shutdown thread  ShutdownThreadProc (one at a time; see below)
// Values written by one thread and read by another (identity state, limits,
// flags) are atomics; the DTM tag and the transfers by invoke id have small
// locks of their own, never held while calling out.
//
// Differences from the plain request model, each closing a fault:
// - Every request is decoded once at its COM entry point into a request of
//   its kind that owns its data (Request.h); it runs in its turn (transfers
//   ahead of edits, each turn in the order asked) and ends exactly once:
//   done, refused, cancelled by its own invoke id (waiting or running) or
//   dropped by a release, its end told to the frame and the controls and
//   its values given back. Nobody is told it started before the queue took it.
// - An online write owns the value the user set and the change from the
//   value before; it sends that value whatever a transfer or a reply put in
//   the online values meanwhile, and it is audited once the device took it.
// - Upload and download report their end with the invoke id of their own
//   request; a cancelled one ends for the frame as failed.
// - The offline edits are values (EditSession.h). Cancel (EditActionDiscard)
//   drops the typed values at once and is never refused.
// - The release of the communication keeps the queued offline Applies, which
//   need none: they run before the worker ends, and one asked while the
//   worker drains is carried out after it.
// - A documentation request made while one waits is refused.
// - Handler failures on the worker and step failures of the shutdown thread
//   are logged and contained; the shutdown thread always ends with the
//   prepared-to-release-communication signal, and a shutdown thread that
//   cannot start leaves that signal to the adapter.
// - Shutdown threads run one after the other, and the release of the DTM
//   object waits for the end of every shutdown thread (its handle), never for
//   a signal from inside it: the thread touches nothing of the object after
//   its procedure returned, so the object may go as soon as the wait ends.
//
// Failure behaviour: the COM operations answer as their comments say and
// never let an exception out; the hooks pass failures to the adapter's catch
// chains unless their comment says otherwise.
#pragma once

#include "Dtm/CoreImpl/EditSession.h"
#include "Dtm/CoreImpl/Request.h"
#include "Dtm/Adapter/DTMBase.h"
#include "Dtm/HART/SlaveAddressInfo.h"
#include "Dtm/Frame/IStateObserver.h"
#include "Dtm/Core/StringObject.h"
#include "Framework/Threading/WorkerQueue.h"
#include "Platform/ComDef.h"
#include "Platform/FrameworkInterfaces.h"
#include "Platform/Threads.h"
#include "Platform/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CBaseException;
class IBrandingManager;
class ICommunicationOptimizer;
class ICommunicationProvider;
class IDeviceModel;
class IParameterBufferAdministration;
class IParameters;
class IHartAccess;
class IUIService;
class IValueWrapper;

class CDTMCoreImpl : public CDTMBase, public IStateObserver
{
public:
    // The ProgID of the about control (the DTM's own controls' are
    // kOfflineControlProgId and kOnlineControlProgId).
    static constexpr const WCHAR* kAboutControlProgId = u"NexaAboutUI.UICtrl";

    // Device identity states (item "IsIdentityCheckNeeded").
    enum IdentityState : LONG
    {
        IdentityNotTested = 0,
        IdentityConfirmed = 1,
        IdentityFailed = 2,
    };

    // Members as after construction; the collaborators of the installed
    // factory are created; no thread, no file read.
    CDTMCoreImpl();
    // Waits for a running shutdown thread, stops a worker that still runs
    // (queued requests dropped), deletes the device model first.
    ~CDTMCoreImpl() override;

    CDTMCoreImpl(const CDTMCoreImpl&) = delete;
    CDTMCoreImpl& operator=(const CDTMCoreImpl&) = delete;

    // DTM folder from the module (null: the program's folder), settings,
    // branding, then the adapter's initialization (its result).
    bool Initialize(HMODULE module, IUnknownPtr selfReference) override;
    // Pre-edit actions of a view on the worker (EditActionPreEdit): runs them
    // when the expected device is connected, else tells the frame; the
    // controls always get 1601 (also when the check fails with an exception,
    // which then passes on).
    virtual void PreEditAction(LONG uiKind, const _bstr_t& listOfControls);

    // ---- IStateObserver (frame's thread or the provider's thread) ----
    void OnStateChanged(DTMState oldState, DTMState newState, const _bstr_t& reason) override;

    // ---- IDTMBaseCallback ----
    void Callback_SetLanguage(const _bstr_t& languageId) override;
    bool Callback_IsDeviceTypeSupported(CDeviceType& deviceType) override;
    void Callback_FillInformationDocument(CDTMInformationDocumentImpl& document) override;
    void Callback_GetClassID(CLSID& classId) override;
    void Callback_ConfigureLogger() override;
    void Callback_InitializeDTM(CDeviceType& deviceType) override;
    _bstr_t Callback_GetTag() override;
    bool Callback_SetCommunication() override;
    bool Callback_PrepareToReleaseCommunication(bool& asynchronous) override;
    bool Callback_PrepareToRelease() override;
    bool Callback_ExecuteFunction(LONG functionId, const _bstr_t& invokeId, _bstr_t& text, bool& handled) override;
    void Callback_FillParameterDocument(CDTMParameterDocumentImpl& document) override;
    bool Callback_SetParameters(CDTMParameterDocumentImpl& document) override;
    void Callback_OnStatusEvent(LONG eventId) override;
    void Callback_PrepareFunctionsDocument(IXMLDOMDocument2Ptr document, EOperationPhase phase) override;
    void Callback_GetItem(const _bstr_t& name, _variant_t& value) override;
    bool Callback_SetItem(const _bstr_t& name, const _variant_t& value) override;
    void Callback_OnChildParameterChanged(const _bstr_t& text) override;
    _bstr_t Callback_GetDeviceIdentificationInformation(CDeviceType& deviceType, const _bstr_t& protocolId) override;

    // ---- IDtmOnlineParameter (frame's thread) ----
    // TRUE when nothing failed; aborts the running upload or download of that invoke id.
    HRESULT CancelAction(BSTR invokeId, VARIANT_BOOL* result);
    // TRUE when the request was queued (its end is signalled to the frame).
    HRESULT DownloadRequest(BSTR invokeId, BSTR unused, VARIANT_BOOL* result);
    HRESULT UploadRequest(BSTR invokeId, BSTR unused, VARIANT_BOOL* result);

    // ---- IDtmDocumentation (frame's thread; waits for the worker, serving messages) ----
    HRESULT _GetDocumentation(BSTR functionCall, BSTR* documentation);

    // ---- IParameterAccess (frame's thread); E_FAIL after a logged failure ----
    HRESULT _GetLayoutDescription(BSTR progId, LONG uiKind, BSTR* layout);
    HRESULT _GetViewData(BSTR progId, LONG uiKind, LONG viewId, BSTR* viewData);
    HRESULT _GetControlsViewData(LONG uiKind, BSTR listOfControls, BSTR* viewData);
    HRESULT _GetParameterDescription(LONG uiKind, LONG parameterId, LONG* parameterKind, BSTR* controlData);
    HRESULT _SetParameterValue(LONG uiKind, LONG parameterId, BSTR value, BSTR* errorText);
    // Always S_OK; `priority` and `queued` are not used.
    HRESULT _QueueParameterRead(LONG uiKind, BSTR owner, ULONG parameterId, LONG priority, VARIANT_BOOL* queued);
    HRESULT _CancelQueuedReads(BSTR owner, VARIANT_BOOL anyOwner, VARIANT_BOOL* result);
    HRESULT _CancelQueuedWrites(BSTR owner, VARIANT_BOOL anyOwner, VARIANT_BOOL* result);
    HRESULT _ManageEditSession(LONG uiKind, LONG action, BSTR argument, VARIANT_BOOL* result);
    HRESULT _GetFunctionId(BSTR functionCall, LONG* uiKind);
    HRESULT _GetViewLayoutDescription(BSTR progId, LONG uiKind, LONG viewId, BSTR* layout);

    // ---- IMethodInteraction (frame's thread) ----
    // TRUE when the method request was queued behind the queued requests.
    HRESULT _StartMethod(BSTR callerProgId, BSTR method, VARIANT_BOOL* accepted);
    HRESULT _CancelMethod(BSTR method, VARIANT_BOOL* done);
    HRESULT _SetMethodResponse(BSTR response, VARIANT_BOOL* done);

    // ---- IUserInteraction (frame's thread; block until the frame answered) ----
    HRESULT _ShowMessage(LONG messageType, BSTR title, BSTR text);
    HRESULT _AskUser(LONG messageType, BSTR title, BSTR text, LONG buttons, LONG defaultButton, LONG* answer);

    // ---- Set-up (frame's thread) ----
    void ReadSettings();
    void RegisterFunctions();
    void InitializeDeviceModel(CDeviceType& deviceType);
    // Failures are logged, not passed on.
    void LinkSlaveAddressWithDeviceModel();
    // The logger's Configuration element for the settings read (the log
    // folder is created on the way). Texts are XML-escaped.
    _bstr_t BuildLoggerConfiguration();

    // ---- Device-model actions (DTM worker) ----
    static bool IsOnlineKind(LONG uiKind) { return uiKind == kUiKindNone || uiKind == kUiKindOnline; }
    void PostEditAction(LONG uiKind, ULONG parameterId);
    void ClearCommunicationOptimizer();
    void HandleMethodInteraction(const _bstr_t& methodName, const _bstr_t& callerProgId);
    void ExecuteCommunicationAction(const _bstr_t& command);

    // ---- Request worker (the kinds of requests: Request.h) ----
    // The worker's handler: runs the request and ends it; contains every failure (logged).
    void ProcessRequest(CRequest* pRequest);
    // Queues the request in its turn; a refused one is ended as refused and
    // deleted. True when queued (the caller no longer owns it).
    bool Queue(std::unique_ptr<CRequest> request);
    // As Queue, but a refused request stays the caller's, not ended.
    bool TryQueue(std::unique_ptr<CRequest>& request);
    // The object goes: the queued requests are deleted unrun and unended.
    void DiscardQueue();
    // The handlers of the requests' kinds (worker).
    RequestEnd HandleTransfer(CTransferRequest& request);
    RequestEnd HandleWrite(const CWriteRequest& request);
    void HandleRead(const CReadRequest& request);
    void HandlePrintRequest();
    // An online action of a control: nothing without communication; the
    // pre-edit or post-edit action, then the identity check, then the
    // communication command (worker).
    void RunOnlineAction(LONG uiKind, LONG action, const _bstr_t& text, ULONG parameterId);
    void RequestPrinting(LONG functionId);
    void RegisterDocumentation(LONG functionId, const _bstr_t& text);
    void LogAuditEntry(const _bstr_t& text);
    _bstr_t BuildEditActionPage();
    // The end of a transfer that did not run to its end on the worker's own
    // terms: the frame and the controls are told (cancelled or dropped).
    void EndTransfer(const CTransferRequest& request, RequestEnd end);
    // A transfer accepted (true) or ended before the worker took it up (false).
    void NoteTransfer(const _bstr_t& invokeId, bool accepted);
    // A write's values are released to the device's replies again; the
    // device's value noted goes once no write waits for it.
    void ReleaseHeldValue(ULONG parameterId);
    // A write's end: one that was not sent shows the device's value again,
    // unless a later value of the user's is shown.
    void EndWrite(const CWriteRequest& request, RequestEnd end);
    // The online value shown now, as the device's, when the user first sets
    // it (unless noted already, and the replies did not show it again since:
    // newly held with no write waiting).
    void NoteDeviceValue(ULONG parameterId, bool newlyHeld);
    void ReleaseReadMarks(ULONG parameterId);
    // The frame's documentation request ends without a text.
    void CancelPrint();
    CEditSession& EditSession() { return m_editSession; }
    // The online values, and the device's values noted for the writes,
    // become the data set's (the device holds them after a completed upload
    // or download).
    void OnlineValuesFromTheDataSet();
    bool HandleDeviceIdentityCheck(bool showConfirmation);
    void EnsureDeviceIdentity();
    void CloseConnection();
    // The shutdown thread (IDtm::PrepareToReleaseCommunication); returns 0.
    unsigned int ShutdownThreadProc();
    // One step of it; a failure is logged and the next step runs.
    void ShutdownStep(const std::function<void()>& step);

    // ---- State, for the items and for tests ----
    LONG GetDeviceIdentityState() const { return m_deviceIdentityState.load(); }
    ULONG GetMaxNumberOfWorkerQueueItems() const { return m_maxNumberOfWorkerQueueItems.load(); }
    ULONG GetCyclicInterval() const { return m_cyclicInterval.load(); }
    bool IsShuttingDown() const { return m_shuttingDown.load(); }
    bool IsWorkerRunning() const { return m_workerQueue.IsRunning(); }
    int GetQueuedRequestCount() { return m_workerQueue.GetCount(); }
    IDeviceModel* GetDeviceModel() const { return m_pDeviceModel.get(); }
    const _bstr_t& GetDTMFolder() const { return m_dtmFolder; }

private:
    void StartWorker();
    // _ManageEditSession's decoding: the request of an action, or null when
    // the action is carried out at once; `accepted` holds the answer.
    std::unique_ptr<CRequest> DecodeEditAction(LONG uiKind, LONG action, const _bstr_t& text, bool& accepted);
    std::unique_ptr<CRequest> DecodeOnlineAction(LONG uiKind, LONG action, const _bstr_t& text);
    std::unique_ptr<CRequest> DecodeOfflineAction(LONG action, const _bstr_t& text);
    // The pre-edit or post-edit action, when the view or parameter has one.
    std::unique_ptr<CRequest> DecodeEditActionPage(LONG uiKind, LONG action, const _bstr_t& text, bool& accepted);
    bool ViewAsksForPreEditActions(LONG uiKind, const _bstr_t& listOfControls);
    bool ParameterHasPostEditAction(LONG uiKind, ULONG parameterId);
    // A write with the value the user set.
    std::unique_ptr<CRequest> DecodeWrite(LONG uiKind, const _bstr_t& text);
    // A read, or null when its values are on their way already.
    std::unique_ptr<CRequest> DecodeRead(LONG uiKind, ULONG parameterId, const _bstr_t& owner);
    // The online memory's value of the parameter, or null.
    IValueWrapper* OnlineValue(ULONG parameterId);
    // The audit event of a write from the device's value to the value
    // written; empty when it changes nothing (under the values' lock).
    _bstr_t WriteChange(ULONG parameterId, const std::vector<BYTE>& before, const std::vector<BYTE>& written);
    void CancelConsistencyUpload();
    // An offline Apply: the edit session takes the typed values into the
    // request and it is queued (kept for after the drain while the release
    // drains the worker). False when it cannot be carried out: the values stay.
    bool QueueApply();
    // Offline Applies refused while the release drained the worker: queued
    // on a worker started anew once it has ended (shutdown thread).
    void QueueAppliesAskedDuringTheDrain();
    // Marks the data set changed after a commit (worker).
    void DataSetCommitted();
    // Removes the queued requests the predicate picks and ends them; the
    // number removed.
    int Remove(const std::function<bool(const CRequest&)>& picks, RequestEnd end);
    // A release: every queued request but the offline Applies ends as dropped.
    void DropForTheRelease();
    // The common body of _CancelQueuedReads and _CancelQueuedWrites.
    HRESULT CancelQueued(bool reads, BSTR owner, VARIANT_BOOL anyOwner, VARIANT_BOOL* result);
    // A transfer the frame asked for: decoded, checked and queued.
    HRESULT RequestTransfer(CTransferRequest::Kind kind, BSTR invokeId, VARIANT_BOOL* result);
    // Whether the worker may take the transfer up (not cancelled meanwhile);
    // the service gets its invoke id.
    bool TakeUpTransfer(CTransferRequest& request);
    // Locks the data set and runs the transfer's service; `failed` when it threw.
    bool PerformTransfer(CTransferRequest& request, bool& locked, bool& cancelled, bool& failed);
    // The errors and the end signal of a transfer that ran (not cancelled).
    void ReportTransfer(const CTransferRequest& request, bool locked, bool succeeded);

    // Services of the device model, or null.
    IUIService* RequireUIService();
    ICommunicationOptimizer* GetCommunicationOptimizer();
    // "//@func:functionId" of a function-call document (func bound to its namespace).
    static LONG ReadFunctionId(const _bstr_t& functionCall);
    // The logger's level-1 entry for a captured failure of one of the core's
    // operations: the operation's position as source.
    static void LogCaptured(const _bstr_t& position, const CBaseException& failure);
    void SetTag(const _bstr_t& tag);
    // The tag object's text (empty before the device type is known).
    _bstr_t TagText();

    // Shutdown threads (frame's thread): waits, serving the thread's
    // messages, until every started shutdown thread has ended; closes the
    // handles of those that have ended.
    void WaitForShutdownThreads();
    void ForgetEndedShutdownThreads();

    CStringObject m_tagObject;
    std::unique_ptr<ICommunicationProvider> m_pCommunicationProvider;
    Threading::CWorkerQueue<CDTMCoreImpl, CRequest> m_workerQueue;
    // Held while a request is queued and told that it started, and by the
    // worker before it runs one and by a removal from the queue: nothing
    // ends before its start was told.
    std::mutex m_acceptLock;
    // The transfers by invoke id, for a cancel by invoke id: the one the
    // worker runs, those accepted and not yet taken up, and those of them
    // cancelled while the worker took them up.
    std::mutex m_transferLock;
    _bstr_t m_runningTransfer{u""};
    bool m_runningUpload = false;
    std::multiset<std::u16string> m_waitingTransfers;
    std::multiset<std::u16string> m_cancelledTransfers;
    // The device's value, as last known, of each online value the user set,
    // while it or a write of it waits: noted when the user first sets it,
    // the data set's after a completed transfer, the written one once the
    // device accepted a write, the one read after a refused write. A write's
    // audit event is from it; `writes` counts the writes that wait.
    struct DeviceValue
    {
        std::vector<BYTE> bytes;
        int writes = 0;
    };
    std::mutex m_heldLock;
    std::map<ULONG, DeviceValue> m_deviceValues;
    std::atomic<ULONG> m_maxNumberOfWorkerQueueItems{20};
    std::unique_ptr<IDeviceModel> m_pDeviceModel;
    std::atomic<LONG> m_deviceIdentityState{IdentityNotTested};
    _bstr_t m_dtmFolder;
    _bstr_t m_logFileName;
    _bstr_t m_logLevel;
    _bstr_t m_truncate;
    std::unique_ptr<IBrandingManager> m_pBrandingManager;
    _bstr_t m_deviceTypeName{u""};
    // The functions, persistent objects and observers are registered and the
    // device model initialized (frame's thread).
    bool m_setUp = false;
    std::atomic<ULONG> m_cyclicInterval{10000};
    std::atomic<bool> m_shuttingDown{false};
    CSlaveAddressInfo m_slaveAddress;
    std::unique_ptr<IHartAccess> m_pHartAccess;
    HANDLE m_hPrintDone = nullptr;
    _bstr_t m_printRequestDocument{u""};
    _bstr_t m_printResult{u""};

    // Guards the DTM tag against the readers on other threads (log sources).
    std::mutex m_tagLock;
    // A documentation request waits for the worker (frame's thread only).
    bool m_printPending = false;
    // Set when the print request that a documentation request waits for was
    // removed from the queue unrun.
    std::atomic<bool> m_printCancelled{false};
    // The offline control's edits as values (see EditSession.h).
    CEditSession m_editSession;
    // The Applies kept during a drain (the edit session's drain).
    std::vector<std::unique_ptr<CRequest>> m_appliesAfterTheDrain;
    // One shutdown thread at a time.
    std::mutex m_shutdownLock;
    // Handles of the shutdown threads not yet seen to end (frame's thread only).
    std::vector<HANDLE> m_shutdownThreads;
};
