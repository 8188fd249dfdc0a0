// CFrameSignals: each signal turns one event of the DTM into one call on an
// interface of the frame.
//
// Every signal fetches the frame interface it needs at the moment of the call
// (from the global interface table, so any apartment thread may signal),
// uses it once and releases it; a frame without the interface gets nothing
// and nothing is logged. No signal consults the state machine. A failing
// frame method is one level-1 entry (the signal's position, the message of
// the signal, the HRESULT in signed decimal as details). Everything a signal
// raises is caught by the program's catch chain (framework exceptions logged
// with their own trail, the other kinds with this file's position and no
// method name); only the status updates of a successful upload or download
// reach the sender. Without a frame relation every signal returns at once.
#include "Dtm/FrameRelation/FrameSignals.h"

#include "Common/Conversions.h"
#include "Common/FdtEnumConverter.h"
#include "Dtm/Functions/FunctionManager.h"
#include "Framework/CatchChain.h"
#include "Framework/Logger.h"
#include "Framework/XMLLoaderImpl.h"
#include "Contracts/ControlNotifications.h"

#include <utility>

namespace
{
// Reports the DTM's events to the frame as calls on its COM interfaces. Simple events hand a
// lambda to SignalEvents, which checks the relation, fetches IDtmEvents and lets CallFrame make
// the call and log a failing HRESULT. Signals that need another interface, a prepared document or
// an answer run similar steps in their own try block. Wire must come before Attach, because the
// signals use the wired status, function list and controls without further tests. A successful
// upload or download updates the status before the frame is told.
constexpr LONG kLevelError = 1;
constexpr const WCHAR* kExplorerControl = u"NexaExplorerUI.ExplorerView";
// SignalScanResponse checks a response against this namespace to decide which interface receives
// it.
constexpr const WCHAR* kTopologyScanNamespace = u"x-schema:DTMTopologyScanSchema.xml";
// Sent to an FDT 1.2 frame in place of a scan response it cannot take.
constexpr const WCHAR* kEmptyTopologyScan =
    u"<?xml version='1.0'?>\t\t\t\t\t\t\t\t<TopologyScan xmlns='x-schema:DTMTopologyScanSchema.xml' "
    u"xmlns:dtminfo='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
    u">\t\t\t\t\t\t\t\t</TopologyScan>";

// VARIANT_TRUE is -1, not 1, so a plain cast of true would give a value that fails a comparison
// with VARIANT_TRUE.
VARIANT_BOOL ToVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// Lends the string's own buffer without a copy, so the result is valid only while the _bstr_t
// lives. A temporary, as in Text(SystemTag()), lasts to the end of the full expression and so
// covers the frame call it is an argument of.
BSTR Text(const _bstr_t& text) { return static_cast<WCHAR*>(text); }
} // namespace

CFrameSignals::CFrameSignals(IFdtInterfaceAccess& frame) : m_frame(frame) {}

void CFrameSignals::Wire(IDTMStatus& status, CFunctionManager& functions, IControlNotification& controls) noexcept
{
    // Only addresses are kept, so the three parts must outlive every signal that uses them.
    m_status = &status;
    m_functions = &functions;
    m_controls = &controls;
}

void CFrameSignals::Attach() noexcept { m_attached.store(true, std::memory_order_release); }

void CFrameSignals::Detach() noexcept { m_attached.store(false, std::memory_order_release); }

// Testing the status stands for all three wired pointers, since Wire sets them together.
bool CFrameSignals::IsAttached() const noexcept
{
    // A part that was never wired has nothing to signal with.
    return m_status != nullptr && m_attached.load(std::memory_order_acquire);
}

// Dereferences the status without a test; call it only after IsAttached() has answered true.
_bstr_t CFrameSignals::SystemTag() { return m_status->GetSystemTag(); }

_bstr_t CFrameSignals::LogSource() noexcept
{
    try
    {
        // Tests the relation itself, because the catch handlers call this too and must get a
        // source, if only an empty one, without a new exception.
        if (IsAttached())
            return m_status->GetTag();
    }
    catch (...)
    {
        // A log source is never worth a failure (no DTM object yet: no tag).
    }
    return _bstr_t();
}

void CFrameSignals::LogFrameFailure(const _bstr_t& position, const WCHAR* message, HRESULT result)
{
    // The cast to LONG makes failures negative: E_FAIL, 0x80004005, is logged as -2147467259.
    GetLogger()->Log(kLevelError, LogSource(), position, _bstr_t(message),
                     CConversions::to_string(static_cast<LONG>(result)));
}

