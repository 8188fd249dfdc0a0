/*
 * Ties a function to the control named by its ProgID: the UI manager is asked both whether that
 * control is open and to have it opened.
 */
#include "Dtm/Functions/FunctionActiveX.h"

#include "Dtm/Functions/FunctionUIManager.h"
#include "Framework/IDTMNotification.h"

CFunctionActiveX::CFunctionActiveX(LONG functionId, const _bstr_t& progId, IFunctionUIManager* uiManager)
    : CFunctionBase(functionId), m_progId(progId), m_uiManager(uiManager)
{
}

bool CFunctionActiveX::IsAvailable(EOperationPhase phase)
{
    if (!CFunctionBase::IsAvailable(phase))
        return false;
    return m_uiManager == nullptr || !m_uiManager->IsControlRegistered(m_progId);
}

_bstr_t CFunctionActiveX::GetProgId()
{
    return m_progId;
}

void CFunctionActiveX::Execute(_bstr_t invokeId, IDTMNotification* notification)
{
    // Without a UI manager the test stops at false, so a given notification still receives its
    // finished signal.
    const bool accepted = m_uiManager != nullptr && m_uiManager->RequestFunctionCall(this);
    if (notification != nullptr)
        notification->SignalFunctionFinished(invokeId, accepted);
}
