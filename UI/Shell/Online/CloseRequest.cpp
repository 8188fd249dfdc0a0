/*
 * Handles closing as an exchange in steps: a click becomes a request through the base services,
 * and CanClose, OnRefused and OnMethodState settle what follows. They share m_confirmed: a yes in
 * OnButton sets it, CanClose reads it, and a failed request, a refusal or a report that no method
 * runs clears it. Bind comes first; without its pointers the button calls do nothing and a request
 * counts as failed.
 */
#include "UI/Shell/Online/CloseRequest.h"

#include "UI/Contracts/ITextResource.h"
#include "UI/Contracts/IUIController.h"
#include "UI/Shell/Areas/IActionArea.h"

#include "Platform/WinInspect.h"

#include <string>

namespace
{
void EnableButton(IActionArea* actionArea, bool enabled)
{
    if (actionArea != nullptr)
        actionArea->EnableButton(CCloseRequest::ButtonId, enabled);
}
} // namespace

void CCloseRequest::Bind(IUIController* controller, IDTMBaseServicesPtr baseServices, const _bstr_t& invokeId,
                         ITextResource* texts)
{
    m_controller = controller;
    m_baseServices = std::move(baseServices);
    m_invokeId = invokeId;
    m_texts = texts;
}

void CCloseRequest::AddButton()
{
    if (IActionArea* actionArea = ActionArea())
    {
        // Removed first, so that a repeated call does not add the same id a second time.
        actionArea->RemoveButton(ButtonId);
        actionArea->AddButton(ButtonId, Text(u"BUTTON_LABEL_CLOSE"), 0);
    }
}

void CCloseRequest::RemoveButton()
{
    if (IActionArea* actionArea = ActionArea())
        actionArea->RemoveButton(ButtonId);
}

void CCloseRequest::OnButton(bool methodRunning)
{
    IActionArea* actionArea = ActionArea();
    // Disabled before the question as well as the request; a no or a failure below enables it
    // again.
    EnableButton(actionArea, false);
    if (!methodRunning)
    {
        Request(actionArea);
        return;
    }
    IUserInteractionPtr interaction(m_baseServices.GetInterfacePtr());
    LONG answer = 0;
    const HRESULT hr = interaction != nullptr
                           ? interaction->_AskUser(IUserInteraction::MessageQuestion, Text(u"ONLINEUI_MSGBOX_TITLE"),
                                                   Text(u"ONLINEUI_CANNOT_CLOSE_UI"), IUserInteraction::ButtonsYesNo,
                                                   IUserInteraction::DefaultButtonNo, &answer)
                           : E_NOINTERFACE;
    // Both tests are needed: a failed call counts as a no, whatever it left in the answer.
    if (SUCCEEDED(hr) && answer == IUserInteraction::AnswerYes)
    {
        // The user chose to close the running method with the control: the
        // release that follows is not refused again.
        m_confirmed = true;
        // The confirmation has to be set before this call, so that a CanClose arriving while the
        // request is still running already finds it.
        Request(actionArea);
        return;
    }
    // Declined, or nobody could be asked: the control stays open, and so
    // does the way to close it.
    EnableButton(actionArea, true);
}

bool CCloseRequest::CanClose(bool methodRunning)
{
    // Reading the confirmation does not use it up: asked again during the same run, the answer is
    // still yes.
    if (!methodRunning || m_confirmed)
        return true;
    IUserInteractionPtr interaction(m_baseServices.GetInterfacePtr());
    if (interaction != nullptr)
        interaction->_ShowMessage(IUserInteraction::MessageInformation, Text(u"ONLINEUI_MSGBOX_TITLE"),
                                  Text(u"ONLINEUI_CANNOT_CLOSE_UI"));
    return false;
}

void CCloseRequest::OnRefused(bool methodRunning)
{
    // The frame keeps the control open: a confirmation to close the running
    // method no longer stands.
    m_confirmed = false;
    if (!methodRunning)
        EnableButton(ActionArea(), true);
}

void CCloseRequest::OnMethodState(bool methodRunning)
{
    // A notification while the method still runs changes nothing, so the user's yes outlasts it.
    if (!methodRunning)
        m_confirmed = false;
}

void CCloseRequest::Request(IActionArea* actionArea)
{
    // Without base services this takes the same path as a request that failed, and the button
    // comes back.
    const HRESULT hr = m_baseServices != nullptr ? m_baseServices->_CloseRequest(m_invokeId) : E_NOINTERFACE;
    if (SUCCEEDED(hr))
        return;
    Kr70WindowLog("COnlineEditModel: the close request failed (" + std::to_string(hr) + "); the control stays open");
    m_confirmed = false;
    EnableButton(actionArea, true);
}

IActionArea* CCloseRequest::ActionArea() const
{
    return m_controller != nullptr ? m_controller->GetActionArea() : nullptr;
}

_bstr_t CCloseRequest::Text(const OLECHAR* key) const
{
    return m_texts != nullptr ? m_texts->GetText(_bstr_t(key)) : _bstr_t(u"");
}
