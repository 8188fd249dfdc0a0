// LayoutDescriptionWriter: writes the layout description that the
// parameterization controls read (root "UILayoutDescription" with an
// "ApplicationArea" of "GenericView" elements and their control elements)
// into a DOM document it does not own: a page of a device method, the
// edit-action page of the DTM object, or an empty document. The static
// element writers add the "Validator", "Choice" and "BitEnumerator" children
// to any element (a control element or a "ControlData" element).
//
// The writer keeps the current view (the view added last) and the current
// control (the control added last); both only move forward.
//
// Lives on: the thread that builds the document; one writer per document and
// description, no lock.
//
// Failure behaviour: a control operation without a current view throws
// _com_error(E_POINTER) and appends nothing; DOM failures throw _com_error.
// AddChoice, AddBitEnumerator and SetGroupType answer false for a missing or
// unsuitable current control; the overwrite operations then do nothing.
#pragma once

#include "Dtm/DeviceModel/ILayoutDescriptionWriter.h"
#include "Platform/ComDef.h"
#include "Platform/MsXml.h"
#include "Platform/WinTypes.h"

#include <optional>

class LayoutDescriptionWriter : public ILayoutDescriptionWriter
{
public:
    // Finds the first "UILayoutDescription" of the document, or appends one.
    explicit LayoutDescriptionWriter(IXMLDOMDocument2Ptr document);

    IXMLDOMElementPtr AddGenericView(ULONG viewId, LONG layoutKind, bool autoSizeLabels, ULONG helpContextId) override;
    IXMLDOMElementPtr AddCaptionControl(ULONG controlId, const _bstr_t& label) override;
    // "tag" only when not empty.
    IXMLDOMElementPtr AddStaticTextControl(ULONG controlId, const _bstr_t& tag, const _bstr_t& label);
    // "stringLength" only when greater than 0.
    IXMLDOMElementPtr AddTextControl(ULONG controlId, const _bstr_t& tag, const _bstr_t& label, LONG stringLength);
    IXMLDOMElementPtr AddPackedAsciiControl(ULONG controlId, const _bstr_t& tag, const _bstr_t& label,
                                            LONG stringLength);
    // With an empty "ChoiceCollection".
    IXMLDOMElementPtr AddComboBoxControl(ULONG controlId, const _bstr_t& tag, const _bstr_t& label);
    // With an empty "BitEnumeratorList".
    IXMLDOMElementPtr AddBitEnumeratedControl(ULONG controlId, const _bstr_t& tag, const _bstr_t& label);
    IXMLDOMElementPtr AddButtonControl(ULONG controlId, const _bstr_t& tag, const _bstr_t& label);

    // A "Choice" on the current control when it is a combo box.
    bool AddChoice(const _bstr_t& caption, const _bstr_t& tag);
    // A "BitEnumerator" with status "ok" on the current bit-enumeration control.
    bool AddBitEnumerator(const _bstr_t& label, ULONG value, const _bstr_t& tooltip);
    bool SetGroupType(LONG groupType);
    void SetCurrentControl(IXMLDOMElementPtr control);
    // An "OverwriteSize" with the sizes greater than 0.
    void AddOverwriteSize(LONG width, LONG height);
    // An "OverwriteLabelLines" with "labelLines" when not 0.
    void AddOverwriteLabelLines(ULONG lines);
    _bstr_t GetXML() override;

    // Sets the element's one "Validator": range kind 1 "numericRange_double",
    // any other "numericRange".
    static void AddValidator(IXMLDOMElementPtr element, LONG rangeKind, const _bstr_t& minimum,
                             const _bstr_t& maximum);
    // Appends a "Choice" to the element's "ChoiceCollection" (created when missing).
    static void AddChoiceElement(IXMLDOMElementPtr element, const _bstr_t& caption, const _bstr_t& tag,
                                 const std::optional<_bstr_t>& tooltip = std::nullopt);
    // Appends a "BitEnumerator" to the element's "BitEnumeratorList" (created when missing).
    static void AddBitEnumeratorElement(IXMLDOMElementPtr element, const _bstr_t& label, ULONG value,
                                        const _bstr_t& tooltip, const _bstr_t& status);

private:
    IXMLDOMElementPtr AddControl(const WCHAR* elementName, ULONG controlId, const _bstr_t& label);
    IXMLDOMNodePtr ApplicationArea();
    bool CurrentControlIs(const WCHAR* elementName);

    IXMLDOMDocument2Ptr m_document;
    IXMLDOMElementPtr m_currentView;
    IXMLDOMElementPtr m_currentControl;
    IXMLDOMNodePtr m_applicationArea;
    IXMLDOMNodePtr m_root;
};
