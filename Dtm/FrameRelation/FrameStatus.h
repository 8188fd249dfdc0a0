// CFrameStatus: the DTM's status (IDTMStatus): its state machine, the status
// values the open controls show (data-set state, communicating, busy,
// private dialog, modified in device), the texts of the frame relation
// (system tag, GUI label, language id), the FDT version extender, and the
// checks of incoming and outgoing frame calls against the state; besides,
// the relation's state for the DTM core (IFrameRelationState). The DTM
// object (CDTMBase) owns it from its construction to its destruction and
// hands it out (Status, FrameStatus) to whoever asks the status: the DTM
// object's FDT methods, the channels, the device model, the communication
// provider, the DTM core's parts, the frame relation's own members
// (persistence, functions, online-state observer, documents).
//
// Wired once by the DTM object's construction (Wire): the data set it marks
// dirty and the open controls it notifies, parts that live as long as the
// DTM object. Attached state, its own: attached (Attach) while a frame
// relation (CDTMBaseImpl) lives, from the relation's construction to its
// destruction (Detach); the device-specific object (tag, version, status
// events) is handed by the relation's Initialize (Open) and let go by
// Detach. Without a relation (before the DTM object's Initialize, after its
// Terminate) every IDTMStatus operation and IsCommunicationSet throw
// CBaseException 528 "Class is not initialized" at their own position
// ("CFrameStatus::<name>"), IsAttached answers false, and nothing is logged
// or told to a control. The DTM object makes one relation in its life (its
// Initialize runs once, from the COM object's construction; a second one is
// refused); the values of construction are the relation's first: state Up,
// every flag false, every text empty, no extender (an FDT 1.2 DTM: every
// outgoing call allowed, IsFdt121 false) until the relation's Initialize
// selects the FDT 1.2 one (SelectFdt12). Detach deletes the extender.
//
// Status values are pushed to the open controls on change only: each setter
// compares, stores and, when the value changed, queues one DTMInfo
// notification with that single attribute (id 1) on the DTM object's UI
// manager. The data-set state and modified-in-device mark the data set dirty;
// the private dialog tells the frame that the functions changed (the DTM
// object's signals).
//
// Lock: the texts (system tag, GUI label, language id) are each guarded by
// their own lock (CGuardedText), never held while calling out; the state by
// the state machine's own lock; the other values, the attached state and the
// device-specific object are atomics. The wiring is written once, on the
// constructing thread, before any other thread of the DTM object starts, and
// only read afterwards. Attach, Open and Detach run on the frame's thread
// while no other thread of the DTM object runs (as the signals' and the
// container services' state); an operation that found the status attached
// uses only parts that outlive the relation. The extender is replaced only
// on the frame's thread (Initialize, the environment call, Detach), before
// or after any other thread uses the DTM.
// Lives on: any thread (the frame's, the DTM worker, the communication
// provider's thread, the shutdown and progress-ticker threads, the UI
// manager's threads).
//
// Failure behaviour: see IDTMStatus; setters pass on failures of their
// notification with their own position added.
#pragma once

#include "Dtm/Frame/DTMStateMachine.h"
#include "Dtm/Frame/IControlNotification.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/Frame/IFrameRelationState.h"
#include "Dtm/FrameRelation/GuardedText.h"
#include "Framework/IDTMNotification.h"
#include "Platform/ComDef.h"
#include "Platform/Threads.h"
#include "Platform/WinTypes.h"

#include <array>
#include <atomic>
#include <memory>

class CFdtVersionExtenderBase;
class IDataSetPersistence;
class IDeviceSpecificDtm;

class CFrameStatus final : public IDTMStatus, public IFrameRelationState
{
public:
    // Detached, the values of construction. `signals`: the DTM object's
    // signals to the frame (not owned; they outlive this object).
    explicit CFrameStatus(IDTMNotification& signals);
    ~CFrameStatus() override;
    CFrameStatus(const CFrameStatus&) = delete;
    CFrameStatus& operator=(const CFrameStatus&) = delete;

