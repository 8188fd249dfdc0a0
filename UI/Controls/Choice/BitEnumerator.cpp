/*
 * Holds one labelled mask with the check box made for it, and reads lists of such entries from
 * XML. The texts and the value are copied freely, while the check box belongs to a single entry
 * and is replaced through SetCheckBox.
 */
#include "UI/Controls/Choice/BitEnumerator.h"

#include "UI/Controls/Choice/BitEnumCheckBox.h"

#include "Common/GlobalUtilities.h"

#include "Platform/WideText.h"

CBitEnumerator::CBitEnumerator(const _bstr_t& label, const _bstr_t& tooltip, LONG value)
    : m_label(label), m_tooltip(tooltip), m_value(value)
{
}

CBitEnumerator::CBitEnumerator(const _bstr_t& label, LONG value) : m_label(label), m_value(value) {}

CBitEnumerator::CBitEnumerator(LONG value) : m_value(value) {}

// There is no move constructor, so a growing vector copies its entries through here and their
// check boxes are deleted with the old ones. Attach boxes only once the vector has its final size.
CBitEnumerator::CBitEnumerator(const CBitEnumerator& other)
    : m_label(other.m_label), m_tooltip(other.m_tooltip), m_value(other.m_value)
{
}

CBitEnumerator& CBitEnumerator::operator=(const CBitEnumerator& other)
{
    // Only the texts and the value: the check box stays with its entry.
    m_label = other.m_label;
    m_tooltip = other.m_tooltip;
    m_value = other.m_value;
    return *this;
}

CBitEnumerator::~CBitEnumerator() = default;

_bstr_t CBitEnumerator::GetLabel() const { return m_label; }

_bstr_t CBitEnumerator::GetTooltip() const { return m_tooltip; }

LONG CBitEnumerator::GetValue() const { return m_value; }

void CBitEnumerator::SetCheckBox(CBitEnumCheckBox* checkBox)
{
    // The window goes first, while its object still exists; reset then deletes that object. Pass a
    // different box from the one held.
    if (m_checkBox && m_checkBox->IsWindow())
        m_checkBox->DestroyWindow();
    m_checkBox.reset(checkBox);
}

CBitEnumCheckBox* CBitEnumerator::GetCheckBox() const { return m_checkBox.get(); }

std::vector<CBitEnumerator> CBitEnumerator::ListFromXml(IXMLDOMNodePtr element)
{
    std::vector<CBitEnumerator> result;
    if (element == nullptr)
        return result;
    IXMLDOMNodeListPtr nodes = element->selectNodes(u".//BitEnumerator");
    for (IXMLDOMNodePtr node = nodes->nextNode(); node != nullptr; node = nodes->nextNode())
    {
        const _bstr_t valueText = CGlobalUtilities::GetValue(node, u"./@value", u"");
        // Read as unsigned so that bit 31 can be used: 2147483648 becomes a negative LONG with the
        // same bits.
        const ULONG value = CGlobalUtilities::ToULong(valueText);
        result.emplace_back(CGlobalUtilities::GetValue(node, u"./@label", u""), CGlobalUtilities::GetValue(node, u"./@tooltip", u""),
                            static_cast<LONG>(value));
    }
    return result;
}
