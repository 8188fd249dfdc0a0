// CDTMCoreImpl: the transmitter-specific business object of the DTM library
// (the DTM core). It derives from the device-independent adapter CDTMBase and
// fills its Callback_ hooks: it reads the DTM's settings file, configures
// the logger, switches the text language, registers the DTM's functions,
// binds the device model and the HART slave address, registers the
// persistent objects of the data set, keeps the DTM tag and serves the
// named items. It runs every device request on one worker thread (the
// request queue of CommandRequest items) so that the frame's and the
// controls' calls return at once, and it releases the communication from a
// shutdown thread of its own.
//
// Sources by area:
//   DTMCoreImpl.cpp                   set-up, hooks, items, device-model actions
//   DTMCoreImplParameterAccess.cpp    IParameterAccess (UI service), IMethodInteraction
//                                     answers, IDtmDocumentation
//   DTMCoreImplWorker.cpp             the request dispatcher and the queue helpers
//   DTMCoreImplDeviceRequests.cpp     IDtmOnlineParameter, upload, download,
//                                     identity check, print
//   DTMCoreImplEditSession.cpp        the controls' edit sessions
//   DTMCoreImplInteraction.cpp        user and method interaction, connection
//                                     close, communication set-up and shutdown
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
// flags) are atomics; the DTM tag and the queue of pending writes have small
// locks of their own, never held while calling out.
//
// Differences from the plain request model, each closing a fault:
// - Writes (EditActionWrite) overtake queued reads but run in the order in
//   which they were requested: each write request at the front of the queue
//   takes the oldest pending write when it runs.
// - Upload and download report their end with the invoke id of their own
//   request, so two requests accepted one after the other both get an end.
// - A cancelled upload or download ends for the controls when the worker's
//   handler has ended it (the controls hear "Canceled" from the worker, not
//   from the cancel request), so that nobody edits while it still restores.
// - An edit is a value: an offline Apply takes the values the user changed
//   since the last Apply at its click (under the values' lock) and the
//   worker commits exactly those onto the data set; values typed later stay
//   in the working copy. Cancel (EditActionDiscard) drops the working copy's
//   values at once. An upload drops them at its request and, when it
//   completes, supersedes the Applies asked before it; a download whose
//   "apply first" was answered OK commits, as one commit on the worker
//   before its transfer, the values of the Applies waiting at its request
//   and those of the working copy.
// - The audit trail is derived from what is committed: one event per
//   parameter whose data-set value a commit changes, in that commit's
//   transaction on the worker; online, one event per value the device
//   accepted, in the transaction of its write.
// - The release of the communication keeps the queued offline applies, which
//   need none: they run before the worker ends, and one asked while the
//   worker drains is carried out after it.
// - A request the queue refuses (its worker being stopped) is answered as
//   not accepted (upload, download, method start) and never waited for
//   (documentation); a documentation request made while one waits is refused.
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

#include "Dtm/CoreImpl/CommandRequest.h"
#include "Dtm/CoreImpl/EditSession.h"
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
#include <deque>
#include <memory>
#include <mutex>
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

class CDTMCoreImpl : public CDTMBase, public IStateObserver
{
public:
    // The ProgIDs of the DTM's own user-interface controls.
    static constexpr const WCHAR* kOfflineControlProgId = u"KR70OfflineUI.UICtrl";
    static constexpr const WCHAR* kOnlineControlProgId = u"KR70OnlineUI.UICtrl";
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
    bool ExecuteCommunicationAction(LONG action, const _bstr_t& argument);

    // ---- Request worker ----
    // The worker's handler: dispatches by type; contains every failure (logged).
    void ProcessRequest(CommandRequest* pRequest);
    // Queue operations; false (the request stays the caller's) while the
    // worker does not accept requests.
    bool EnqueueFront(CommandRequest* pRequest);
    bool EnqueueBack(CommandRequest* pRequest);
    void HandleUploadRequest(const CommandRequest& request);
    void HandleDownloadRequest(const CommandRequest& request);
    // The online values become the data set's (the device holds them after
    // a completed upload or download).
    void OnlineValuesFromTheDataSet();
    bool HandleDeviceIdentityCheck(bool showConfirmation);
    void EnsureDeviceIdentity();
    void HandlePrintRequest();
    void HandleEditSessionAction(const CommandRequest& request);
    bool ExecuteManageEditSessionFromOnlineView(LONG action, const _bstr_t& argument);
    void CloseConnection();
    // The shutdown thread (IDtm::PrepareToReleaseCommunication); returns 0.
    unsigned int ShutdownThreadProc();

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
    // One write (EditActionWrite) that waits for its turn.
    struct PendingWrite
    {
        LONG uiKind;
        _bstr_t argument;
    };

