// CFrameStatus: the state, the status values that the open controls show
// (pushed to them on change as one-attribute DTMInfo notifications, id 1),
// the FDT version selection and the checks of incoming and outgoing frame
// calls.
#include "Dtm/FrameRelation/FrameStatus.h"

#include "Common/Conversions.h"
#include "Common/FdtEnumConverter.h"
#include "Dtm/DeviceModel/IDataSetPersistence.h"
#include "Dtm/Documents/FdtVersionExtenderBase.h"
#include "Dtm/Documents/FdtVersionExtender_1_2.h"
#include "Dtm/Documents/FdtVersionExtender_1_2_1.h"
#include "Dtm/Functions/IDeviceSpecificDtm.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/Logger.h"
#include "Framework/Threading/AutoLock.h"
#include "Contracts/ControlNotifications.h"

namespace
{
// Event ids double as indexes into m_statusEventFilter, so a new id has to stay below that array's
// size of 7 or NotifyStatusEvent ignores it.
constexpr LONG kStatusEventStateChanged = 1;
constexpr LONG kStatusEventGuiLabelChanged = 6;
constexpr LONG kLevelWarning = 2;
constexpr LONG kLevelLibraryTrace = 5;

// The DTM tag as the source of log entries; empty when it cannot be had.
_bstr_t LogSource(IDTMStatus& status) noexcept
{
    // GetTag throws while the status is detached or before Open has handed over the device object.
    // Catching that here lets SetFdtVersion write its log entries at such a moment, just with an
    // empty source.
    try
    {
        return status.GetTag();
    }
    catch (...)
    {
        // A log source is never worth a failure.
    }
    return _bstr_t();
}
} // namespace

CFrameStatus::CFrameStatus(IDTMNotification& signals) : m_signals(signals) {}

// The extender was built with a pointer to this object. Members are destroyed in reverse order of
// declaration, so without the explicit reset the guarded texts and the filter would be gone before
// the extender's destructor runs.
CFrameStatus::~CFrameStatus()
{
    m_extender.reset();
}

void CFrameStatus::Wire(IDataSetPersistence& persistence, IControlNotification& controls) noexcept
{
    m_persistence = &persistence;
    m_controls = &controls;
}

void CFrameStatus::Attach() noexcept { m_attached.store(true, std::memory_order_release); }

// Separate from Attach: between the two calls the status answers its own values, while GetTag and
// GetVersionInfo still throw.
void CFrameStatus::Open(IDeviceSpecificDtm* device) noexcept { m_device.store(device, std::memory_order_release); }

void CFrameStatus::Detach() noexcept
{
    // The flag falls first, so a call arriving from here on is refused by VerifyAttached before
    // the device pointer is cleared. The status values and texts are not reset.
    m_attached.store(false, std::memory_order_release);
    m_device.store(nullptr, std::memory_order_release);
    m_extender.reset();
}

void CFrameStatus::VerifyAttached(const WCHAR* position) const
{
    if (!IsAttached())
        throw CBaseException(KR70_POSITION(position), ErrorClassNotInitialized, _bstr_t(u""));
}

IDeviceSpecificDtm& CFrameStatus::Device(const WCHAR* position) const
{
    VerifyAttached(position);
    // Loaded once into a local, so the pointer tested for null is the same one that is returned.
    IDeviceSpecificDtm* device = m_device.load(std::memory_order_acquire);
    if (device == nullptr)
        throw CBaseException(KR70_POSITION(position), ErrorClassNotInitialized, _bstr_t(u""));
    return *device;
}

// Builds a single-attribute element: attribute isCommunicating with value T becomes <DTMInfo
// isCommunicating='T' />. The value is inserted as it stands between apostrophes, so callers pass
// plain enum or flag texts.
void CFrameStatus::NotifyDTMInfo(const WCHAR* attribute, const _bstr_t& value)
{
    if (m_controls == nullptr)
        return;
    const _bstr_t text = _bstr_t(u"<DTMInfo ") + _bstr_t(attribute) + _bstr_t(u"='") + value + _bstr_t(u"' />");
    m_controls->NotifyAll(NotifyDtmInfo, text);
}

void CFrameStatus::SetDataSetDirty()
{
    if (m_persistence != nullptr)
        m_persistence->SetDirty();
}

// ---- Texts ----

void CFrameStatus::SetSystemTag(const _bstr_t& systemTag) { m_systemTag.Set(systemTag); }

// Has no attached check, unlike the IDTMStatus setters, and tells no control.
void CFrameStatus::SetLanguageId(const _bstr_t& languageId) { m_languageId.Set(languageId); }

// ---- FDT version ----

void CFrameStatus::SelectFdt12() { m_extender = std::make_unique<CFdtVersionExtender_1_2>(this); }

