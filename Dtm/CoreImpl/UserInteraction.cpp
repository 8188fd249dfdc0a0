#include "Dtm/CoreImpl/UserInteraction.h"

#include "Dtm/CoreImpl/DtmServices.h"
#include "Dtm/Frame/UserDialog.h"

using CoreParts::Copy;

HRESULT CUserInteraction::_ShowMessage(LONG messageType, BSTR title, BSTR text)
{
    const Threading::CThreadContextScope texts(m_dtm.Texts());
    // The frame's answer, and a frame that refuses the dialog, change nothing.
    m_dtm.Contained(u"CUserInteraction::_ShowMessage", [&] {
        CUserDialog(&m_dtm.Container()).ShowDialog(static_cast<EMessageType>(messageType), Copy(title), Copy(text));
    });
    return S_OK;
}

HRESULT CUserInteraction::_AskUser(LONG messageType, BSTR title, BSTR text, LONG buttons, LONG defaultButton,
                                   LONG* answer)
{
    const Threading::CThreadContextScope texts(m_dtm.Texts());
    if (answer == nullptr)
        return E_POINTER;
    CUserDialog dialog(&m_dtm.Container());
    *answer = dialog.ShowDialog(static_cast<EMessageType>(messageType), Copy(title), Copy(text),
                                static_cast<EMessageButtons>(buttons), static_cast<EMessageDefault>(defaultButton));
    return S_OK;
}
