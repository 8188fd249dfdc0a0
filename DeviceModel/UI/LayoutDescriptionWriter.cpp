/*
 * Builds a layout description step by step in a DOM document that the caller passes in.
 * AddGenericView opens a view, the control methods append to it through AddControl, and choices,
 * bits, group type and overwrites then go to the current control. The order of calls therefore
 * matters: view, then control, then its details. The static element writers keep no state and work
 * on the element given, whichever document it belongs to; AddChoice and AddBitEnumerator use them
 * after checking the kind of the current control.
 */
#include "DeviceModel/UI/LayoutDescriptionWriter.h"

#include "Common/Conversions.h"

namespace
{
void Set(IXMLDOMElementPtr element, const WCHAR* name, const _bstr_t& value)
{
    element->setAttribute(_bstr_t(name), _variant_t(value));
}

IXMLDOMElementPtr Create(IXMLDOMDocumentPtr document, const WCHAR* name)
{
    return document->createElement(_bstr_t(name));
}

// The child of the element with that name, created and appended when missing.
IXMLDOMNodePtr ChildList(IXMLDOMElementPtr element, const WCHAR* name)
{
    // The leading ./ limits the search to direct children, so a list of the same name deeper in
    // the element is not taken.
    IXMLDOMNodePtr list = element->selectSingleNode(_bstr_t(u"./") + _bstr_t(name));
    if (!list)
        list = element->appendChild(Create(element->GetownerDocument(), name));
    return list;
}
} // namespace

LayoutDescriptionWriter::LayoutDescriptionWriter(IXMLDOMDocument2Ptr document) : m_document(std::move(document))
{
    m_root = m_document->selectSingleNode(_bstr_t(u"//UILayoutDescription"));
    // Appending at document level works only while the document has no root element, because XML
    // allows just one. A document with some other root must already hold a UILayoutDescription.
    if (!m_root)
        m_root = m_document->appendChild(Create(m_document, u"UILayoutDescription"));
}

// Looks the area up for the first view and keeps it, so later views land in the same element. The
// search covers the whole document, so an area that came with it is reused.
IXMLDOMNodePtr LayoutDescriptionWriter::ApplicationArea()
{
    if (!m_applicationArea)
    {
        m_applicationArea = m_document->selectSingleNode(_bstr_t(u"//ApplicationArea"));
        if (!m_applicationArea)
            m_applicationArea = m_root->appendChild(Create(m_document, u"ApplicationArea"));
    }
    return m_applicationArea;
}

IXMLDOMElementPtr LayoutDescriptionWriter::AddGenericView(ULONG viewId, LONG layoutKind, bool autoSizeLabels,
                                                          ULONG helpContextId)
{
    IXMLDOMElementPtr view = Create(m_document, u"GenericView");
    ApplicationArea()->appendChild(view);
    Set(view, u"layoutManager", _bstr_t(layoutKind == 1 ? u"DummyLayout" : u"SingleColumnLayout"));
    if (autoSizeLabels)
        Set(view, u"autoSizeLables", _bstr_t(u"1"));
    if (helpContextId != 0)
        Set(view, u"helpContextId", CConversions::to_string(helpContextId));
    Set(view, u"viewId", CConversions::to_string(viewId));
    // The current control is not reset: until a control is added to the new view, AddChoice,
    // SetGroupType and the overwrite calls still reach the previous one.
    m_currentView = view;
    return view;
}

// Common path of the control methods. The returned pointer refers to the node already in the tree,
// so callers can still add attributes and children to it.
IXMLDOMElementPtr LayoutDescriptionWriter::AddControl(const WCHAR* elementName, ULONG controlId, const _bstr_t& label)
{
    // Checked before anything is created, so a call without a view leaves the document and the
    // current control as they were.
    if (!m_currentView)
        throw _com_error(E_POINTER);
    IXMLDOMElementPtr control = Create(m_document, elementName);
    m_currentView->appendChild(control);
    Set(control, u"controlId", CConversions::to_string(controlId));
    Set(control, u"label", label);
    // Set last: if writing an attribute fails, the previous control stays current although the new
    // element is already in the view.
    m_currentControl = control;
    return control;
}

