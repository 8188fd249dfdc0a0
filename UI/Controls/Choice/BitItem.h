// One bit of a bit enumeration control: its label, its bit number (-1 in the
// placeholder) and the check box the control made for it (owned; replacing
// it deletes the one held before, which destroys its window). A copy takes
// label and bit number and starts without a check box.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Controls/Choice/CheckBoxButton.h"

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

#include <memory>
#include <vector>

class CBitItem
{
public:
    CBitItem(const _bstr_t& label, LONG bitNumber);
    explicit CBitItem(LONG bitNumber = -1);
    CBitItem(const CBitItem& other);
    CBitItem& operator=(const CBitItem& other);
    virtual ~CBitItem();

    _bstr_t GetLabel() const;
    LONG GetBitNumber() const;
    void SetCheckBox(CCheckBoxButton* checkBox);
    CCheckBoxButton* GetCheckBox() const;

    // The bits of every ".//Bit" below the element, in document order: label from
    // ./@label, bit number from ./@value (leading decimal digits; none gives 0).
    static std::vector<CBitItem> ListFromXml(IXMLDOMNodePtr element);

private:
    _bstr_t m_label;
    LONG m_bitNumber;
    std::unique_ptr<CCheckBoxButton> m_checkBox;
};
