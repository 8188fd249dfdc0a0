// DTM status of CDTMBaseImpl (IDTMStatus): the state, the status values that
// the open controls show (pushed to them on change as one-attribute DTMInfo
// notifications, id 1) and the checks of incoming and outgoing frame calls.
#include "Dtm/FrameRelation/DTMBaseImpl.h"

#include "Common/Conversions.h"
#include "Common/FdtEnumConverter.h"
#include "Dtm/Documents/FdtVersionExtenderBase.h"
#include "Dtm/Frame/IDeviceSpecificDtm.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Contracts/ControlNotifications.h"

namespace
{
constexpr LONG kStatusEventStateChanged = 1;
constexpr LONG kStatusEventGuiLabelChanged = 6;
} // namespace

// The value is put between single quotes without escaping, so callers must pass text free of
// quotes and markup characters; the callers here pass converted enum values and booleans.
void CDTMBaseImpl::NotifyDTMInfo(const WCHAR* attribute, const _bstr_t& value)
{
    const _bstr_t text = _bstr_t(u"<DTMInfo ") + _bstr_t(attribute) + _bstr_t(u"='") + value + _bstr_t(u"' />");
    m_uiManager.NotifyAll(NotifyDtmInfo, text);
}

// Setting the current state again is a no-op: no transition check, no event, and the reason is
// dropped. Otherwise the state machine decides first, and an exception from it leaves the status
// event unsent.
void CDTMBaseImpl::SetState(DTMState newState, bool skipCheck, const _bstr_t& reason)
{
    try
    {
        if (m_stateMachine.GetState() == newState)
            return;
        m_stateMachine.SetState(newState, skipCheck, reason);
        // Sent after the change, so a listener that calls GetState sees the new state.
        NotifyStatusEvent(kStatusEventStateChanged);
    }
    KR70_CATCH_RETHROW(u"CDTMBaseImpl::SetState")
}

// Only a real change marks the persistent data dirty and reaches the controls.
void CDTMBaseImpl::SetDataSetState(LONG dataSetState)
{
    try
    {
        // exchange stores the new value and returns the old one in a single atomic step, so if two
        // threads set the same new value at once, just one of them goes on to notify.
        if (m_dataSetState.exchange(dataSetState) == dataSetState)
            return;
        m_persistenceManager.SetDirty();
        // Reads the value again instead of using the argument, so the controls get the latest one
        // if another thread has changed it meanwhile.
        NotifyDTMInfo(u"dataSetState", CFdtEnumConverter::ToString(static_cast<EDataSetState>(GetDataSetState())));
    }
    KR70_CATCH_RETHROW(u"CDTMBaseImpl::SetDataSetState")
}

// Unlike the data set state, this value does not mark the persistent data dirty; a change is only
// shown in the controls.
void CDTMBaseImpl::SetIsCommunicating(bool communicating)
{
    try
    {
        if (m_communicating.exchange(communicating) == communicating)
            return;
        NotifyDTMInfo(u"isCommunicating", CConversions::to_string(communicating));
    }
    KR70_CATCH_RETHROW(u"CDTMBaseImpl::SetIsCommunicating")
}

DTMState CDTMBaseImpl::GetState() { return m_stateMachine.GetState(); }

LONG CDTMBaseImpl::GetDataSetState() { return m_dataSetState.load(); }

// For outgoing calls the extender of the FDT version decides; the state machine only supplies the
// state name for the message.
void CDTMBaseImpl::VerifyCondition(DTMOutgoingCondition condition)
{
    // Before Initialize there is no extender: the DTM then behaves as an
    // FDT 1.2 DTM, which allows every outgoing call (as IsFdt121 answers false).
    CFdtVersionExtenderBase* extender = m_pFdtVersionExtender.get();
    if (extender == nullptr || extender->IsOutgoingCallAllowed(condition))
        return;
    // The extender is not null here, because the test above has already returned in that case.
    throw CBaseException(KR70_POSITION(u"CDTMBaseImpl::VerifyCondition (outgoing)"), ErrorRejectedByStateMachine,
                         extender->GetOutgoingCallName(condition) + _bstr_t(u" [State:") +
                             CDTMStateMachine::GetStateName(m_stateMachine.GetState()) + _bstr_t(u"]"));
}

