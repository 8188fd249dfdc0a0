// CDTMCoreImpl: the transmitter-specific business object of the DTM library
// (the DTM core). It fills the hooks of the adapter CDTMBase: settings,
// logger, language, the DTM's functions, the device model and the HART slave
// address, the data set's persistent objects, the DTM tag, the named items.
// It runs every device request on one worker thread (Request.h), so that the
// frame's and the controls' calls return at once, and releases the
// communication from a shutdown thread of its own. Each DTMCoreImpl*.cpp
// names its area.
//
// Parts, built and wired here, each with its own rules, lock and thread:
// the request queue (RequestQueue.h: the worker, the turns, acceptance,
// removal, the release's drain), the transfer book (TransferBook.h), the
// held device values (HeldDeviceValues.h) and the edit session
// (EditSession.h). A request reaches the core only through the context of
// its kind (RequestContext.h). Collaborators come from the installed device-model factory
// (DeviceModelFactory.h) at construction; a missing one is tolerated.
//
// Threads (Lives on):
//   frame's thread   construction, Initialize, the hooks, the items, every
//                    COM operation below, destruction
//   DTM worker       the requests and the handlers they call (one at a time)
//   shutdown thread  ShutdownThreadProc (one at a time)
// Values written by one thread and read by another are atomics; the DTM tag
// and each part have small locks of their own, never held while calling out.
//
// Rules beyond Request.h and EditSession.h:
// - An online write sends the value the user set whatever a transfer or a
//   reply put in the online values meanwhile, and is audited once the device
//   took it, from the device's value as the last reply told it. Not written,
//   it is told to the frame in words (Request.h).
// - The device's replies tell the device's values held what the device
//   holds (HeldDeviceValues.h), bound once the device model is up.
// - The release of the communication keeps the queued offline Applies (they
//   need no communication); one asked while the worker drains runs after it.
// - A documentation request made while one waits is refused.
// - Failures of a worker's handler or of a shutdown step are logged and
//   contained; the shutdown thread always ends with the prepared-to-release
//   signal (the adapter's, when it cannot start). Shutdown threads run one
//   after the other; the DTM object's release waits for the end of each (its
//   handle), and no thread touches the object after its procedure returned.
//
// Failure behaviour: the COM operations answer as their comments say and
// never let an exception out; the hooks pass failures to the adapter's catch
// chains unless their comment says otherwise.
#pragma once

#include "Contracts/UiKinds.h"
#include "Dtm/CoreImpl/EditSession.h"
#include "Dtm/CoreImpl/HeldDeviceValues.h"
#include "Dtm/CoreImpl/Request.h"
#include "Dtm/CoreImpl/RequestQueue.h"
#include "Dtm/CoreImpl/TransferBook.h"
#include "Dtm/Adapter/DTMBase.h"
#include "Dtm/HART/SlaveAddressInfo.h"
#include "Dtm/Frame/IStateObserver.h"
#include "Dtm/Core/StringObject.h"
#include "Platform/ComDef.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/Threads.h"
#include "Platform/WinTypes.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class CBaseException;
class IBrandingManager;
class ICommunicationOptimizer;
class ICommunicationProvider;
class IDeviceModel;
class IHartAccess;
class IOperations;
class IParameter;
class IUIService;
class IUploadService;

