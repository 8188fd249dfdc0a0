/*
 * Derives a function's list answers from plain fields that the setters fill and, for the
 * availability modes that need it, from the live state of the DTM. GetLabel looks the key up on
 * every call, so no label text is cached here.
 */
#include "Dtm/Functions/FunctionBase.h"

#include "Dtm/Frame/DTMStateMachine.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Framework/LanguageSupportImpl.h"

CFunctionBase::CFunctionBase(LONG functionId) : m_functionId(functionId)
{
}

void CFunctionBase::SetStateSource(IDTMStatus* stateSource)
{
    m_stateSource = stateSource;
}

void CFunctionBase::SetAvailability(LONG mode)
{
    m_availability = mode;
}

void CFunctionBase::SetLabel(const _bstr_t& labelKey)
{
    m_labelKey = labelKey;
    // Set even for an empty key: HasDynamicLabel tells that a key was given, not what it holds.
    m_hasLabel = true;
}

bool CFunctionBase::IsCommunicationSet()
{
    if (m_stateSource == nullptr)
        return false;
    return CDTMStateMachine::IsCommunicationSetState(m_stateSource->GetState());
}

LONG CFunctionBase::GetFunctionId()
{
    return m_functionId;
}

bool CFunctionBase::IsAvailable(EOperationPhase /*phase*/)
{
    switch (m_availability)
    {
    case FunctionAvailability_communicationSet:
        return IsCommunicationSet();
    case FunctionAvailability_communicationNotSet:
        // With no state source the inner answer is false, so mode 1 is enabled here while mode 0
        // is not.
        return !IsCommunicationSet();
    default:
        return true;
    }
}

bool CFunctionBase::IsVisible(EOperationPhase /*phase*/)
{
    return true;
}

bool CFunctionBase::IsChecked(EOperationPhase /*phase*/)
{
    return false;
}

bool CFunctionBase::HasDynamicLabel()
{
    return m_hasLabel;
}

_bstr_t CFunctionBase::GetLabel()
{
    CLanguageSupportImpl* language = GetLanguageSupport();
    if (language->HasText(m_labelKey))
        return language->GetText(m_labelKey);
    return m_labelKey;
}