void CFrameStatus::SetFdtVersion(LONG fdtVersion)
{
    if (m_extender && m_extender->GetFdtVersion() == fdtVersion)
        return;
    // From here until the new extender is in place there is none, and VerifyCondition and IsFdt121
    // answer as for FDT 1.2.
    m_extender.reset();

    if (fdtVersion == FdtVersion_1_2_1)
    {
        m_extender = std::make_unique<CFdtVersionExtender_1_2_1>(this);
    }
    else
    {
        if (fdtVersion != FdtVersion_1_2)
        {
            GetLogger()->Log(kLevelWarning, LogSource(*this), KR70_POSITION(u"CFrameStatus::SetFdtVersion"),
                             _bstr_t(u"Unknown Fdt Version, fall back to 1.2"), _bstr_t(u""));
        }
        m_extender = std::make_unique<CFdtVersionExtender_1_2>(this);
    }
    // The version is read back from the new extender, not taken from the argument, so after a
    // fallback the entry names the version really in use.
    GetLogger()->Log(kLevelLibraryTrace, LogSource(*this), KR70_POSITION(u"CFrameStatus::SetFdtVersion"),
                     _bstr_t(u"Running in ") +
                         CFdtEnumConverter::ToString(static_cast<EFdtVersion>(m_extender->GetFdtVersion())),
                     _bstr_t(u""));
}

BYTE CFrameStatus::NotifyStatusEvent(LONG eventId)
{
    // The range is checked while the id is still signed; cast first, -1 would turn into a huge
    // index.
    if (eventId < 0 || eventId >= static_cast<LONG>(m_statusEventFilter.size()))
        return 0;
    const BYTE filter = m_statusEventFilter[static_cast<size_t>(eventId)];
    // The byte is returned whether or not the event was delivered, so a result of 1 does not prove
    // that a device object was there.
    if (filter == 1 && IsAttached())
        if (IDeviceSpecificDtm* device = m_device.load(std::memory_order_acquire))
            device->OnStatusEvent(eventId);
    return filter;
}

// ---- IDTMStatus ----

void CFrameStatus::SetState(DTMState newState, bool skipCheck, const _bstr_t& reason)
{
    // Checked outside the try, so the exception leaves with this position alone and does not pass
    // through the rethrow below.
    VerifyAttached(u"CFrameStatus::SetState");
    try
    {
        // Setting the current state again is a silent success: neither skipCheck nor the state
        // machine's rules are consulted and no event is raised.
        if (m_stateMachine.GetState() == newState)
            return;
        m_stateMachine.SetState(newState, skipCheck, reason);
        NotifyStatusEvent(kStatusEventStateChanged);
    }
    KR70_CATCH_RETHROW(u"CFrameStatus::SetState")
}

void CFrameStatus::SetDataSetState(LONG dataSetState)
{
    VerifyAttached(u"CFrameStatus::SetDataSetState");
    try
    {
        // The exchange stores and compares in one atomic step. Going from 0 to 2 it returns 0 and
        // the change is announced; a second thread also setting 2 gets 2 back and returns, so the
        // change is announced once.
        if (m_dataSetState.exchange(dataSetState) == dataSetState)
            return;
        SetDataSetDirty();
        // Reads the stored value again, so if another thread has changed it meanwhile the controls
        // get the newer one.
        NotifyDTMInfo(u"dataSetState",
                      CFdtEnumConverter::ToString(static_cast<EDataSetState>(m_dataSetState.load())));
    }
    KR70_CATCH_RETHROW(u"CFrameStatus::SetDataSetState")
}

void CFrameStatus::SetIsCommunicating(bool communicating)
{
    VerifyAttached(u"CFrameStatus::SetIsCommunicating");
    try
    {
        // Communicating is not part of the data set, so a change is shown to the controls but
        // marks nothing dirty.
        if (m_communicating.exchange(communicating) == communicating)
            return;
        NotifyDTMInfo(u"isCommunicating", CConversions::to_string(communicating));
    }
    KR70_CATCH_RETHROW(u"CFrameStatus::SetIsCommunicating")
}

DTMState CFrameStatus::GetState()
{
    VerifyAttached(u"CFrameStatus::GetState");
    return m_stateMachine.GetState();
}

LONG CFrameStatus::GetDataSetState()
{
    VerifyAttached(u"CFrameStatus::GetDataSetState");
    return m_dataSetState.load();
}

void CFrameStatus::VerifyCondition(DTMOutgoingCondition condition)
{
    VerifyAttached(u"CFrameStatus::VerifyCondition");
    // Before the relation's Initialize there is no extender: the DTM then
    // behaves as an FDT 1.2 DTM, which allows every outgoing call (as
    // IsFdt121 answers false).
    CFdtVersionExtenderBase* extender = m_extender.get();
    if (extender == nullptr || extender->IsOutgoingCallAllowed(condition))
        return;
    // The message joins the call's name and the current state, as in "name [State:state]";
    // "(outgoing)" in the position tells this overload from the one for incoming calls.
    throw CBaseException(KR70_POSITION(u"CFrameStatus::VerifyCondition (outgoing)"), ErrorRejectedByStateMachine,
                         extender->GetOutgoingCallName(condition) + _bstr_t(u" [State:") +
                             CDTMStateMachine::GetStateName(m_stateMachine.GetState()) + _bstr_t(u"]"));
}

