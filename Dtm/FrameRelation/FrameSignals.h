// CFrameSignals: the DTM's signals to its frame (IDTMNotification), each one
// call on an interface of the frame. The DTM object (CDTMBase) owns it from
// its construction to its destruction and hands it out (Notification) to
// whoever signals: the DTM core's parts, the device model, the channels, the
// frame relation's own members (persistence, functions, UI manager).
//
// Wired once by the DTM object's construction (Wire) with what the signals
// use: the status, the function list and the UI manager, parts that live as
// long as the DTM object. Attached state, its own: attached (Attach) while a
// frame relation (CDTMBaseImpl) lives, from the relation's construction to
// its destruction (Detach). Without a relation (before
// the DTM object's Initialize, after its Terminate) the DTM has no frame:
// every signal returns at once, the save request and the audit-trail
// transaction answer false, nothing is logged and no frame is called.
//
// With a relation: each signal fetches the frame interface it needs from the
// frame interfaces (IFdtInterfaceAccess, the DTM object's), a frame without
// it gets nothing; a failing frame method is one level-1 entry at the
// signal's position. The status updates of a successful upload or download
// (modified in device false, data set all loaded) are made before the frame
// hears of it and are the only failures that reach the sender; the rest is
// logged by the catch chain.
//
// Lock: none. The wiring is written once, on the constructing thread, before
// any other thread of the DTM object starts, and only read afterwards. The
// attached state is an atomic, attached and detached on the frame's thread
// while no other thread of the DTM object runs (the DTM object's worker and
// shutdown threads end before its relation goes; the UI manager's close
// requests are waited for before the relation detaches). A signal that found
// the signals attached uses only parts that outlive the relation.
// Lives on: any thread (the DTM worker, the communication provider's thread,
// the shutdown and progress-ticker threads, the UI manager's threads, the
// frame's).
#pragma once

#include "Dtm/Frame/IControlNotification.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/Frame/IFdtInterfaceAccess.h"
#include "Framework/IDTMNotification.h"
#include "Platform/ComDef.h"
#include "Platform/Fdt.h"
#include "Platform/WinTypes.h"

#include <atomic>

class CFunctionManager;

class CFrameSignals final : public IDTMNotification
{
public:
    // Detached. `frame`: the DTM object's frame interfaces (not owned; they
    // outlive this object).
    explicit CFrameSignals(IFdtInterfaceAccess& frame);
    ~CFrameSignals() override = default;
    CFrameSignals(const CFrameSignals&) = delete;
    CFrameSignals& operator=(const CFrameSignals&) = delete;

    // The DTM object's construction, once, before Attach (none owned; each
    // outlives this object): `status` gives the system tag, the log source
    // (the DTM tag), the FDT version and the status updates of a finished
    // upload or download; `functions` the function call of a print signal;
    // `controls` the explorer control's notification.
    void Wire(IDTMStatus& status, CFunctionManager& functions, IControlNotification& controls) noexcept;
    // A frame relation begins (its constructor) and ends (its destructor);
    // frame's thread.
    void Attach() noexcept;
    void Detach() noexcept;
    bool IsAttached() const noexcept;

    // ---- IDTMNotification ----
    void SignalParameterChanged() override;
    bool SignalSaveRequest() override;
    void SignalFunctionChanged() override;
    void SignalFunctionFinished(_bstr_t invokeId, bool success) override;
    void SingalApplicationClosed(_bstr_t invokeId) override;
    void SignalPreparedToRelease() override;
    void SignalScanResponse(_bstr_t invokeId, _bstr_t responseDocument) override;
    void SignalError(_bstr_t message) override;
    void SignalOnlineStateChanged(bool online) override;
    void SignalPreparedToReleaseCommunication() override;
    void SignalProgress(_bstr_t title, LONG percent, bool show) override;
    void SignalUploadFinished(_bstr_t invokeId, bool success) override;
    void SignalDownloadFinished(_bstr_t invokeId, bool success) override;
    void SignalPrint(LONG functionId, bool check) override;
    bool SignalAuditTrailTransaction(bool start) override;
    void SignalAuditTrailEvent(_bstr_t eventDocument) override;
    void SignalValidatedAuditTrailEvent(const Framework::CValidatedAuditTrailEvent& event) override;
    void SignalExplorerEvent1(_bstr_t first, _bstr_t second) override;
    void SignalExplorerEvent2(_bstr_t first, _bstr_t second) override;
    void SignalExplorerEvent3(_bstr_t first, _bstr_t second) override;

private:
    // The status's system tag.
    _bstr_t SystemTag();
    // The DTM tag as the source of log entries; empty when it cannot be had.
    _bstr_t LogSource() noexcept;
    // Writes the level-1 entry of a failing frame call made by a signal.
    void LogFrameFailure(const _bstr_t& position, const WCHAR* message, HRESULT result);
    // The common body of the signals: nothing when the frame lacks the
    // interface, else one call whose failing HRESULT is logged at `method`.
    template <class InterfacePtr, class Call>
    void CallFrame(const InterfacePtr& target, const WCHAR* method, const WCHAR* message, Call&& call);
    // A signal that is one call on the frame's IDtmEvents: nothing without a
    // relation, the call through CallFrame, whatever it raises logged.
    template <class Call>
    void SignalEvents(const WCHAR* method, const WCHAR* message, Call&& call);
    // The end of an upload or a download: on success the status updates
    // first (their failure reaches the sender), then the frame's event.
    template <class Call>
    void SignalTransferFinished(bool success, const WCHAR* method, const WCHAR* message, Call&& call);
    // The frame's audit-trail event call for a document that has passed its
    // validation: nothing without a relation or without the interface.
    void SendAuditTrailEvent(const _bstr_t& eventDocument);
    // The common frame of the explorer signals; `call` is the frame's method.
    void SignalExplorerEvent(HRESULT (IDtmExplorerEvents::*call)(BSTR, BSTR), const _bstr_t& first,
                             const _bstr_t& second);

    IFdtInterfaceAccess& m_frame;
    // See Wire; null until then.
    IDTMStatus* m_status = nullptr;
    CFunctionManager* m_functions = nullptr;
    IControlNotification* m_controls = nullptr;
    std::atomic<bool> m_attached{false};
};
