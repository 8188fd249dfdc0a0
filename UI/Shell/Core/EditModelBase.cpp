/*
 * Provides the defaults for an edit model: the event callbacks answer false and several
 * notifications do nothing, so a derived model overrides what it needs. Initialize stores the
 * handed-over values, and HandleEvent lets the event call back into the model through Accept. Stop
 * drops the DTM's service pointers but leaves the controller and the text resource set.
 */
#include "UI/Shell/Core/EditModelBase.h"

#include "Common/GlobalUtilities.h"
#include "UI/Contracts/IUIController.h"
#include "UI/Contracts/Events/UIEventBase.h"

void CEditModelBase::UpdateUI(LONG, const _bstr_t&)
{
}

void CEditModelBase::Initialize(IUIController* controller, ITextResource* textResource, IUnknown* dtm,
                                const _bstr_t& invokeId, const _bstr_t& progId)
{
    // Each service is asked for by QueryInterface; null when the DTM lacks it.
    m_editModelServices = dtm;
    m_baseServices = dtm;
    m_invokeId = invokeId;
    m_controller = controller;
    m_textResource = textResource;
    m_progId = progId;
}

void CEditModelBase::Start()
{
}

void CEditModelBase::Stop()
{
    m_editModelServices = nullptr;
    m_baseServices = nullptr;
}

bool CEditModelBase::HandleEvent(CUIEventBase* event)
{
    // A null event counts as not handled; otherwise the answer is what Accept returns.
    return event != nullptr && event->Accept(this);
}

void CEditModelBase::OnHelp(LONG, ULONG)
{
}

void CEditModelBase::SetFunctionCall(const _bstr_t& functionCall)
{
    m_functionCall = functionCall;
}

void CEditModelBase::SetUserLevel(const _bstr_t& userLevel)
{
    m_userLevel = userLevel;
}

bool CEditModelBase::IsEditingAllowed()
{
    if (m_controller == nullptr)
        return false;
    // Both conditions are asked of the controller on each call; the model's own m_userLevel plays
    // no part here.
    return m_controller->GetUserLevel() != _bstr_t(u"observer") && m_controller->IsRegistered();
}

bool CEditModelBase::CanClose()
{
    return true;
}

void CEditModelBase::OnViewStateChanged(LONG)
{
}

bool CEditModelBase::OnAction(CActionEvent&)
{
    return false;
}

bool CEditModelBase::OnCommand(CCommandEvent&)
{
    return false;
}

bool CEditModelBase::OnViewActivated(CViewActivatedEvent&)
{
    return false;
}

bool CEditModelBase::OnViewRequest(CViewRequestEvent&)
{
    return false;
}

bool CEditModelBase::OnBitEnumSet(CBitEnumSetEvent&)
{
    return false;
}

bool CEditModelBase::OnComboBoxSet(CComboBoxSetEvent&)
{
    return false;
}

bool CEditModelBase::OnTextDataSet(CTextDataSetEvent&)
{
    return false;
}

bool CEditModelBase::OnGenericSet(CGenericSetEvent&)
{
    return false;
}

bool CEditModelBase::OnOptionSet(COptionSetEvent&)
{
    return false;
}

_bstr_t CEditModelBase::GetText(const _bstr_t& key)
{
    // The fallback is built first and serves a missing service and a failed call alike: the key
    // "Close" gives "##Close".
    _bstr_t text = _bstr_t(u"##") + key;
    if (m_baseServices == nullptr)
        return text;
    BSTR answer = nullptr;
    // On success _bstr_t takes the BSTR over without copying and frees it later. After a failure
    // it is freed here, where null is allowed.
    if (SUCCEEDED(m_baseServices->_GetText(key, &answer)))
        text = _bstr_t(answer, false);
    else
        SysFreeString(answer);
    return text;
}

_bstr_t CEditModelBase::GetFunctionId()
{
    IXMLDOMDocument2Ptr document = CGlobalUtilities::LoadXml(m_functionCall);
    if (document == nullptr)
        return _bstr_t(u"");
    return CGlobalUtilities::GetValue(document, _bstr_t(u"//@func:functionId"), _bstr_t(u""));
}