// Catches nothing itself, so it belongs inside a caller's try block. The caller's smart pointer
// keeps the interface alive during the call; a null one means the frame lacks the interface and
// the signal ends quietly.
template <class InterfacePtr, class Call>
void CFrameSignals::CallFrame(const InterfacePtr& target, const WCHAR* method, const WCHAR* message, Call&& call)
{
    if (!target)
        return;
    const HRESULT hr = call(target.GetInterfacePtr());
    // Only negative codes count as failures; S_FALSE, which is 1, is not logged.
    if (FAILED(hr))
        LogFrameFailure(KR70_POSITION(method), message, hr);
}

// The call runs before this method returns, which is why the signals' lambdas may capture
// parameters and locals by reference.
template <class Call>
void CFrameSignals::SignalEvents(const WCHAR* method, const WCHAR* message, Call&& call)
{
    if (!IsAttached())
        return;
    try
    {
        // The fetched pointer is a temporary that is released once CallFrame returns, still inside
        // the try block.
        CallFrame(m_frame.GetDtmEvents(), method, message, std::forward<Call>(call));
    }
    KR70_CATCH_LOG(LogSource(), u"")
}

void CFrameSignals::SignalParameterChanged()
{
    SignalEvents(u"CFrameSignals::SignalParameterChanged", u"OnParameterChanged failed!",
                 [&](IDtmEvents* events) { return events->OnParameterChanged(Text(SystemTag()), Text(_bstr_t(u""))); });
}

