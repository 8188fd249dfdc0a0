/*
 * Builds the XML documents of the pages that ask the user for a value, and takes the answer back.
 * Each constructor expands the message, writes the layout, and stores a preset answer in the
 * Response node of the same document. The page is then run by the library, which calls Finish once
 * an answer other than Cancel has arrived. For the two value pages Finish writes the entered text
 * to its target and records a status; the list page leaves Finish empty, and its result is read
 * with GetSelection after the run.
 */
#include "DeviceModel/Methods/BuiltInInputPages.h"

#include "Common/Conversions.h"
#include "DeviceModel/Parameters/ILocalVariableAccess.h"
#include "DeviceModel/UI/LayoutDescriptionWriter.h"
#include "DeviceModel/UI/ParameterDescriptionBuilder.h"
#include "Dtm/DeviceModel/IPrimitiveParameter.h"
#include "Dtm/DeviceModel/IValueWrapper.h"
#include "Framework/LanguageSupport.h"
#include "Framework/XMLUtilities.h"
#include "Contracts/ParameterTypes.h"

#include <string>

namespace
{
// A local variable when it is a primitive parameter, or null (no variable by
// that name, or one of another kind).
IParameter* PrimitiveOf(IParameter* variable)
{
    return variable != nullptr && variable->AsPrimitive() != nullptr ? variable : nullptr;
}

_bstr_t Unsigned(ULONG value)
{
    return CConversions::to_string(value);
}

// The ids differ by page because they follow its other controls: 4 and 5 behind input control 3,
// but 3 and 4 behind the list page's combo box 2.
void WriteOkCancel(LayoutDescriptionWriter& writer, ULONG okId, ULONG cancelId)
{
    writer.AddButtonControl(okId, _bstr_t(u"ok"), GetText(_bstr_t(u"METHOD_LABEL_OK")));
    writer.SetGroupType(1);
    writer.AddButtonControl(cancelId, _bstr_t(u"cancel"), GetText(_bstr_t(u"METHOD_LABEL_CANCEL")));
    writer.SetGroupType(1);
}

// Appends the answer's "Value" and presets "clicked" to "ok".
void WriteResponse(IXMLDOMDocument2Ptr document, const _bstr_t& tag, const _variant_t& value)
{
    // The document must already hold a Response node, since a call through an empty smart pointer
    // throws _com_error.
    IXMLDOMElementPtr response = document->selectSingleNode(_bstr_t(u"//Response"));
    IXMLDOMElementPtr element = document->createElement(_bstr_t(u"Value"));
    response->appendChild(element);
    element->setAttribute(_bstr_t(u"tag"), _variant_t(tag));
    element->setAttribute(_bstr_t(u"value"), value);
    response->setAttribute(_bstr_t(u"clicked"), _variant_t(_bstr_t(u"ok")));
}

IXMLDOMElementPtr ControlData(IXMLDOMDocument2Ptr document)
{
    return document->selectSingleNode(_bstr_t(u"//ControlData"));
}
}

// Chooses the control by value type: text for numbers and plain ASCII, a combo box for
// enumerations and indexes, a bit list for bit enumerations, and a control of its own for packed
// ASCII. The range tests rely on the 8 to 32 bit members of each type family having consecutive
// values. A type that matches no branch adds nothing, and the page is then shown without an input
// control.
void AddParameterControl(const _bstr_t& label, IPrimitiveParameter* primitive, LayoutDescriptionWriter& writer,
                         ULONG controlId)
{
    IParameter* parameter = primitive != nullptr ? &primitive->AsParameter() : nullptr;
    if (parameter == nullptr || parameter->GetKind() != EPrimitive)
        return;
    // The tag is the parameter id in decimal, the same text the page gives its preset answer, so
    // control and answer carry one key.
    const _bstr_t tag = Unsigned(parameter->GetId());
    // An empty message falls back to the parameter's own label, so the control does not lose its
    // caption.
    const _bstr_t text = label.length() != 0 ? label : GetText(parameter->GetLabel());
    const ULONG type = primitive->GetType();
    if (IsNumericParameterType(type) || type == EAscii)
    {
        writer.AddTextControl(controlId, tag, text, 0);
    }
    else if ((type >= EEnum8 && type <= EEnum32) || (type >= EIndex8 && type <= EIndex32))
    {
        writer.AddComboBoxControl(controlId, tag, text);
    }
    else if (type >= EBitEnum8 && type <= EBitEnum32)
    {
        writer.AddBitEnumeratedControl(controlId, tag, text);
        if (const CBitEnumFacet bits = primitive->AsBitEnum())
            for (LONG i = 0; i < bits.GetBitCount(); ++i)
            {
                // Label and help are looked up by the bit's value, not by its position i in the
                // list.
                const ULONG value = static_cast<ULONG>(bits.GetBitValueAt(i));
                writer.AddBitEnumerator(GetText(bits.GetBitLabel(value)), value, GetText(bits.GetBitHelp(value)));
            }
    }
    else if (type == EPackedAscii)
    {
        writer.AddPackedAsciiControl(controlId, tag, text, 0);
    }
}

