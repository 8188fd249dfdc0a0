#include "UI/Shell/Online/EditModel.h"

#include "UI/Shell/ActionEvent.h"
#include "UI/Shell/IActionArea.h"
#include "UI/Shell/IStatusArea.h"
#include "UI/Shell/IUIController.h"

#include "Common/GlobalUtilities.h"

namespace
{
// The status bar's data source "device".
constexpr int DataSourceDevice = 3;
// Edit-session action that drops the reads waiting in the DTM.
constexpr LONG EditActionCancelReads = 6;
} // namespace

void CEditModel::Start()
{
    BindParameterAccess();
    if (m_controller != nullptr)
        m_controller->SetSplitterRatio(0.25);
    BuildUserInterface();
    ShowFirstView();
}

void CEditModel::Stop()
{
    if (m_parameterAccess != nullptr)
    {
        VARIANT_BOOL queued = VARIANT_FALSE;
        m_parameterAccess->_ManageEditSession(m_uiKind, EditActionCancelReads, _bstr_t(u""), &queued);
    }
    m_parameterAccess = nullptr;
    CEditModelBase::Stop();
}

void CEditModel::BuildUserInterface()
{
    SetUpActionArea();
    ShowBranding();
    SetUpToolbar();
    ReadDtmState();
    LoadWholeLayout();
}

void CEditModel::SetUpActionArea()
{
    if (m_controller == nullptr)
        return;
    if (IActionArea* actionArea = m_controller->GetActionArea())
    {
        actionArea->RemoveButton(CloseButtonId);
        actionArea->AddButton(CloseButtonId, Text(u"BUTTON_LABEL_CLOSE"), 0);
    }
    if (IStatusArea* statusArea = m_controller->GetStatusArea())
    {
        statusArea->SetDataSource(DataSourceDevice);
        statusArea->SetDirectMode(true);
    }
}

void CEditModel::ReadDtmState()
{
    if (m_baseServices == nullptr)
        return;
    BSTR info = nullptr;
    m_baseServices->_GetDTMInfo(&info);
    const _bstr_t text(info, false);
    try
    {
        SetDtmState(CGlobalUtilities::GetValue(CGlobalUtilities::LoadXml(text), _bstr_t(u"//@state"), _bstr_t(u"")));
    }
    catch (const _com_error&)
    {
        SetDtmState(_bstr_t(u""));
    }
}

void CEditModel::SetDtmState(const _bstr_t& state)
{
    m_isOnline = state == _bstr_t(u"Online");
}

bool CEditModel::HandleEvent(CUIEventBase* event)
{
    m_reloadSuppressed = false;
    return CEditModelBase::HandleEvent(event);
}

bool CEditModel::IsEditingAllowed()
{
    return CEditModelBase::IsEditingAllowed() && m_isOnline;
}

void CEditModel::UpdateUI(LONG notificationId, const _bstr_t& text)
{
    if (notificationId != 1)
        return;
    try
    {
        const _bstr_t state =
            CGlobalUtilities::GetValue(CGlobalUtilities::LoadXml(text), _bstr_t(u"//@state"), _bstr_t(u""));
        if (state.length() != 0)
            SetDtmState(state);
    }
    catch (...)
    {
        // A status text that does not parse changes nothing.
    }
}

bool CEditModel::OnAction(CActionEvent& event)
{
    m_reloadSuppressed = false;
    switch (event.GetActionId())
    {
    case CloseButtonId:
        if (m_controller != nullptr)
            if (IActionArea* actionArea = m_controller->GetActionArea())
                actionArea->EnableButton(CloseButtonId, false);
        if (m_baseServices != nullptr)
            m_baseServices->_CloseRequest(m_invokeId);
        break;
    case NavigationTreeButtonId:
        if (m_controller != nullptr)
            m_controller->SetNavigationHidden(event.GetCheckState() == 1);
        break;
    case PrintButtonId:
        if (m_controller != nullptr)
            ::PostMessageW(::GetParent(m_controller->GetMainWindow()), UIM_PRINT_REQUEST, 0, 0);
        event.SetCheckState(2);
        break;
    default:
        return false;
    }
    m_reloadSuppressed = true;
    return true;
}
