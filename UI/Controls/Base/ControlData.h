// The attributes of one control-data element of the DTM (an element of the
// view data, a parameter's description), read in one pass over the element
// when a control is updated from it. A control's update asks this for each
// attribute instead of running a query per attribute on the element; what is
// no attribute (a choice list, the bits, a validator) is still read from the
// element, which stays reachable.
//
// Rules: an attribute is named as in the element (no prefix for the DTM's
// attributes); Set changes the element and what this holds alike, so that
// whoever reads the element next sees the same. A null element holds no
// attributes: Has, Read, Equals and Set raise _com_error(E_POINTER) for it (as a query
// on a null node does), FlagOrTrue answers true.
//
// Lives on: the control library's user-interface thread, for one update; no
// lock (it is the updating control's own object).
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"
#include "Platform/XmlAttributes.h"

#include <string>
#include <string_view>
#include <vector>

class CControlData
{
public:
    // Reads the element's attributes; an element of another DOM
    // implementation is read through its attribute map.
    explicit CControlData(IXMLDOMNodePtr element);

    IXMLDOMNodePtr Element() const { return m_element; }
    bool IsNull() const { return m_element == nullptr; }

    bool Has(std::u16string_view name) const;
    // The same, false for a null element.
    bool Carries(std::u16string_view name) const { return !IsNull() && Has(name); }
    // The attribute's text; `fallback` when the element has none.
    _bstr_t Read(std::u16string_view name, const _bstr_t& fallback = _bstr_t(u"")) const;
    // Whether the attribute's text is exactly `text` (false when absent).
    bool Equals(std::u16string_view name, std::u16string_view text) const;
    // A flag that holds unless the data say otherwise: true for a null element
    // or without the attribute, else its text converted to a boolean (which
    // raises for a text that is no boolean).
    bool FlagOrTrue(std::u16string_view name) const;
    // Sets (or adds) the attribute on the element and here.
    void Set(std::u16string_view name, const _bstr_t& value);

private:
    // The attribute's place; null when the element has none.
    const Kr70XmlAttribute* Find(std::u16string_view name) const;
    std::u16string_view ValueOf(const Kr70XmlAttribute& attribute) const { return attribute.Value(m_texts); }
    void RequireElement() const;

    IXMLDOMNodePtr m_element;
    std::u16string m_texts; // the names and values, one after the other
    std::vector<Kr70XmlAttribute> m_attributes;
};