CBuiltInGetDevVarValue::CBuiltInGetDevVarValue(const _bstr_t& title, const _bstr_t& message,
                                               CHARTMethodEnvironment* environment,
                                               ILocalVariableAccess* localVariables, const VariableIds& variableIds,
                                               IPrimitiveParameter* parameter)
    : CBuiltInGetParameterValue(title, parameter), CBuiltInEmbedVarBase(environment, localVariables, variableIds)
{
    // Expansion needs the environment, the local variables and the id list, which the base
    // constructors have stored by now. It comes first because it can throw.
    const _bstr_t text = StripLeadingNewline(ExpandMessage(message));
    LayoutDescriptionWriter writer(m_document);
    writer.AddGenericView(1, 0, false, 0);
    writer.AddCaptionControl(1, GetTrimmedTitleText());
    AddParameterControl(text, m_pParameter, writer, 3);
    WriteOkCancel(writer, 4, 5);

    IXMLDOMElementPtr data = ControlData(m_document);
    CParameterDescriptionBuilder builder(nullptr);
    IParameter& shown = m_pParameter->AsParameter();
    builder.FillDescription(data, shown);
    // Set after FillDescription, so that this value stays whatever the builder wrote for the
    // attribute.
    data->setAttribute(_bstr_t(u"modified"), _variant_t(_bstr_t(u"0")));
    // The label shows the message as the layout does: expanded.
    CXMLUtilities::SetNodeValue(m_document, _bstr_t(u"/MethodPage/ControlData/@label"), _variant_t(text));

    // The preset answer is the parameter's present value, so the document holds a complete answer
    // before the user has entered anything.
    WriteResponse(m_document, Unsigned(shown.GetId()), _variant_t(shown.GetEngineeringValue()));
}

// Only the outcome is kept: the error text is dropped, and the body sees the status that
// get_dev_var_value returns. A rejected text is therefore a normal result and not an exception.
void CBuiltInGetDevVarValue::Finish()
{
    _bstr_t error;
    m_status = m_pParameter->AsParameter().SetFromEngineeringValue(GetResponseValue(), error) ? StatusAccepted
                                                                                              : StatusNotTaken;
}

CBuiltInGetLocalVarValue::CBuiltInGetLocalVarValue(ILocalVariableAccess* localVariables, const _bstr_t& title,
                                                   CHARTMethodEnvironment* environment, const _bstr_t& message,
                                                   const VariableIds& variableIds, const _bstr_t& name)
    : CBuiltInUIBase(title), CBuiltInEmbedVarBase(environment, localVariables, variableIds), m_name(name)
{
    // Without such a variable the page is still built: it shows the message and the two buttons,
    // presets an empty answer under tag "0", and Finish later reports StatusNotTaken.
    if (m_pLocalVariables != nullptr)
        m_pVariable = PrimitiveOf(m_pLocalVariables->GetLocalVariable(name));
    const _bstr_t text = StripLeadingNewline(ExpandMessage(message));
    LayoutDescriptionWriter writer(m_document);
    writer.AddGenericView(1, 0, false, 0);
    writer.AddCaptionControl(1, GetTrimmedTitleText());
    writer.AddStaticTextControl(2, _bstr_t(u"static_control"), text);
    if (m_pVariable != nullptr)
    {
        const _bstr_t tag = Unsigned(m_pVariable->GetId());
        IValueWrapper* wrapper = m_pVariable->GetValueWrapper();
        // Both branches use control id 3 and the same tag, so the answer is handled alike
        // whichever control is shown.
        if (wrapper != nullptr && wrapper->IsNumeric(0))
            AddNumericControl(tag, name);
        else
            writer.AddTextControl(3, tag, name, 0);
    }
    WriteOkCancel(writer, 4, 5);

    if (m_pVariable != nullptr)
    {
        IXMLDOMElementPtr data = ControlData(m_document);
        CParameterDescriptionBuilder builder(nullptr);
        builder.FillDescription(data, *m_pVariable);
        data->setAttribute(_bstr_t(u"modified"), _variant_t(_bstr_t(u"0")));
        // The message already stands in static control 2 and the variable's name labels the input,
        // so the description carries no label of its own.
        data->setAttribute(_bstr_t(u"label"), _variant_t(_bstr_t(u"")));
        WriteResponse(m_document, Unsigned(m_pVariable->GetId()), _variant_t(m_pVariable->GetEngineeringValue()));
    }
    else
    {
        WriteResponse(m_document, _bstr_t(u"0"), _variant_t(_bstr_t(u"")));
    }
}