void CFrameStatus::VerifyCondition(DTMCondition condition)
{
    VerifyAttached(u"CFrameStatus::VerifyCondition");
    // Incoming calls are judged by the state machine alone, so the selected FDT version plays no
    // part here.
    if (m_stateMachine.IsConditionAllowed(condition))
        return;
    throw CBaseException(KR70_POSITION(u"CFrameStatus::VerifyCondition"), ErrorRejectedByStateMachine,
                         CDTMStateMachine::GetConditionName(condition) + _bstr_t(u" [State:") +
                             CDTMStateMachine::GetStateName(m_stateMachine.GetState()) + _bstr_t(u"]"));
}

bool CFrameStatus::IsBusy()
{
    VerifyAttached(u"CFrameStatus::IsBusy");
    return m_busy.load();
}

void CFrameStatus::SetBusy(bool busy)
{
    VerifyAttached(u"CFrameStatus::SetBusy");
    // A plain store without comparison: no control is notified, and whoever needs the flag asks
    // IsBusy.
    m_busy.store(busy);
}

_bstr_t CFrameStatus::GetTag() { return Device(u"CFrameStatus::GetTag").GetTag(); }

_bstr_t CFrameStatus::GetSystemTag()
{
    VerifyAttached(u"CFrameStatus::GetSystemTag");
    return m_systemTag.Get();
}

_bstr_t CFrameStatus::GetVersionInfo() { return Device(u"CFrameStatus::GetVersionInfo").GetVersionInfo(); }

bool CFrameStatus::IsPrivateDialogEnabled()
{
    VerifyAttached(u"CFrameStatus::IsPrivateDialogEnabled");
    return m_privateDialogEnabled.load();
}

void CFrameStatus::CanOpenPrivateDialog(bool enabled)
{
    VerifyAttached(u"CFrameStatus::CanOpenPrivateDialog");
    try
    {
        if (m_privateDialogEnabled.exchange(enabled) == enabled)
            return;
        // The controls are told before the frame; if this throws, the function-changed signal is
        // not sent.
        NotifyDTMInfo(u"isPrivateDialogEnabled", CConversions::to_string(enabled));
        // The availability of the DTM's functions may change with it.
        m_signals.SignalFunctionChanged();
    }
    KR70_CATCH_RETHROW(u"CFrameStatus::CanOpenPrivateDialog")
}

bool CFrameStatus::IsFdt121()
{
    VerifyAttached(u"CFrameStatus::IsFdt121");
    CFdtVersionExtenderBase* extender = m_extender.get();
    // False has two causes: no extender yet, or one for another version.
    return extender != nullptr && extender->GetFdtVersion() == FdtVersion_1_2_1;
}

_bstr_t CFrameStatus::GetSystemGuiLabel()
{
    VerifyAttached(u"CFrameStatus::GetSystemGuiLabel");
    return m_systemGuiLabel.Get();
}

void CFrameStatus::SetSystemGuiLabel(const _bstr_t& label)
{
    VerifyAttached(u"CFrameStatus::SetSystemGuiLabel");
    // Stored without comparing, so the event below is raised even for an unchanged label. Set has
    // released the text's lock by then, so a handler can read the label back.
    m_systemGuiLabel.Set(label);
    NotifyStatusEvent(kStatusEventGuiLabelChanged);
}

void CFrameStatus::SetIsModifiedInDevice(bool modified)
{
    VerifyAttached(u"CFrameStatus::SetIsModifiedInDevice");
    try
    {
        // Clearing the flag counts as a change too: true to false marks the data set dirty, while
        // false to false does nothing.
        if (m_modifiedInDevice.exchange(modified) == modified)
            return;
        SetDataSetDirty();
        NotifyDTMInfo(u"modifiedInDevice", CConversions::to_string(modified));
    }
    KR70_CATCH_RETHROW(u"CFrameStatus::SetIsModifiedInDevice")
}

bool CFrameStatus::IsModifiedInDevice()
{
    VerifyAttached(u"CFrameStatus::IsModifiedInDevice");
    return m_modifiedInDevice.load();
}

_bstr_t CFrameStatus::GetLanguageId()
{
    VerifyAttached(u"CFrameStatus::GetLanguageId");
    return m_languageId.Get();
}

// ---- IFrameRelationState ----

bool CFrameStatus::IsCommunicationSet()
{
    VerifyAttached(u"CFrameStatus::IsCommunicationSet");
    // Answers from the state machine, not from m_communicating, which SetIsCommunicating keeps
    // separately; the two can differ.
    return m_stateMachine.IsCommunicationSet();
}
