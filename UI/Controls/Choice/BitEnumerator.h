// One named bit mask of a bit enumeration, shown as a check box by the bit
// enumerated control. An entry may own the check box made for it: deleting
// the check box destroys its window.
//
// Lives on: the control library's user-interface thread (it may hold a
// window).
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

#include <memory>
#include <vector>

class CBitEnumCheckBox;

class CBitEnumerator
{
public:
    CBitEnumerator(const _bstr_t& label, const _bstr_t& tooltip, LONG value);
    CBitEnumerator(const _bstr_t& label, LONG value);
    explicit CBitEnumerator(LONG value);
    // A copy takes label, tooltip and value and starts without a check box.
    CBitEnumerator(const CBitEnumerator& other);
    CBitEnumerator& operator=(const CBitEnumerator& other);
    // Deletes a check box still held (which destroys its window).
    virtual ~CBitEnumerator();

    _bstr_t GetLabel() const;
    _bstr_t GetTooltip() const;
    LONG GetValue() const;
    // Destroys the window of the check box held so far (when it still is a
    // window), deletes that object and keeps the new one (may be null).
    void SetCheckBox(CBitEnumCheckBox* checkBox);
    CBitEnumCheckBox* GetCheckBox() const;

    // The entries of every ".//BitEnumerator" below the element, in document
    // order: value from ./@value (unsigned decimal, leading digits), label and
    // tooltip from their attributes.
    static std::vector<CBitEnumerator> ListFromXml(IXMLDOMNodePtr element);

private:
    _bstr_t m_label;
    _bstr_t m_tooltip;
    LONG m_value;
    std::unique_ptr<CBitEnumCheckBox> m_checkBox;
};
