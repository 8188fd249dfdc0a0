// One named bit mask of a bit enumeration, shown as a check box by the bit
// enumerated control, which creates the check-box window and hands it over.
//
// Lives on: the control library's user-interface thread (it may hold a
// window).
#pragma once

#include "Platform/AtlWin.h"
#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

#include <memory>
#include <vector>

class CBitEnumerator
{
public:
    CBitEnumerator(const _bstr_t& label, const _bstr_t& tooltip, LONG value);
    CBitEnumerator(const _bstr_t& label, LONG value);
    explicit CBitEnumerator(LONG value);
    // A copy takes label, tooltip and value and starts without a check box.
    CBitEnumerator(const CBitEnumerator& other);
    CBitEnumerator& operator=(const CBitEnumerator& other);
    // Releases only the texts: the owner of the check boxes destroys their
    // windows before it deletes the entries.
    virtual ~CBitEnumerator();

    _bstr_t GetLabel() const;
    _bstr_t GetTooltip() const;
    LONG GetValue() const;
    // Destroys the window of the check box held so far (when it still is a
    // window), deletes that object and keeps the new one.
    void SetCheckBox(CWindowImplRoot<CWindow>* checkBox);
    CWindowImplRoot<CWindow>* GetCheckBox() const;

    // The entries of every ".//BitEnumerator" below the element, in document
    // order: value from ./@value (unsigned decimal, leading digits), label and
    // tooltip from their attributes.
    static std::vector<CBitEnumerator> ListFromXml(IXMLDOMNodePtr element);

private:
    _bstr_t m_label;
    _bstr_t m_tooltip;
    LONG m_value;
    std::unique_ptr<CWindowImplRoot<CWindow>> m_checkBox;
};
