// Frame event signals of CDTMBaseImpl (IDTMNotification): each turns one
// event of the DTM into one call on an interface of the frame.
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
// reach the sender.
#include "Dtm/FrameRelation/DTMBaseImpl.h"

#include "Common/Conversions.h"
#include "Common/FdtEnumConverter.h"
#include "Framework/CatchChain.h"
#include "Framework/Logger.h"
#include "Framework/XMLLoaderImpl.h"
#include "Contracts/ControlNotifications.h"

namespace
{
constexpr LONG kLevelError = 1;
// Key by which SignalExplorerEvent addresses the explorer control in the UI manager.
constexpr const WCHAR* kExplorerControl = u"NexaExplorerUI.ExplorerView";
// A scan response has to lie in this namespace to reach IDtmEvents unchanged; SignalScanResponse
// tests it.
constexpr const WCHAR* kTopologyScanNamespace = u"x-schema:DTMTopologyScanSchema.xml";
// Sent to an FDT 1.2 frame in place of a scan response it cannot take.
constexpr const WCHAR* kEmptyTopologyScan =
    u"<?xml version='1.0'?>\t\t\t\t\t\t\t\t<TopologyScan xmlns='x-schema:DTMTopologyScanSchema.xml' "
    u"xmlns:dtminfo='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
    u">\t\t\t\t\t\t\t\t</TopologyScan>";

// Needed because VARIANT_TRUE is -1: a C++ true converted directly would arrive as 1 and fail a
// comparison with VARIANT_TRUE.
VARIANT_BOOL ToVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// Lends the string's own buffer without a copy, so the _bstr_t must outlive the use. A temporary
// such as GetSystemTag() in an argument list lives until the whole call expression ends, which
// covers the frame call.
BSTR Text(const _bstr_t& text) { return static_cast<WCHAR*>(text); }
} // namespace

// The cast to LONG makes the logged code signed: E_FAIL (0x80004005) appears as -2147467259.
void CDTMBaseImpl::LogFrameFailure(const _bstr_t& position, const WCHAR* message, HRESULT result)
{
    GetLogger()->Log(kLevelError, LogSource(), position, _bstr_t(message),
                     CConversions::to_string(static_cast<LONG>(result)));
}

// Common path of the signals that need no answer from the frame. The smart pointer a signal passes
// in is a temporary that lives until CallFrame returns, so the interface stays referenced during
// the call; the callable gets a raw pointer and must not keep it. The callables capture by
// reference, which holds because they run before CallFrame returns. Exceptions are not handled
// here but pass to the catch chain of the signal.
template <class InterfacePtr, class Call>
void CDTMBaseImpl::CallFrame(const InterfacePtr& target, const WCHAR* method, const WCHAR* message, Call&& call)
{
    // Returning before the callable runs also means that its arguments, such as the system tag,
    // are not even read for a frame without the interface.
    if (!target)
        return;
    // The HRESULT is tested, not thrown, so a failing frame method costs one log entry and the
    // signal still ends normally.
    const HRESULT hr = call(target.GetInterfacePtr());
    if (FAILED(hr))
        LogFrameFailure(KR70_POSITION(method), message, hr);
}

void CDTMBaseImpl::SignalParameterChanged()
{
    try
    {
        CallFrame(
            m_frame.GetDtmEvents(), u"CDTMBaseImpl::SignalParameterChanged", u"OnParameterChanged failed!",
            [&](IDtmEvents* events) { return events->OnParameterChanged(Text(GetSystemTag()), Text(_bstr_t(u""))); });
    }
    KR70_CATCH_LOG(LogSource(), u"")
}