    // The DTM object's construction, once, before Attach: the data set a
    // changed data-set state or modified-in-device flag marks dirty, and the
    // open controls' DTMInfo notifications (not owned; both outlive this
    // object).
    void Wire(IDataSetPersistence& persistence, IControlNotification& controls) noexcept;
    // A frame relation begins (its constructor), is handed the DTM object's
    // hooks (its Initialize; not owned, they outlive this object) and ends
    // (its destructor: the hooks are let go, the extender is deleted);
    // frame's thread.
    void Attach() noexcept;
    void Open(IDeviceSpecificDtm* device) noexcept;
    void Detach() noexcept;

    // ---- The relation's set-up (frame's thread, while attached) ----
    // The FDT 1.2 extender (the relation's Initialize), without a log entry.
    void SelectFdt12();
    // 0 FDT 1.2, 1 FDT 1.2.1; any other value falls back to FDT 1.2
    // (logged); the current version is kept.
    void SetFdtVersion(LONG fdtVersion);
    // Null before the relation's Initialize and after its end.
    CFdtVersionExtenderBase* FdtVersionExtender() noexcept { return m_extender.get(); }
    void SetSystemTag(const _bstr_t& systemTag);
    void SetLanguageId(const _bstr_t& languageId);
    // The state machine (its tracker takes the observers of state changes).
    CDTMStateMachine& StateMachine() noexcept { return m_stateMachine; }
    // The filter byte of a status event (1 state changed, 6 GUI label
    // changed; ids outside 0-6 read 0); a byte of exactly 1 sends the event
    // to the device-specific object's OnStatusEvent. Nothing sets a byte, so
    // both events are filtered out.
    BYTE NotifyStatusEvent(LONG eventId);

    // ---- IDTMStatus (528 without relation) ----
    void SetState(DTMState newState, bool skipCheck, const _bstr_t& reason) override;
    void SetDataSetState(LONG dataSetState) override;
    void SetIsCommunicating(bool communicating) override;
    DTMState GetState() override;
    LONG GetDataSetState() override;
    void VerifyCondition(DTMOutgoingCondition condition) override;
    void VerifyCondition(DTMCondition condition) override;
    bool IsBusy() override;
    void SetBusy(bool busy) override;
    // Also 528 before the relation's Initialize gave the DTM object.
    _bstr_t GetTag() override;
    _bstr_t GetSystemTag() override;
    // Also 528 before the relation's Initialize gave the DTM object.
    _bstr_t GetVersionInfo() override;
    bool IsPrivateDialogEnabled() override;
    void CanOpenPrivateDialog(bool enabled) override;
    bool IsFdt121() override;
    _bstr_t GetSystemGuiLabel() override;
    void SetSystemGuiLabel(const _bstr_t& label) override;
    void SetIsModifiedInDevice(bool modified) override;
    bool IsModifiedInDevice() override;
    _bstr_t GetLanguageId() override;

    // ---- IFrameRelationState ----
    bool IsAttached() const noexcept override { return m_attached.load(std::memory_order_acquire); }
    // The state machine's communication (528 without relation).
    bool IsCommunicationSet() override;

private:
    // Throws 528 at `position` while detached.
    void VerifyAttached(const WCHAR* position) const;
    // The device-specific object; throws 528 at `position` without relation
    // or before its Initialize.
    IDeviceSpecificDtm& Device(const WCHAR* position) const;
    // One-attribute DTMInfo notification to every open control (id 1).
    void NotifyDTMInfo(const WCHAR* attribute, const _bstr_t& value);
    // Marks the data set dirty (when wired).
    void SetDataSetDirty();
    IDTMNotification& m_signals;
    // See Wire; null until then.
    IDataSetPersistence* m_persistence = nullptr;
    IControlNotification* m_controls = nullptr;
    std::atomic<bool> m_attached{false};
    std::atomic<IDeviceSpecificDtm*> m_device{nullptr};
    CDTMStateMachine m_stateMachine;
    std::unique_ptr<CFdtVersionExtenderBase> m_extender;
    std::atomic<LONG> m_dataSetState{0};
    std::atomic<bool> m_communicating{false};
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_privateDialogEnabled{false};
    std::atomic<bool> m_modifiedInDevice{false};
    // One byte per status-event id 0-6.
    std::array<BYTE, 7> m_statusEventFilter{};
    CGuardedText m_systemTag;
    CGuardedText m_systemGuiLabel{_bstr_t(u"")};
    CGuardedText m_languageId;
};