// For incoming calls the state machine decides by itself, so this check works without an extender,
// before Initialize too.
void CDTMBaseImpl::VerifyCondition(DTMCondition condition)
{
    if (m_stateMachine.IsConditionAllowed(condition))
        return;
    throw CBaseException(KR70_POSITION(u"CDTMBaseImpl::VerifyCondition"), ErrorRejectedByStateMachine,
                         CDTMStateMachine::GetConditionName(condition) + _bstr_t(u" [State:") +
                             CDTMStateMachine::GetStateName(m_stateMachine.GetState()) + _bstr_t(u"]"));
}

bool CDTMBaseImpl::IsBusy() { return m_busy.load(); }

// A plain flag, not a counter: after two SetBusy(true) calls, one SetBusy(false) clears it. No
// control is notified.
void CDTMBaseImpl::SetBusy(bool busy) { m_busy.store(busy); }

// The tag is not stored here but asked from the callback each time; without a callback the call is
// refused as not initialized.
_bstr_t CDTMBaseImpl::GetTag()
{
    if (m_pCallback == nullptr)
        throw CBaseException(KR70_POSITION(u"CDTMBaseImpl::GetTag"), ErrorClassNotInitialized, _bstr_t(u""));
    return m_pCallback->GetTag();
}

_bstr_t CDTMBaseImpl::GetSystemTag() { return ReadText(&CDTMBaseImpl::m_systemTag); }

_bstr_t CDTMBaseImpl::GetVersionInfo()
{
    if (m_pCallback == nullptr)
        throw CBaseException(KR70_POSITION(u"CDTMBaseImpl::GetVersionInfo"), ErrorClassNotInitialized, _bstr_t(u""));
    return m_pCallback->GetVersionInfo();
}

bool CDTMBaseImpl::IsPrivateDialogEnabled() { return m_privateDialogEnabled.load(); }

// A setter despite its name; IsPrivateDialogEnabled reads the value. Repeating the current value
// tells neither the controls nor the frame.
void CDTMBaseImpl::CanOpenPrivateDialog(bool enabled)
{
    try
    {
        if (m_privateDialogEnabled.exchange(enabled) == enabled)
            return;
        NotifyDTMInfo(u"isPrivateDialogEnabled", CConversions::to_string(enabled));
        // The availability of the DTM's functions may change with it.
        m_signals.SignalFunctionChanged();
    }
    KR70_CATCH_RETHROW(u"CDTMBaseImpl::CanOpenPrivateDialog")
}

// Answers false, not an error, while there is no extender.
bool CDTMBaseImpl::IsFdt121()
{
    CFdtVersionExtenderBase* extender = m_pFdtVersionExtender.get();
    return extender != nullptr && extender->GetFdtVersion() == FdtVersion_1_2_1;
}

_bstr_t CDTMBaseImpl::GetSystemGuiLabel() { return ReadText(&CDTMBaseImpl::m_systemGuiLabel); }

// There is no comparison with the old label, so setting the same text again raises the event too.
// The label is written first so that listeners read the new one.
void CDTMBaseImpl::SetSystemGuiLabel(const _bstr_t& label)
{
    WriteText(&CDTMBaseImpl::m_systemGuiLabel, label);
    NotifyStatusEvent(kStatusEventGuiLabelChanged);
}

// Also called by the upload and download signals, which clear the flag on success. As with the
// data set state, only a change marks the data dirty and notifies the controls.
void CDTMBaseImpl::SetIsModifiedInDevice(bool modified)
{
    try
    {
        if (m_modifiedInDevice.exchange(modified) == modified)
            return;
        m_persistenceManager.SetDirty();
        NotifyDTMInfo(u"modifiedInDevice", CConversions::to_string(modified));
    }
    KR70_CATCH_RETHROW(u"CDTMBaseImpl::SetIsModifiedInDevice")
}

bool CDTMBaseImpl::IsModifiedInDevice() { return m_modifiedInDevice.load(); }

_bstr_t CDTMBaseImpl::GetLanguageId() { return ReadText(&CDTMBaseImpl::m_languageId); }
