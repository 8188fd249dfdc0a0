/*
 * Turns a control's messages and questions into modal calls on the container's dialog, with the
 * raw numbers cast to the dialog's enums unchecked; a message reports success either way, while a
 * question hands back the answer.
 */
#include "Dtm/CoreImpl/UserInteraction.h"

#include "Dtm/CoreImpl/CoreParts.h"
#include "Dtm/Frame/IContainerServices.h"
#include "Dtm/Frame/ILogSource.h"
#include "Dtm/Frame/UserDialog.h"

using CoreParts::Copy;

HRESULT CUserInteraction::_ShowMessage(LONG messageType, BSTR title, BSTR text)
{
    const Threading::CThreadContextScope texts(m_texts);
    // The frame's answer, and a frame that refuses the dialog, change nothing.
    CoreParts::Contained(m_log, u"CUserInteraction::_ShowMessage", [&] {
        CUserDialog(&m_container).ShowDialog(static_cast<EMessageType>(messageType), Copy(title), Copy(text));
    });
    return S_OK;
}

HRESULT CUserInteraction::_AskUser(LONG messageType, BSTR title, BSTR text, LONG buttons, LONG defaultButton,
                                   LONG* answer)
{
    const Threading::CThreadContextScope texts(m_texts);
    // Checked before the dialog opens, so that the user is not asked a question whose answer has
    // nowhere to go.
    if (answer == nullptr)
        return E_POINTER;
    CUserDialog dialog(&m_container);
    *answer = dialog.ShowDialog(static_cast<EMessageType>(messageType), Copy(title), Copy(text),
                                static_cast<EMessageButtons>(buttons), static_cast<EMessageDefault>(defaultButton));
    return S_OK;
}
