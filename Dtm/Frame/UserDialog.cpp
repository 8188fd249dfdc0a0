/*
 * Fills a message template with the caller's values, hands the resulting XML to the frame and, in
 * the full form, reads the pressed button from the reply. Both ShowDialog forms go through Show
 * and differ in the template and in whether they pass button pointers. Exceptions raised in Show
 * leave the short form, while the full form catches them and returns its preset result.
 */
#include "Dtm/Frame/UserDialog.h"

#include "Dtm/Frame/IContainerServices.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

namespace
{
// The button attributes are preset because the short form passes null pointers, so Show leaves
// them as written here.
constexpr const WCHAR* kShortTemplate =
    u"<?xml version='1.0'?><FDT xmlns='x-schema:FDTUserMessageSchema.xml' "
    u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><FDTUserMessage messageType='' messageButtons='buttonsOk' "
    u"messageDefault='buttonOk' title='' ><TextLine fdt:string=''/></FDTUserMessage></FDT>";

constexpr const WCHAR* kFullTemplate =
    u"<?xml version='1.0'?><FDT xmlns='x-schema:FDTUserMessageSchema.xml' "
    u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><FDTUserMessage messageType='' messageButtons='' "
    u"messageDefault='' title='' ><TextLine fdt:string=''/></FDTUserMessage></FDT>";

} // namespace

CUserDialog::CUserDialog(IContainerServices* containerServices) : m_pContainerServices(containerServices)
{
}

void CUserDialog::ShowDialog(EMessageType messageType, const _bstr_t& title, const _bstr_t& text)
{
    Show(kShortTemplate, messageType, title, text, nullptr, nullptr);
}

EMessageResult CUserDialog::ShowDialog(EMessageType messageType, const _bstr_t& title, const _bstr_t& text,
                                       EMessageButtons buttons, EMessageDefault defaultButton)
{
    EMessageResult result = MessageResult_nobutton;
    try
    {
        const _bstr_t answer = Show(kFullTemplate, messageType, title, text, &buttons, &defaultButton);
        IXMLDOMDocument2Ptr answerDocument = GetXMLLoader()->LoadFromString(answer, false, GetNullNamespaceManager());
        const _bstr_t pressed = CXMLUtilities::GetNodeValue(answerDocument, u"//@resultMessage", true);
        CFdtEnumConverter::FromString(pressed, result);
    }
    KR70_CATCH_LOG(_bstr_t(u""), u"CUserDialog::ShowDialog")
    return result;
}

_bstr_t CUserDialog::Show(const WCHAR* messageTemplate, EMessageType messageType, const _bstr_t& title,
                          const _bstr_t& text, const EMessageButtons* buttons, const EMessageDefault* defaultButton)
{
    // Checked here and not in the constructor, so a dialog object can be built without a frame;
    // the full form turns this exception into a log entry and MessageResult_nobutton.
    if (m_pContainerServices == nullptr)
        throw CBaseException(KR70_POSITION(u"CUserDialog::ShowDialog"), ErrorClassNotInitialized, _bstr_t(u""));

    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(messageTemplate, false, GetNullNamespaceManager());
    CXMLUtilities::SetNodeValue(document, u"//TextLine/@fdt:string", text);
    CXMLUtilities::SetNodeValue(document, u"//FDTUserMessage/@title", title);
    CXMLUtilities::SetNodeValue(document, u"//FDTUserMessage/@messageType", CFdtEnumConverter::ToString(messageType));
    // A null pointer keeps the template's value; the full form passes the addresses of its own
    // parameters, which stay valid for the whole call.
    if (buttons != nullptr)
        CXMLUtilities::SetNodeValue(document, u"//FDTUserMessage/@messageButtons", CFdtEnumConverter::ToString(*buttons));
    if (defaultButton != nullptr)
        CXMLUtilities::SetNodeValue(document, u"//FDTUserMessage/@messageDefault",
                                    CFdtEnumConverter::ToString(*defaultButton));

    // Serialized only after the last SetNodeValue, so the string that is validated is the same one
    // the frame receives.
    const _bstr_t xml = document->Getxml();
    GetXMLLoader()->Validate(KR70_POSITION(u"CUserDialog::ShowDialog"), xml, true);
    return m_pContainerServices->UserDialog(xml);
}
