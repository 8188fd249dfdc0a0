/*
 * Holds one bit's label and number, owns its check box, and reads lists of such bits from layout
 * XML. A copy carries label and number only, because the check box has a single owner.
 */
#include "UI/Controls/Choice/BitItem.h"

#include "Common/GlobalUtilities.h"

CBitItem::CBitItem(const _bstr_t& label, LONG bitNumber) : m_label(label), m_bitNumber(bitNumber) {}

CBitItem::CBitItem(LONG bitNumber) : m_label(u""), m_bitNumber(bitNumber) {}

CBitItem::CBitItem(const CBitItem& other) : m_label(other.m_label), m_bitNumber(other.m_bitNumber) {}

CBitItem& CBitItem::operator=(const CBitItem& other)
{
    if (this != &other)
    {
        m_label = other.m_label;
        m_bitNumber = other.m_bitNumber;
        // The box made for the previous label and number no longer fits, so it is deleted; the
        // next one comes through SetCheckBox.
        m_checkBox.reset();
    }
    return *this;
}

CBitItem::~CBitItem() = default;

_bstr_t CBitItem::GetLabel() const
{
    return m_label;
}

LONG CBitItem::GetBitNumber() const
{
    return m_bitNumber;
}

void CBitItem::SetCheckBox(CCheckBoxButton* checkBox)
{
    m_checkBox.reset(checkBox);
}

CCheckBoxButton* CBitItem::GetCheckBox() const
{
    return m_checkBox.get();
}

std::vector<CBitItem> CBitItem::ListFromXml(IXMLDOMNodePtr element)
{
    std::vector<CBitItem> items;
    if (element == nullptr)
        return items;
    // The path finds Bit elements at any depth below the element, not just its direct children.
    IXMLDOMNodeListPtr bits = element->selectNodes(_bstr_t(u".//Bit"));
    if (bits == nullptr)
        return items;
    for (LONG i = 0; i < bits->Getlength(); ++i)
    {
        IXMLDOMNodePtr bit = bits->Getitem(i);
        const _bstr_t label = CGlobalUtilities::GetValue(bit, _bstr_t(u"./@label"), _bstr_t(u""));
        const ULONG number = CGlobalUtilities::ToULong(CGlobalUtilities::GetValue(bit, _bstr_t(u"./@value"), _bstr_t(u"")));
        items.emplace_back(label, static_cast<LONG>(number));
    }
    return items;
}
