/*
 * Builds the page that shows the meaning of one response code, with a caption, a text and an OK
 * button. The constructor first lets the writer create the layout and then fills the data and
 * response elements of the same document. The shown text comes from GetStatusText, which looks the
 * code up in the command table of the communication service.
 */
#include "DeviceModel/Methods/BuiltInDisplayResponseStatus.h"

#include "Common/Conversions.h"
#include "DeviceModel/Hart/Command.h"
#include "DeviceModel/Hart/CommandAssembler.h"
#include "DeviceModel/Hart/HARTResponseCode.h"
#include "DeviceModel/Hart/ICommandBasedCommunication.h"
#include "DeviceModel/UI/LayoutDescriptionWriter.h"
#include "Dtm/DeviceModel/ICommunication.h"
#include "Framework/LanguageSupport.h"

CBuiltInDisplayResponseStatus::CBuiltInDisplayResponseStatus(const _bstr_t& title, ICommunication* communication,
                                                             ULONG commandNumber, BYTE responseCode)
    : CBuiltInUIBase(title), m_pCommunication(communication)
{
    LayoutDescriptionWriter writer(m_document);
    writer.AddGenericView(1, 0, false, 0);
    writer.AddCaptionControl(1, GetText(GetTitle()));
    writer.AddStaticTextControl(2, _bstr_t(u"static_control"), _bstr_t(u""));
    writer.AddOverwriteSize(400, 100);
    writer.AddButtonControl(3, _bstr_t(u"ok"), GetText(_bstr_t(u"METHOD_LABEL_OK")));
    writer.SetGroupType(1);

    // Has to follow the writer calls, since the result is used without a null check. The tag
    // repeats the name given to the static text control, which ties the label to it.
    IXMLDOMElementPtr data = m_document->selectSingleNode(_bstr_t(u"//ControlData"));
    data->setAttribute(_bstr_t(u"tag"), _variant_t(_bstr_t(u"static_control")));
    data->setAttribute(_bstr_t(u"label"), _variant_t(GetStatusText(commandNumber, responseCode)));
    // Presets the response with the name of the page's only button.
    IXMLDOMElementPtr response = m_document->selectSingleNode(_bstr_t(u"//Response"));
    response->setAttribute(_bstr_t(u"clicked"), _variant_t(_bstr_t(u"ok")));
}

_bstr_t CBuiltInDisplayResponseStatus::GetStatusText(ULONG commandNumber, BYTE responseCode)
{
    // The cast also gives null for a null service, so both cases end in the empty text.
    auto* commands = dynamic_cast<ICommandBasedCommunication*>(m_pCommunication);
    if (commands == nullptr || commands->GetCommandAssembler() == nullptr)
        return _bstr_t(u"");
    const CHARTCommand* command = commands->GetCommandAssembler()->GetHARTCommand(commandNumber);
    // An unknown command leaves the entry null, just like an unknown code. Code 5 without an entry
    // then ends the text with ": 5".
    const CHARTResponseCode* entry = command != nullptr ? command->GetResponseCode(responseCode) : nullptr;
    _bstr_t text = GetText(_bstr_t(u"DISPLAY_RESPONSE_STATUS"));
    text += _bstr_t(u": ");
    // A code the table does not define is shown by its number.
    text += entry != nullptr ? GetText(entry->m_descriptionKey) : CConversions::to_string(static_cast<int>(responseCode));
    return text;
}