IXMLDOMElementPtr LayoutDescriptionWriter::AddCaptionControl(ULONG controlId, const _bstr_t& label)
{
    return AddControl(u"FdtCaptionControl", controlId, label);
}

IXMLDOMElementPtr LayoutDescriptionWriter::AddStaticTextControl(ULONG controlId, const _bstr_t& tag,
                                                                const _bstr_t& label)
{
    IXMLDOMElementPtr control = AddControl(u"FdtStaticTextControl", controlId, label);
    if (tag.length() > 0)
        Set(control, u"tag", tag);
    return control;
}

IXMLDOMElementPtr LayoutDescriptionWriter::AddTextControl(ULONG controlId, const _bstr_t& tag, const _bstr_t& label,
                                                          LONG stringLength)
{
    IXMLDOMElementPtr control = AddControl(u"FdtTextControl", controlId, label);
    Set(control, u"tag", tag);
    if (stringLength > 0)
        Set(control, u"stringLength", CConversions::to_string(static_cast<int>(stringLength)));
    return control;
}

IXMLDOMElementPtr LayoutDescriptionWriter::AddPackedAsciiControl(ULONG controlId, const _bstr_t& tag,
                                                                 const _bstr_t& label, LONG stringLength)
{
    IXMLDOMElementPtr control = AddControl(u"FdtPackedAsciiControl", controlId, label);
    Set(control, u"tag", tag);
    if (stringLength > 0)
        Set(control, u"stringLength", CConversions::to_string(static_cast<int>(stringLength)));
    return control;
}

IXMLDOMElementPtr LayoutDescriptionWriter::AddComboBoxControl(ULONG controlId, const _bstr_t& tag,
                                                              const _bstr_t& label)
{
    IXMLDOMElementPtr control = AddControl(u"FdtComboBoxControl", controlId, label);
    Set(control, u"tag", tag);
    // Added up front so that a combo box without choices still has its collection;
    // AddChoiceElement finds this one through ChildList and adds no second.
    control->appendChild(Create(m_document, u"ChoiceCollection"));
    return control;
}

IXMLDOMElementPtr LayoutDescriptionWriter::AddBitEnumeratedControl(ULONG controlId, const _bstr_t& tag,
                                                                   const _bstr_t& label)
{
    IXMLDOMElementPtr control = AddControl(u"FdtBitEnumeratedControl", controlId, label);
    Set(control, u"tag", tag);
    control->appendChild(Create(m_document, u"BitEnumeratorList"));
    return control;
}

IXMLDOMElementPtr LayoutDescriptionWriter::AddButtonControl(ULONG controlId, const _bstr_t& tag, const _bstr_t& label)
{
    IXMLDOMElementPtr control = AddControl(u"FdtButtonControl", controlId, label);
    Set(control, u"tag", tag);
    return control;
}

bool LayoutDescriptionWriter::CurrentControlIs(const WCHAR* elementName)
{
    return m_currentControl && m_currentControl->GetnodeName() == _bstr_t(elementName);
}

bool LayoutDescriptionWriter::AddChoice(const _bstr_t& caption, const _bstr_t& tag)
{
    if (!CurrentControlIs(u"FdtComboBoxControl"))
        return false;
    AddChoiceElement(m_currentControl, caption, tag);
    return true;
}

bool LayoutDescriptionWriter::AddBitEnumerator(const _bstr_t& label, ULONG value, const _bstr_t& tooltip)
{
    if (!CurrentControlIs(u"FdtBitEnumeratedControl"))
        return false;
    AddBitEnumeratorElement(m_currentControl, label, value, tooltip, _bstr_t(u"ok"));
    return true;
}