    void StartWorker();
    // Queues and hands the request over to the queue; a refused request is
    // deleted. True when queued.
    bool Queue(std::unique_ptr<CommandRequest>& request, bool atFront);
    // An offline Apply: the edit session takes the typed values into the
    // request and it is queued (kept for after the drain while the release
    // drains the worker). False when it cannot be carried out: the values stay.
    bool QueueApply(std::unique_ptr<CommandRequest>& request);
    // Marks the data set changed after a commit (worker).
    void DataSetCommitted();
    // Offline Applies refused while the release drained the worker: queued
    // on a worker started anew once it has ended (shutdown thread).
    void QueueAppliesAskedDuringTheDrain();
    // EditActionWrite: the pending write is noted and its request queued at the front.
    bool QueueWrite(std::unique_ptr<CommandRequest>& request);
    // EditActionRead and _QueueParameterRead: the read is queued at the back
    // when it brings a value not already on its way; its values are marked
    // as on their way first.
    void QueueRead(std::unique_ptr<CommandRequest>& request, ULONG parameterId);
    // A read that will not run gives up the marks of its values, so that the
    // next read of them is not dropped as already on its way.
    void ReleaseReadMarks(ULONG parameterId);
    // What FlushQueue leaves in the queue.
    enum class FlushKeeps
    {
        // The offline applies: they need no communication, and the control
        // has shown them as done.
        OfflineApplies,
        // Nothing (the object goes; what it held is dropped).
        Nothing,
    };
    // Removes queued requests (all, or all but the offline applies) and
    // keeps the pending writes and a waiting documentation request
    // consistent with what was removed.
    int FlushQueue(FlushKeeps keeps);
    int RemoveQueuedEditSessionRequests(LONG action, const _bstr_t& owner, bool anyOwner);
    // The common body of _CancelQueuedReads and _CancelQueuedWrites: drops the
    // queued requests of `action` (of `owner`, or of all) and always answers TRUE.
    HRESULT CancelQueued(LONG action, BSTR owner, VARIANT_BOOL anyOwner, VARIANT_BOOL* result);
    // The oldest pending write (the worker's write request takes it).
    bool TakePendingWrite(PendingWrite& write);
    // Drops the oldest or the newest pending write (the caller holds
    // m_writesLock) and lets replies overwrite its parameter's value again.
    void DropPendingWrite(bool newest);
    // Lets replies overwrite the value of the write's parameter again (the
    // parameter id of a write argument; any other text is ignored).
    void ReleaseHeldValue(const _bstr_t& writeArgument);

    // Services of the device model, or null.
    IUIService* RequireUIService();
    ICommunicationOptimizer* GetCommunicationOptimizer();
    _bstr_t BuildEditActionPage();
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
    Threading::CWorkerQueue<CDTMCoreImpl, CommandRequest> m_workerQueue;
    std::atomic<ULONG> m_maxNumberOfWorkerQueueItems{20};
    std::unique_ptr<IDeviceModel> m_pDeviceModel;
    _bstr_t m_uploadInvokeId;
    _bstr_t m_downloadInvokeId;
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
    // Writes requested and not yet taken by the worker, oldest first; one per
    // queued write request.
    std::mutex m_writesLock;
    std::deque<PendingWrite> m_pendingWrites;
    // A documentation request waits for the worker (frame's thread only).
    bool m_printPending = false;
    // Set when the print request that a documentation request waits for was
    // removed from the queue unrun.
    std::atomic<bool> m_printCancelled{false};
    // The offline control's edits as values (see EditSession.h).
    CEditSession m_editSession;
    // The Applies kept during a drain (the edit session's drain).
    std::vector<std::unique_ptr<CommandRequest>> m_appliesAfterTheDrain;
    // One shutdown thread at a time.
    std::mutex m_shutdownLock;
    // Handles of the shutdown threads not yet seen to end (frame's thread only).
    std::vector<HANDLE> m_shutdownThreads;
};