// Goes to the container directly instead of through CallFrame because the frame's answer counts
// here. True needs both a successful HRESULT and VARIANT_TRUE; a missing container, a failure, a
// refusal and an exception all give false, and only the log tells them apart.
bool CDTMBaseImpl::SignalSaveRequest()
{
    // Declared outside the try block so that the return after the catch chain still has a value:
    // false if an exception came first.
    bool result = false;
    try
    {
        IFdtContainerPtr container = GetFdtContainer();
        if (!container)
            return false;
        // Preset to a refusal, so a frame that returns success without writing the answer does not
        // count as having accepted.
        VARIANT_BOOL accepted = VARIANT_FALSE;
        const HRESULT hr = container->SaveRequest(Text(GetSystemTag()), &accepted);
        if (FAILED(hr))
            LogFrameFailure(KR70_POSITION(u"CDTMBaseImpl::SignalSaveRequest"), u"SaveRequest failed!", hr);
        else if (accepted == VARIANT_TRUE)
            result = true;
        else
            GetLogger()->Log(kLevelError, LogSource(), KR70_POSITION(u"CDTMBaseImpl::SignalSaveRequest"),
                             _bstr_t(u"SaveRequest was not accepted!"), _bstr_t(u""));
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return result;
}

void CDTMBaseImpl::SignalFunctionChanged()
{
    try
    {
        CallFrame(m_frame.GetDtmEvents(), u"CDTMBaseImpl::SignalFunctionChanged", u"OnFunctionChanged failed!",
                  [&](IDtmEvents* events) { return events->OnFunctionChanged(Text(GetSystemTag())); });
    }
    KR70_CATCH_LOG(LogSource(), u"")
}

// The frame gets the invoke id and no system tag, so the id must be the one under which the
// function was started.
void CDTMBaseImpl::SignalFunctionFinished(_bstr_t invokeId, bool success)
{
    try
    {
        CallFrame(m_frame.GetDtmEvents(), u"CDTMBaseImpl::SignalFunctionFinished", u"OnInvokedFunctionFinished failed!",
                  [&](IDtmEvents* events) {
                      return events->OnInvokedFunctionFinished(Text(invokeId), ToVariantBool(success));
                  });
    }
    KR70_CATCH_LOG(LogSource(), u"")
}

void CDTMBaseImpl::SingalApplicationClosed(_bstr_t invokeId)
{
    try
    {
        CallFrame(m_frame.GetDtmEvents(), u"CDTMBaseImpl::SingalApplicationClosed", u"OnApplicationClosed failed!",
                  [&](IDtmEvents* events) { return events->OnApplicationClosed(Text(invokeId)); });
    }
    KR70_CATCH_LOG(LogSource(), u"")
}

void CDTMBaseImpl::SignalPreparedToRelease()
{
    try
    {
        CallFrame(m_frame.GetDtmEvents(), u"CDTMBaseImpl::SignalPreparedToRelease", u"OnPreparedToRelease failed!",
                  [&](IDtmEvents* events) { return events->OnPreparedToRelease(Text(GetSystemTag())); });
    }
    KR70_CATCH_LOG(LogSource(), u"")
}

// Chooses one of three routes by the document and then by what the frame offers. For example, a
// document in another namespace, with a frame that has no scan response interface and IsFdt121
// false, fails the namespace check, finds no scanEvents and ends with kEmptyTopologyScan under the
// original invokeId.
void CDTMBaseImpl::SignalScanResponse(_bstr_t invokeId, _bstr_t responseDocument)
{
    try
    {
        // Whether the response is a topology scan; anything that does not
        // load, or lies in another namespace, only means it is not one.
        bool topologyScan = false;
        // This inner try keeps a failed test away from the outer catch chain, which would log it
        // and end the signal before the other routes were tried.
        try
        {
            IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(responseDocument, false);
            // Reports a mismatch by raising, so the flag may be set only after it.
            GetXMLLoader()->CheckNamespace(document, _bstr_t(kTopologyScanNamespace));
            topologyScan = true;
        }
        catch (...)
        {
            topologyScan = false;
        }

        if (topologyScan)
        {
            CallFrame(
                m_frame.GetDtmEvents(), u"CDTMBaseImpl::SignalScanResponse", u"OnScanResponse failed!",
                [&](IDtmEvents* events) { return events->OnScanResponse(Text(invokeId), Text(responseDocument)); });
            // The document alone settles this route: even if the frame's method failed or
            // IDtmEvents is absent, the other routes are not tried.
            return;
        }

        if (IDtmScanResponseEventsPtr scanEvents = m_frame.GetScanResponseEvents())
        {
            CallFrame(scanEvents, u"CDTMBaseImpl::SignalScanResponse", u"OnScanResponse failed!",
                      [&](IDtmScanResponseEvents* events) {
                          return events->OnScanResult(Text(invokeId), Text(responseDocument));
                      });
            return;
        }

        // An FDT 1.2 frame still hears of the scan, with an empty result.
        if (IsFdt121())
            return;
        IDtmEventsPtr events = m_frame.GetDtmEvents();
        if (events)
            events->OnScanResponse(Text(invokeId), Text(_bstr_t(kEmptyTopologyScan)));
    }
    KR70_CATCH_LOG(LogSource(), u"")
}

void CDTMBaseImpl::SignalError(_bstr_t message)
{
    try
    {
        CallFrame(m_frame.GetDtmEvents(), u"CDTMBaseImpl::SignalError", u"OnErrorMessage failed!",
                  [&](IDtmEvents* events) { return events->OnErrorMessage(Text(GetSystemTag()), Text(message)); });
    }
    KR70_CATCH_LOG(LogSource(), u"")
}

void CDTMBaseImpl::SignalOnlineStateChanged(bool online)
{
    try
    {
        CallFrame(m_frame.GetDtmEvents(), u"CDTMBaseImpl::SignalOnlineStateChanged", u"OnOnlineStateChanged failed!",
                  [&](IDtmEvents* events) {
                      return events->OnOnlineStateChanged(Text(GetSystemTag()), ToVariantBool(online));
                  });
    }
    KR70_CATCH_LOG(LogSource(), u"")
}

void CDTMBaseImpl::SignalPreparedToReleaseCommunication()
{
    try
    {
        CallFrame(m_frame.GetDtmEvents(), u"CDTMBaseImpl::SignalPreparedToReleaseCommunication",
                  u"OnPreparedToReleaseCommunication failed!",
                  [&](IDtmEvents* events) { return events->OnPreparedToReleaseCommunication(Text(GetSystemTag())); });
    }
    KR70_CATCH_LOG(LogSource(), u"")
}

// The percentage goes out as given, without a range check, so the caller has to keep it in range.
void CDTMBaseImpl::SignalProgress(_bstr_t title, LONG percent, bool show)
{
    try
    {
        CallFrame(m_frame.GetDtmEvents(), u"CDTMBaseImpl::SignalProgress", u"OnProgress failed!", [&](IDtmEvents* events) {
            return events->OnProgress(Text(GetSystemTag()), Text(title), percent, ToVariantBool(show));
        });
    }
    KR70_CATCH_LOG(LogSource(), u"")
}

// On success the status is brought up to date before the frame is told, so a frame that asks for
// it during the callback gets the new values. If a status update raises, the frame is not told at
// all. Without success the status stays as it was and only the frame hears of the end.
void CDTMBaseImpl::SignalUploadFinished(_bstr_t invokeId, bool success)
{
    // Outside the protected part: a failure here reaches the sender.
    if (success)
    {
        // Both setters compare with the stored value: after a second successful upload in a row
        // they change and notify nothing, yet the frame is still called.
        SetIsModifiedInDevice(false);
        SetDataSetState(DataSetState_allDataLoaded);
    }
    try
    {
        CallFrame(m_frame.GetDtmEvents(), u"CDTMBaseImpl::SignalUploadFinished", u"OnUploadFinished failed!",
                  [&](IDtmEvents* events) { return events->OnUploadFinished(Text(invokeId), ToVariantBool(success)); });
    }
    KR70_CATCH_LOG(LogSource(), u"")
}

// Takes the same steps in the same order as SignalUploadFinished; only the frame method differs.
void CDTMBaseImpl::SignalDownloadFinished(_bstr_t invokeId, bool success)
{
    // Outside the protected part: a failure here reaches the sender.
    if (success)
    {
        SetIsModifiedInDevice(false);
        SetDataSetState(DataSetState_allDataLoaded);
    }
    try
    {
        CallFrame(
            m_frame.GetDtmEvents(), u"CDTMBaseImpl::SignalDownloadFinished", u"OnDownloadFinished failed!",
            [&](IDtmEvents* events) { return events->OnDownloadFinished(Text(invokeId), ToVariantBool(success)); });
    }
    KR70_CATCH_LOG(LogSource(), u"")
}

void CDTMBaseImpl::SignalPrint(LONG functionId, bool check)
{
    try
    {
        // Built before the frame interface is fetched, so an exception here is logged and nothing
        // is sent. It is a named local because the callable borrows its buffer.
        const _bstr_t functionCall = m_functionManager.CreatePrintFunctionCall(
            functionId, check, OperationPhase_notSupported, static_cast<EApplicationId>(0));
        CallFrame(m_frame.GetDtmEvents(), u"CDTMBaseImpl::SignalPrint", u"OnPrint failed!",
                  [&](IDtmEvents* events) { return events->OnPrint(Text(GetSystemTag()), Text(functionCall)); });
    }
    KR70_CATCH_LOG(LogSource(), u"")
}

// True only if the frame's method succeeded and answered VARIANT_TRUE. A refusal takes the same
// log path as a failure, so an entry with 0 (S_OK) as details means that the frame refused.
bool CDTMBaseImpl::SignalAuditTrailTransaction(bool start)
{
    bool result = false;
    try
    {
        IDtmAuditTrailEventsPtr auditTrail = m_frame.GetDtmAuditTrailEvents();
        if (!auditTrail)
            return false;
        // Preset to a refusal, in case the frame returns without writing it.
        VARIANT_BOOL accepted = VARIANT_FALSE;
        const HRESULT hr = start ? auditTrail->OnStartTransaction(Text(GetSystemTag()), &accepted)
                                 : auditTrail->OnEndTransaction(Text(GetSystemTag()), &accepted);
        if (SUCCEEDED(hr) && accepted == VARIANT_TRUE)
            result = true;
        else
            LogFrameFailure(KR70_POSITION(u"CDTMBaseImpl::SignalAuditTrailTransaction"),
                            start ? u"OnStartTransaction failed!" : u"OnEndTransaction failed!", hr);
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return result;
}

void CDTMBaseImpl::SignalAuditTrailEvent(_bstr_t eventDocument)
{
    try
    {
        // Comes first, so an exception from the validation ends the signal before the frame is
        // involved; it runs even if the frame has no audit trail interface.
        GetXMLLoader()->Validate(_bstr_t(u"CDTMBaseImpl::SignalAuditTrailEvent"), eventDocument, true);
        IDtmAuditTrailEventsPtr auditTrail = m_frame.GetDtmAuditTrailEvents();
        if (!auditTrail)
            return;
        auditTrail->OnAuditTrailEvent(Text(GetSystemTag()), Text(eventDocument));
    }
    KR70_CATCH_LOG(LogSource(), u"")
}

// Shared body of the explorer signals; the member pointer selects the frame method. The UI manager
// is notified after the frame call, and neither happens if the container lacks the interface.
void CDTMBaseImpl::SignalExplorerEvent(HRESULT (IDtmExplorerEvents::*call)(BSTR, BSTR), const _bstr_t& first,
                                       const _bstr_t& second)
{
    try
    {
        // Declared outside the inner block so that it outlives the container reference, which is
        // released before the frame is called.
        IDtmExplorerEventsPtr explorer;
        {
            IFdtContainerPtr container = GetFdtContainer();
            if (container)
            {
                // Queried by hand to tell the failures apart: E_NOINTERFACE is a normal answer and
                // ends the signal silently, while any other failure is raised for the catch chain
                // to log.
                IDtmExplorerEvents* raw = nullptr;
                const HRESULT hr =
                    container->QueryInterface(uuidof<IDtmExplorerEvents>(), reinterpret_cast<void**>(&raw));
                // QueryInterface has already added the reference; Attach takes it over without
                // adding another, which would leak the interface.
                if (SUCCEEDED(hr) && raw != nullptr)
                    explorer.Attach(raw);
                else if (FAILED(hr) && hr != E_NOINTERFACE)
                    _com_issue_error(hr);
            }
        }
        if (!explorer)
            return;
        (explorer.GetInterfacePtr()->*call)(Text(first), Text(second));
        // The control receives only the second text; the first goes to the frame alone.
        m_uiManager.Notify(_bstr_t(kExplorerControl), NotifyExplorer, second);
    }
    KR70_CATCH_LOG(LogSource(), u"")
}

void CDTMBaseImpl::SignalExplorerEvent1(_bstr_t first, _bstr_t second)
{
    SignalExplorerEvent(&IDtmExplorerEvents::OnExplorerEvent1, first, second);
}

void CDTMBaseImpl::SignalExplorerEvent2(_bstr_t first, _bstr_t second)
{
    SignalExplorerEvent(&IDtmExplorerEvents::OnExplorerEvent4, first, second);
}

void CDTMBaseImpl::SignalExplorerEvent3(_bstr_t first, _bstr_t second)
{
    SignalExplorerEvent(&IDtmExplorerEvents::OnExplorerEvent3, first, second);
}
