/*
 * Builds the control's interface in one pass and answers its buttons. Start binds the parameter
 * access before the areas and the layout are set up, and OnAction later serves the buttons added
 * here.
 */
#include "UI/Offline/EditModel.h"

#include "UI/Shell/ActionEvent.h"
#include "UI/Shell/IActionArea.h"
#include "UI/Shell/IUIController.h"

void CEditModel::Start()
{
    BindParameterAccess();
    SetUpActionArea();
    ShowBranding();
    SetUpToolbar();
    LoadWholeLayout();
    ShowFirstView();
}

void CEditModel::SetUpActionArea()
{
    if (m_controller == nullptr)
        return;
    IActionArea* actionArea = m_controller->GetActionArea();
    if (actionArea == nullptr)
        return;
    actionArea->AddButton(OkButtonId, Text(u"BUTTON_LABEL_OK"), 0);
    actionArea->AddButton(CancelButtonId, Text(u"BUTTON_LABEL_CANCEL"), 0);
    actionArea->AddButton(ApplyButtonId, Text(u"BUTTON_LABEL_APPLY"), 0);
    // An observer keeps Cancel as the only enabled button of the three.
    if (m_userLevel == _bstr_t(u"observer"))
        actionArea->EnableButton(OkButtonId, false);
    actionArea->EnableButton(ApplyButtonId, false);
}

bool CEditModel::OnAction(CActionEvent& event)
{
    // Cleared first, so that an id not handled here, which returns false, leaves the flag cleared.
    m_reloadSuppressed = false;
    switch (event.GetActionId())
    {
    // With no edits to apply or discard, OK and Cancel both just ask for the close.
    case OkButtonId:
    case CancelButtonId:
        if (m_baseServices != nullptr)
            m_baseServices->_CloseRequest(m_invokeId);
        break;
    case NavigationTreeButtonId:
        if (m_controller != nullptr)
            m_controller->SetNavigationHidden(event.GetCheckState() == 1);
        break;
    case PrintButtonId:
        OnPrintRequest();
        event.SetCheckState(2);
        break;
    default:
        return false;
    }
    m_reloadSuppressed = true;
    return true;
}