bool LayoutDescriptionWriter::SetGroupType(LONG groupType)
{
    if (!m_currentControl)
        return false;
    Set(m_currentControl, u"groupType", CConversions::to_string(static_cast<int>(groupType)));
    return true;
}

// Lets the detail calls go to an element of the caller's choice. The current view stays, so the
// next control is still appended there. A null control makes the detail calls return false or do
// nothing.
void LayoutDescriptionWriter::SetCurrentControl(IXMLDOMElementPtr control)
{
    m_currentControl = std::move(control);
}

void LayoutDescriptionWriter::AddOverwriteSize(LONG width, LONG height)
{
    if (!m_currentControl)
        return;
    // Each call appends a new element, unlike AddValidator, which reuses one.
    // AddOverwriteSize(120, 0) writes controlWidth 120 and no controlHeight.
    IXMLDOMElementPtr size = Create(m_document, u"OverwriteSize");
    m_currentControl->appendChild(size);
    if (width > 0)
        Set(size, u"controlWidth", CConversions::to_string(static_cast<int>(width)));
    if (height > 0)
        Set(size, u"controlHeight", CConversions::to_string(static_cast<int>(height)));
}

void LayoutDescriptionWriter::AddOverwriteLabelLines(ULONG lines)
{
    if (!m_currentControl)
        return;
    IXMLDOMElementPtr element = Create(m_document, u"OverwriteLabelLines");
    m_currentControl->appendChild(element);
    if (lines != 0)
        Set(element, u"labelLines", CConversions::to_string(lines));
}

_bstr_t LayoutDescriptionWriter::GetXML()
{
    return m_document->Getxml();
}

void LayoutDescriptionWriter::AddValidator(IXMLDOMElementPtr element, LONG rangeKind, const _bstr_t& minimum,
                                           const _bstr_t& maximum)
{
    // An existing validator is reused and its three attributes overwritten, so a second call
    // replaces the range: 0 to 10 followed by 0 to 5 leaves one Validator with max 5.
    IXMLDOMElementPtr validator = element->selectSingleNode(_bstr_t(u"./Validator"));
    if (!validator)
    {
        validator = Create(element->GetownerDocument(), u"Validator");
        element->appendChild(validator);
    }
    Set(validator, u"type", _bstr_t(rangeKind == 1 ? u"numericRange_double" : u"numericRange"));
    Set(validator, u"min", minimum);
    Set(validator, u"max", maximum);
}

void LayoutDescriptionWriter::AddChoiceElement(IXMLDOMElementPtr element, const _bstr_t& caption, const _bstr_t& tag,
                                               const std::optional<_bstr_t>& tooltip)
{
    IXMLDOMNodePtr collection = ChildList(element, u"ChoiceCollection");
    // Created by the element's own document, since a static method has no m_document to ask.
    IXMLDOMElementPtr choice = Create(element->GetownerDocument(), u"Choice");
    collection->appendChild(choice);
    Set(choice, u"caption", caption);
    Set(choice, u"tag", tag);
    // Absent and empty differ here: without a value there is no tooltip attribute, with an empty
    // text there is an empty one.
    if (tooltip)
        Set(choice, u"tooltip", *tooltip);
}

void LayoutDescriptionWriter::AddBitEnumeratorElement(IXMLDOMElementPtr element, const _bstr_t& label, ULONG value,
                                                      const _bstr_t& tooltip, const _bstr_t& status)
{
    IXMLDOMNodePtr list = ChildList(element, u"BitEnumeratorList");
    IXMLDOMElementPtr bit = Create(element->GetownerDocument(), u"BitEnumerator");
    list->appendChild(bit);
    Set(bit, u"label", label);
    Set(bit, u"value", CConversions::to_string(value));
    Set(bit, u"tooltip", tooltip);
    Set(bit, u"status", status);
}