class CDTMCoreImpl : public CDTMBase,
                     public IStateObserver,
                     private IRequestRunner,
                     private ITransferContext,
                     private IApplyContext,
                     private IMethodContext,
                     private IWriteContext,
                     private IReadContext,
                     private IPrintContext,
                     private IOnlineActionContext
{
public:
    // Device identity states (item "IsIdentityCheckNeeded").
    enum IdentityState : LONG
    {
        IdentityNotTested = 0,
        IdentityConfirmed = 1,
        IdentityFailed = 2,
    };

    // The collaborators of the installed factory are created; no thread, no file read.
    CDTMCoreImpl();
    // Waits for shutdown threads, stops the worker (queued requests dropped), deletes the device model first.
    ~CDTMCoreImpl() override;

    // DTM folder (null module: the program's), settings, branding, then the adapter's initialization.
    bool Initialize(HMODULE module, IUnknownPtr selfReference) override;
    // ---- IStateObserver (frame's thread or the provider's thread) ----
    void OnStateChanged(DTMState oldState, DTMState newState, const _bstr_t& reason) override;

    // ---- IDTMBaseCallback ----
    // The core executes no function itself: false, `handled` as the caller set it.
    bool Callback_ExecuteFunction(LONG, const _bstr_t&, _bstr_t&, bool&) override { return false; }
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
    void Callback_FillParameterDocument(CDTMParameterDocumentImpl& document) override;
    bool Callback_SetParameters(CDTMParameterDocumentImpl& document) override;
    void Callback_GetItem(const _bstr_t& name, _variant_t& value) override;
    bool Callback_SetItem(const _bstr_t& name, const _variant_t& value) override;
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
    HRESULT _CancelQueuedReads(BSTR owner, VARIANT_BOOL anyOwner, VARIANT_BOOL* result)
    {
        return CancelQueued(true, owner, anyOwner, result);
    }
    HRESULT _CancelQueuedWrites(BSTR owner, VARIANT_BOOL anyOwner, VARIANT_BOOL* result)
    {
        return CancelQueued(false, owner, anyOwner, result);
    }
    HRESULT _ManageEditSession(LONG uiKind, LONG action, BSTR argument, VARIANT_BOOL* result);
    HRESULT _GetFunctionId(BSTR functionCall, LONG* uiKind);
    HRESULT _GetViewLayoutDescription(BSTR progId, LONG uiKind, LONG viewId, BSTR* layout);

    // ---- IMethodInteraction (frame's thread) ----
    // TRUE when the method request was queued behind the queued requests.
    HRESULT _StartMethod(BSTR callerProgId, BSTR method, VARIANT_BOOL* accepted);
    HRESULT _CancelMethod(BSTR method, VARIANT_BOOL* done);
    // TRUE when a running method took the page's answer; FALSE (logged) when none runs.
    HRESULT _SetMethodResponse(BSTR response, VARIANT_BOOL* done);

    // ---- IUserInteraction (frame's thread; block until the frame answered) ----
    HRESULT _ShowMessage(LONG messageType, BSTR title, BSTR text);
    HRESULT _AskUser(LONG messageType, BSTR title, BSTR text, LONG buttons, LONG defaultButton, LONG* answer);

    // The online values, and the device's values noted for the writes,
    // become the data set's (after a completed transfer; tests call it too).
    void OnlineValuesFromTheDataSet();

    // The logger's Configuration element (XML-escaped texts); creates the
    // log folder (the logger's hook; tests read it).
    _bstr_t BuildLoggerConfiguration();

    // ---- State, for the items and for tests ----
    LONG GetDeviceIdentityState() const { return m_deviceIdentityState.load(); }
    ULONG GetMaxNumberOfWorkerQueueItems() const { return m_requests.MaxItems(); }
    bool IsWorkerRunning() const { return m_requests.IsRunning(); }
    int GetQueuedRequestCount() { return m_requests.Count(); }
    // The request queue, for tests that queue a marker behind the requests.
    CRequestQueue& Requests() { return m_requests; }
    IDeviceModel* GetDeviceModel() const { return m_pDeviceModel.get(); }
    const _bstr_t& GetDTMFolder() const { return m_settings.dtmFolder; }

private:
    // ---- Set-up (frame's thread) ----
    void ReadSettings();
    void RegisterFunctions();
    void InitializeDeviceModel(CDeviceType& deviceType);
    // Failures are logged, not passed on.
    void LinkSlaveAddressWithDeviceModel();

    // Pre-edit actions of a view and the post-edit action of a parameter
    // (worker): run when the expected device is connected, else the frame is
    // told; the controls always get 1601, also when the check throws.
    void PreEditAction(LONG uiKind, const _bstr_t& listOfControls);
    void PostEditAction(LONG uiKind, ULONG parameterId);

    // ---- What the requests run against (RequestContext.h; worker unless said) ----
    // The context of every kind, each its own part of the core.
    RequestContext Context();
    CEditSession& EditSession() override { return m_editSession; }
    void NoteTransfer(const _bstr_t& invokeId, bool accepted) override;
    void NotifyControls(LONG notification, const _bstr_t& text) override;
    RequestEnd HandleTransfer(CTransferRequest& request) override;
    void EndTransfer(const CTransferRequest& request, RequestEnd end, bool gaveBack) override;
    bool HoldDataSet() override;
    void ReleaseDataSet() override;
    void LogApplyNotCommitted() override;
    IOperations* Operations() const override;
    void NotifyControl(const _bstr_t& progId, LONG notification, const _bstr_t& text) override;
    void EndMethodNotRun(const _bstr_t& caller, const _bstr_t& method) override;
    RequestEnd HandleWrite(const CWriteRequest& request) override;
    void EndWrite(const CWriteRequest& request, RequestEnd end) override;
    void HandleRead(const CReadRequest& request) override;
    void ReleaseReadMarks(ULONG parameterId) override;
    _bstr_t Print(const _bstr_t& functionCall) override;
    // Nothing without communication, else the action and the identity check.
    void DoEditAction(LONG uiKind, bool preEdit, const _bstr_t& listOfControls, ULONG parameterId) override;
    bool CheckDevice(LONG uiKind, bool send, const _bstr_t& command) override;
    void ShowEditActionPage(bool shown) override;

    // Whether a control's online action may run: a device model, an online
    // kind, the communication set.
    bool OnlineActionMayRun(LONG uiKind);
    _bstr_t BuildEditActionPage();
    // Whether a transfer of that (non-empty) invoke id is accepted and not ended.
    bool TransferPending(const _bstr_t& invokeId);
    // A write's values are released to the device's replies again; the
    // device's value noted goes once no write waits for it.
    void ReleaseHeldValue(ULONG parameterId);
    // The user set an online value (it waits for its own write).
    void NoteTypedValue(ULONG parameterId);
    // After a write that a value typed later overtook: the user's last value
    // is shown again.
    void ShowTypedValue(ULONG parameterId);
    // The online value shown now, as the device's, when the user first sets
    // it (unless noted already and the replies did not show it again since).
    void NoteDeviceValue(ULONG parameterId, bool newlyHeld);
    // The offline control's view of the working copy (kOfflineEditStateItem):
    // whether values are typed or given back and not applied, and the
    // invoke ids of the transfers accepted and not ended.
    _bstr_t OfflineEditState();
    // The text of a transfer's end for the controls: its words and the
    // invoke id it ends.
    static _bstr_t TransferEndText(const WCHAR* words, const _bstr_t& invokeId);
    void HandleDeviceIdentityCheck();
    void EnsureDeviceIdentity();
    void CloseConnection();
    // The shutdown thread (IDtm::PrepareToReleaseCommunication); returns 0.
    unsigned int ShutdownThreadProc();

    // ---- IRequestRunner (the request queue): the requests run against the
    // core; every failure is contained (logged) ----
    CRITICAL_SECTION* OuterLock() override;
    void Accepted(CRequest& request) override;
    RequestEnd Run(CRequest& request) override;
    void End(CRequest& request, RequestEnd end) override;

    // _ManageEditSession's decoding: the action's request, or null when done at once (`accepted`).
    std::unique_ptr<CRequest> DecodeEditAction(LONG uiKind, LONG action, const _bstr_t& text, bool& accepted);
    std::unique_ptr<CRequest> DecodeOfflineAction(LONG action, const _bstr_t& text);
    // The pre-edit or post-edit action, when the view or parameter has one.
    std::unique_ptr<CRequest> DecodeEditActionPage(LONG uiKind, LONG action, const _bstr_t& text, bool& accepted);
    bool ViewAsksForPreEditActions(LONG uiKind, const _bstr_t& listOfControls);
    bool ParameterHasPostEditAction(LONG uiKind, ULONG parameterId);
    std::unique_ptr<CRequest> DecodeWrite(LONG uiKind, const _bstr_t& text);
    // A read, or null when its values are on their way already.
    std::unique_ptr<CRequest> DecodeRead(LONG uiKind, ULONG parameterId, const _bstr_t& owner);
    // The online memory's parameter, or null; its value's bytes (empty
    // without one; under the values' lock).
    IParameter* OnlineParameter(ULONG parameterId);
    std::vector<BYTE> OnlineBytes(ULONG parameterId);
    // The parameters' lock (null without parameters).
    CRITICAL_SECTION* ValuesLock() const;
    // The expected device is connected, its identity checked first (worker).
    bool DeviceReady(LONG uiKind);
    // The audited change of a write from the device's value to the value
    // written; none when it changes nothing (under the values' lock).
    std::vector<CommittedChange> WriteChange(ULONG parameterId, const std::vector<BYTE>& before,
                                             const std::vector<BYTE>& written);
    // An offline Apply: the typed values go into a queued request (kept while
    // the release drains the worker); false when refused: the values stay.
    bool QueueApply();
    // The Applies kept during the drain, queued on a worker started anew (shutdown thread).
    void QueueAppliesAskedDuringTheDrain();
    // Marks the data set changed after a commit (worker).
    void DataSetCommitted();
    // The common body of _CancelQueuedReads and _CancelQueuedWrites.
    HRESULT CancelQueued(bool reads, BSTR owner, VARIANT_BOOL anyOwner, VARIANT_BOOL* result);
    // PreEditAction's and PostEditAction's body: `run` on the UI service, or `disconnected` told.
    void RunEditAction(const WCHAR* disconnected, const std::function<void(IUIService&)>& run);
    // A transfer the frame asked for: decoded, checked and queued.
    HRESULT RequestTransfer(CTransferRequest::Kind kind, BSTR invokeId, VARIANT_BOOL* result);
    // The service of an upload or a download, or null.
    IUploadService* TransferService(bool upload);
    // Whether the worker may take it up (not cancelled meanwhile); the service gets its invoke id.
    bool TakeUpTransfer(CTransferRequest& request);
    // Locks the data set and runs the transfer's service; `failed` when it threw.
    bool PerformTransfer(CTransferRequest& request, bool& locked, bool& cancelled, bool& failed);
    // The errors and the end signal of a transfer that ran (not cancelled).
    void ReportTransfer(const CTransferRequest& request, bool locked, bool succeeded);

    // A service of the device model (or its parameters), or null without one.
    template <class TService>
    TService* Service(TService* (IDeviceModel::*get)()) const
    {
        return m_pDeviceModel ? (m_pDeviceModel.get()->*get)() : nullptr;
    }
    // Runs `work`; false once what it let out is logged (`method` as position).
    bool Contained(const WCHAR* method, const std::function<void()>& work);
    // Runs `work`; what it lets out is dropped unlogged.
    static void Silently(const std::function<void()>& work);
    // The text `produce` makes, into `out`: E_POINTER without one, E_FAIL after a logged failure.
    HRESULT AnswerText(const WCHAR* method, BSTR* out, const std::function<_bstr_t()>& produce);
    // The running method's `operation`: E_FAIL without a method runner or after a logged failure;
    // otherwise S_OK, and `done` is what the operation answered (whether it took the call).
    HRESULT AnswerMethod(const WCHAR* method, VARIANT_BOOL* done, const std::function<bool(IOperations&)>& operation);
    IUIService* RequireUIService();
    ICommunicationOptimizer* GetCommunicationOptimizer();
    void ClearCommunicationOptimizer();
    static bool IsOnlineKind(LONG uiKind) { return uiKind == kUiKindNone || uiKind == kUiKindOnline; }
    // A text of its own: a copy of the BSTR argument or text (null: empty).
    static _bstr_t Copy(const WCHAR* text) { return _bstr_t(text != nullptr ? text : u""); }
    // "//@func:functionId" of a function-call document (func bound to its namespace).
    static LONG ReadFunctionId(const _bstr_t& functionCall);
    // Logs a captured failure at level 1, the operation's position as source.
    static void LogCaptured(const _bstr_t& position, const CBaseException& failure);
    void SetTag(const _bstr_t& tag);
    // The tag object's text (empty before the device type is known).
    _bstr_t TagText();

    // Shutdown threads (frame's thread): waits, serving messages, until each has ended; closes ended ones.
    void WaitForShutdownThreads();
    void ForgetEndedShutdownThreads();

    // The DTM tag, and the lock that guards it against the readers on other
    // threads (log sources).
    struct Tag
    {
        CStringObject object;
        std::mutex lock;
    } m_tag;
    std::unique_ptr<ICommunicationProvider> m_pCommunicationProvider;
    // The DTM worker and its requests (the release's drain, the closing flag).
    CRequestQueue m_requests;
    // Transfers by invoke id, for a cancel and for the offline control's state.
    CTransferBook m_transfers;
    // The device's value, as last known, of each online value the user set,
    // while it or a write of it waits (the online value shows an earlier
    // write's value while that is sent).
    CHeldDeviceValues m_heldValues;
    std::unique_ptr<IDeviceModel> m_pDeviceModel;
    std::atomic<LONG> m_deviceIdentityState{IdentityNotTested};
    std::unique_ptr<IBrandingManager> m_pBrandingManager;
    // The DTM's folder and what the settings file and the device type set.
    struct Settings
    {
        _bstr_t dtmFolder;
        _bstr_t logFileName;
        _bstr_t logLevel;
        _bstr_t truncate;
        _bstr_t deviceTypeName{u""};
        std::atomic<ULONG> cyclicInterval{10000};
    } m_settings;
    // Functions, persistent objects, observers and device model are set up.
    bool m_setUp = false;
    CSlaveAddressInfo m_slaveAddress;
    std::unique_ptr<IHartAccess> m_pHartAccess;

    // A documentation request waits for the worker (frame's thread only).
    bool m_printPending = false;
    // The offline control's edits as values (see EditSession.h).
    CEditSession m_editSession;
    // One shutdown at a time (lock); the handles of the shutdown threads not
    // yet seen to end (frame's thread only).
    struct Shutdown
    {
        std::mutex lock;
        std::vector<HANDLE> threads;
    } m_shutdown;
};