bool CFrameSignals::SignalSaveRequest()
{
    if (!IsAttached())
        return false;
    // Becomes true on one path only, so an exception that the catch chain logs leaves the answer
    // at false.
    bool result = false;
    try
    {
        IFdtContainerPtr container = m_frame.GetFdtContainer();
        if (!container)
            return false;
        // Preset to refusal: a frame that reports success without writing the value counts as not
        // having accepted.
        VARIANT_BOOL accepted = VARIANT_FALSE;
        const HRESULT hr = container->SaveRequest(Text(SystemTag()), &accepted);
        if (FAILED(hr))
            LogFrameFailure(KR70_POSITION(u"CFrameSignals::SignalSaveRequest"), u"SaveRequest failed!", hr);
        else if (accepted == VARIANT_TRUE)
            result = true;
        else
            GetLogger()->Log(kLevelError, LogSource(), KR70_POSITION(u"CFrameSignals::SignalSaveRequest"),
                             _bstr_t(u"SaveRequest was not accepted!"), _bstr_t(u""));
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return result;
}

void CFrameSignals::SignalFunctionChanged()
{
    SignalEvents(u"CFrameSignals::SignalFunctionChanged", u"OnFunctionChanged failed!",
                 [&](IDtmEvents* events) { return events->OnFunctionChanged(Text(SystemTag())); });
}

void CFrameSignals::SignalFunctionFinished(_bstr_t invokeId, bool success)
{
    SignalEvents(u"CFrameSignals::SignalFunctionFinished", u"OnInvokedFunctionFinished failed!",
                 [&](IDtmEvents* events) {
                     return events->OnInvokedFunctionFinished(Text(invokeId), ToVariantBool(success));
                 });
}

void CFrameSignals::SingalApplicationClosed(_bstr_t invokeId)
{
    // Only the invoke id goes along, not the system tag, so the id is all the frame gets to match
    // the event to its request.
    SignalEvents(u"CFrameSignals::SingalApplicationClosed", u"OnApplicationClosed failed!",
                 [&](IDtmEvents* events) { return events->OnApplicationClosed(Text(invokeId)); });
}

void CFrameSignals::SignalPreparedToRelease()
{
    SignalEvents(u"CFrameSignals::SignalPreparedToRelease", u"OnPreparedToRelease failed!",
                 [&](IDtmEvents* events) { return events->OnPreparedToRelease(Text(SystemTag())); });
}

void CFrameSignals::SignalScanResponse(_bstr_t invokeId, _bstr_t responseDocument)
{
    if (!IsAttached())
        return;
    try
    {
        // Whether the response is a topology scan; anything that does not
        // load, or lies in another namespace, only means it is not one.
        bool topologyScan = false;
        // Needs its own catch: left to the outer block, a response that is no topology scan would
        // end the signal before the other ways of delivering it are tried.
        try
        {
            IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(responseDocument, false);
            GetXMLLoader()->CheckNamespace(document, _bstr_t(kTopologyScanNamespace));
            topologyScan = true;
        }
        catch (...)
        {
            topologyScan = false;
        }

        if (topologyScan)
        {
            // A topology scan goes through IDtmEvents even if the frame also offers
            // IDtmScanResponseEvents, and the return keeps it from being delivered twice.
            CallFrame(
                m_frame.GetDtmEvents(), u"CFrameSignals::SignalScanResponse", u"OnScanResponse failed!",
                [&](IDtmEvents* events) { return events->OnScanResponse(Text(invokeId), Text(responseDocument)); });
            return;
        }

        // Any other response needs this interface; a frame that has it receives the document
        // unchanged through OnScanResult.
        if (IDtmScanResponseEventsPtr scanEvents = m_frame.GetScanResponseEvents())
        {
            CallFrame(scanEvents, u"CFrameSignals::SignalScanResponse", u"OnScanResponse failed!",
                      [&](IDtmScanResponseEvents* events) {
                          return events->OnScanResult(Text(invokeId), Text(responseDocument));
                      });
            return;
        }

        // An FDT 1.2 frame still hears of the scan, with an empty result.
        if (m_status->IsFdt121())
            return;
        // Reached only when the response is no topology scan, the frame has no
        // IDtmScanResponseEvents and IsFdt121() is false. The invoke id is kept, so the frame can
        // still match the answer to its request, but the document is replaced by the empty scan.
        IDtmEventsPtr events = m_frame.GetDtmEvents();
        if (events)
            events->OnScanResponse(Text(invokeId), Text(_bstr_t(kEmptyTopologyScan)));
    }
    KR70_CATCH_LOG(LogSource(), u"")
}

void CFrameSignals::SignalError(_bstr_t message)
{
    SignalEvents(u"CFrameSignals::SignalError", u"OnErrorMessage failed!",
                 [&](IDtmEvents* events) { return events->OnErrorMessage(Text(SystemTag()), Text(message)); });
}

void CFrameSignals::SignalOnlineStateChanged(bool online)
{
    SignalEvents(u"CFrameSignals::SignalOnlineStateChanged", u"OnOnlineStateChanged failed!",
                 [&](IDtmEvents* events) {
                     return events->OnOnlineStateChanged(Text(SystemTag()), ToVariantBool(online));
                 });
}

void CFrameSignals::SignalPreparedToReleaseCommunication()
{
    SignalEvents(u"CFrameSignals::SignalPreparedToReleaseCommunication",
                 u"OnPreparedToReleaseCommunication failed!",
                 [&](IDtmEvents* events) { return events->OnPreparedToReleaseCommunication(Text(SystemTag())); });
}

void CFrameSignals::SignalProgress(_bstr_t title, LONG percent, bool show)
{
    // The percentage is passed on as given; no range is enforced here, so the sender has to supply
    // a sensible value.
    SignalEvents(u"CFrameSignals::SignalProgress", u"OnProgress failed!", [&](IDtmEvents* events) {
        return events->OnProgress(Text(SystemTag()), Text(title), percent, ToVariantBool(show));
    });
}

// Shared end of upload and download; the two differ only in the event method and the texts for the
// log.
template <class Call>
void CFrameSignals::SignalTransferFinished(bool success, const WCHAR* method, const WCHAR* message, Call&& call)
{
    // Tested here as well as in SignalEvents, because the status is used before SignalEvents is
    // reached.
    if (!IsAttached())
        return;
    // Outside the protected part: a failure here reaches the sender.
    if (success)
    {
        // The status changes before the event goes out, so a frame that asks back during the event
        // sees the new state. If either update throws, no event is sent. With success false both
        // are skipped and the frame is still told.
        m_status->SetIsModifiedInDevice(false);
        m_status->SetDataSetState(DataSetState_allDataLoaded);
    }
    SignalEvents(method, message, std::forward<Call>(call));
}

void CFrameSignals::SignalUploadFinished(_bstr_t invokeId, bool success)
{
    SignalTransferFinished(success, u"CFrameSignals::SignalUploadFinished", u"OnUploadFinished failed!",
                           [&](IDtmEvents* events) {
                               return events->OnUploadFinished(Text(invokeId), ToVariantBool(success));
                           });
}

void CFrameSignals::SignalDownloadFinished(_bstr_t invokeId, bool success)
{
    SignalTransferFinished(success, u"CFrameSignals::SignalDownloadFinished", u"OnDownloadFinished failed!",
                           [&](IDtmEvents* events) {
                               return events->OnDownloadFinished(Text(invokeId), ToVariantBool(success));
                           });
}

void CFrameSignals::SignalPrint(LONG functionId, bool check)
{
    if (!IsAttached())
        return;
    try
    {
        // Built before the interface is fetched: if building it throws, the catch chain logs that
        // and the frame is not called.
        const _bstr_t functionCall = m_functions->CreatePrintFunctionCall(
            functionId, check, OperationPhase_notSupported, static_cast<EApplicationId>(0));
        CallFrame(m_frame.GetDtmEvents(), u"CFrameSignals::SignalPrint", u"OnPrint failed!",
                  [&](IDtmEvents* events) { return events->OnPrint(Text(SystemTag()), Text(functionCall)); });
    }
    KR70_CATCH_LOG(LogSource(), u"")
}

bool CFrameSignals::SignalAuditTrailTransaction(bool start)
{
    if (!IsAttached())
        return false;
    bool result = false;
    try
    {
        IDtmAuditTrailEventsPtr auditTrail = m_frame.GetDtmAuditTrailEvents();
        // A frame without audit trail support gives false with no log entry, unlike a refusal
        // below.
        if (!auditTrail)
            return false;
        VARIANT_BOOL accepted = VARIANT_FALSE;
        const HRESULT hr = start ? auditTrail->OnStartTransaction(Text(SystemTag()), &accepted)
                                 : auditTrail->OnEndTransaction(Text(SystemTag()), &accepted);
        // A refusal is logged like a failure: S_OK with VARIANT_FALSE also gives an entry, whose
        // details are then 0.
        if (SUCCEEDED(hr) && accepted == VARIANT_TRUE)
            result = true;
        else
            LogFrameFailure(KR70_POSITION(u"CFrameSignals::SignalAuditTrailTransaction"),
                            start ? u"OnStartTransaction failed!" : u"OnEndTransaction failed!", hr);
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return result;
}

void CFrameSignals::SignalAuditTrailEvent(_bstr_t eventDocument)
{
    if (!IsAttached())
        return;
    try
    {
        // Stands ahead of the send in the same try block, so a document for which Validate throws
        // does not reach the frame.
        GetXMLLoader()->Validate(_bstr_t(u"CFrameSignals::SignalAuditTrailEvent"), eventDocument, true);
        SendAuditTrailEvent(eventDocument);
    }
    KR70_CATCH_LOG(LogSource(), u"")
}

// Leaves out the Validate step of SignalAuditTrailEvent; the argument's type has to vouch for the
// document instead.
void CFrameSignals::SignalValidatedAuditTrailEvent(const Framework::CValidatedAuditTrailEvent& event)
{
    if (!IsAttached())
        return;
    try
    {
        SendAuditTrailEvent(event.Text());
    }
    KR70_CATCH_LOG(LogSource(), u"")
}

// Has no try block and does not test the relation; both callers do that before they come here.
void CFrameSignals::SendAuditTrailEvent(const _bstr_t& eventDocument)
{
    IDtmAuditTrailEventsPtr auditTrail = m_frame.GetDtmAuditTrailEvents();
    if (!auditTrail)
        return;
    auditTrail->OnAuditTrailEvent(Text(SystemTag()), Text(eventDocument));
}

// The member pointer selects the event method, so the query, the error handling and the control's
// notification exist once for all explorer signals.
void CFrameSignals::SignalExplorerEvent(HRESULT (IDtmExplorerEvents::*call)(BSTR, BSTR), const _bstr_t& first,
                                       const _bstr_t& second)
{
    if (!IsAttached())
        return;
    try
    {
        IDtmExplorerEventsPtr explorer;
        {
            // The inner scope releases the container before the event is sent; explorer holds a
            // reference of its own by then.
            IFdtContainerPtr container = m_frame.GetFdtContainer();
            if (container)
            {
                IDtmExplorerEvents* raw = nullptr;
                const HRESULT hr =
                    container->QueryInterface(uuidof<IDtmExplorerEvents>(), reinterpret_cast<void**>(&raw));
                // Attach takes over the reference that QueryInterface added. E_NOINTERFACE leaves
                // explorer null and ends the signal quietly, while other failures are raised and
                // reach the catch chain.
                if (SUCCEEDED(hr) && raw != nullptr)
                    explorer.Attach(raw);
                else if (FAILED(hr) && hr != E_NOINTERFACE)
                    _com_issue_error(hr);
            }
        }
        if (!explorer)
            return;
        (explorer.GetInterfacePtr()->*call)(Text(first), Text(second));
        // Comes after the frame's event and only if the frame has the explorer interface; without
        // it the control hears nothing either.
        m_controls->Notify(_bstr_t(kExplorerControl), NotifyExplorer, second);
    }
    KR70_CATCH_LOG(LogSource(), u"")
}

void CFrameSignals::SignalExplorerEvent1(_bstr_t first, _bstr_t second)
{
    SignalExplorerEvent(&IDtmExplorerEvents::OnExplorerEvent1, first, second);
}

void CFrameSignals::SignalExplorerEvent2(_bstr_t first, _bstr_t second)
{
    SignalExplorerEvent(&IDtmExplorerEvents::OnExplorerEvent4, first, second);
}

void CFrameSignals::SignalExplorerEvent3(_bstr_t first, _bstr_t second)
{
    // Both texts go to the frame, but only the second is passed on to the explorer control.
    SignalExplorerEvent(&IDtmExplorerEvents::OnExplorerEvent3, first, second);
}