// Adds the element to the document directly instead of through the layout writer. AddGenericView
// must have run before, because the control is appended to that node; without it the call throws
// E_POINTER.
void CBuiltInGetLocalVarValue::AddNumericControl(const _bstr_t& tag, const _bstr_t& label)
{
    IXMLDOMElementPtr control = m_document->createElement(_bstr_t(u"FdtNumericControl"));
    IXMLDOMNodePtr view = m_document->selectSingleNode(_bstr_t(u"//GenericView"));
    if (!view)
        throw _com_error(E_POINTER);
    view->appendChild(control);
    control->setAttribute(_bstr_t(u"controlId"), _variant_t(_bstr_t(u"3")));
    control->setAttribute(_bstr_t(u"label"), _variant_t(label));
    control->setAttribute(_bstr_t(u"tag"), _variant_t(tag));
}

void CBuiltInGetLocalVarValue::Finish()
{
    // Set first, so that the early return for a missing variable leaves the right status.
    m_status = StatusNotTaken;
    const _bstr_t value = GetResponseValue();
    // The variable is looked up again by name instead of using m_pVariable, so the value goes to
    // what the run holds under that name when the answer arrives.
    auto* variable = m_pLocalVariables != nullptr
                         ? PrimitiveOf(m_pLocalVariables->GetLocalVariable(m_name))
                         : nullptr;
    if (variable == nullptr)
        return;
    _bstr_t error;
    if (variable->SetFromEngineeringValue(value, error))
        m_status = StatusAccepted;
}

CBuiltInSelectFromList::CBuiltInSelectFromList(const _bstr_t& title, CHARTMethodEnvironment* environment,
                                               ILocalVariableAccess* localVariables, const _bstr_t& message,
                                               const VariableIds& variableIds, const _bstr_t& list)
    : CBuiltInUIBase(title), CBuiltInEmbedVarBase(environment, localVariables, variableIds)
{
    const _bstr_t text = StripLeadingNewline(ExpandMessage(message));
    // The preset answer 0 is the index of the first item, and GetSelection returns it if the
    // answer does not change it.
    WriteResponse(m_document, _bstr_t(u"user_selection"), _variant_t(0L));
    IXMLDOMElementPtr data = ControlData(m_document);
    data->setAttribute(_bstr_t(u"tag"), _variant_t(_bstr_t(u"user_selection")));
    data->setAttribute(_bstr_t(u"value"), _variant_t(_bstr_t(u"0")));

    LayoutDescriptionWriter writer(m_document);
    writer.AddGenericView(1, 0, false, 0);
    writer.AddCaptionControl(1, GetTrimmedTitleText());
    writer.AddComboBoxControl(2, _bstr_t(u"user_selection"), text);
    writer.AddOverwriteLabelLines(CountLines(text));
    // AddChoice takes no target, so the combo box is made the current control before the items are
    // added.
    writer.SetCurrentControl(m_document->selectSingleNode(_bstr_t(u"//FdtComboBoxControl")));
    const std::u16string items = list.length() == 0
                                     ? std::u16string()
                                     : std::u16string(static_cast<const WCHAR*>(list), list.length());
    LONG index = 0;
    std::size_t start = 0;
    // Empty items are skipped and use up no index: "A;;B" gives A index 0 and B index 1. The end
    // is moved to one past the separator or the text's end, so start reaches size + 1 and the loop
    // stops, also for an empty list, which adds no choice.
    while (start <= items.size())
    {
        std::size_t end = items.find(u';', start);
        if (end == std::u16string::npos)
            end = items.size();
        if (end > start)
        {
            const std::u16string item = items.substr(start, end - start);
            writer.AddChoice(_bstr_t(item.c_str()), CConversions::to_string(static_cast<int>(index)));
            ++index;
        }
        start = end + 1;
    }
    WriteOkCancel(writer, 3, 4);
}

// Meaningful only after RunPage has returned: before that it reads the preset 0.
ULONG CBuiltInSelectFromList::GetSelection()
{
    const _bstr_t value = CXMLUtilities::GetNodeValue(m_document, _bstr_t(u"//Value/@value"), false);
    return CConversions::to_ulong(static_cast<const WCHAR*>(value), 10);
}
