/*
 * Fills a list of bit enumerators and two text tables from the BitEnumeratorList of the control
 * data. The constructor runs the load, which reaches ParseOwn; the getters then look texts up by
 * bit value.
 */
#include "UI/Controls/Descriptors/BitEnumParameterDescriptor.h"

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"

CBitEnumParameterDescriptor::CBitEnumParameterDescriptor(LONG uiKind, LONG parameterId,
                                                         IParameterAccess* parameterAccess,
                                                         const _bstr_t& controlData)
    : CParameterDescriptor(parameterId, parameterAccess)
{
    // Called here and not in the base constructor, where a virtual call would not yet reach this
    // class's ParseOwn.
    Load(uiKind, controlData);
}

void CBitEnumParameterDescriptor::ParseOwn(IXMLDOMNodePtr controlData)
{
    m_labels.clear();
    m_tooltips.clear();
    m_bitEnumerators.clear();
    IXMLDOMNodePtr list = controlData->selectSingleNode(u"//BitEnumeratorList");
    if (list == nullptr)
        return;
    IXMLDOMNodeListPtr items = list->selectNodes(u"BitEnumerator");
    const LONG count = items != nullptr ? items->Getlength() : 0;
    for (LONG i = 0; i < count; ++i)
    {
        IXMLDOMNodePtr item = items->Getitem(i);
        if (item == nullptr)
            continue;
        const _bstr_t label = CGlobalUtilities::GetValue(item, u"./@label", u"");
        const _bstr_t tooltip = CGlobalUtilities::GetValue(item, u"./@tooltip", u"");
        const _bstr_t valueText = CGlobalUtilities::GetValue(item, u"./@value", u"");
        // Read as unsigned and then cast, so the top bit survives: "2147483648" becomes the key
        // -2147483648.
        const LONG value = static_cast<LONG>(CConversions::to_ulong(static_cast<const WCHAR*>(valueText), 10));
        // For a repeated value the tables keep the last texts, while the list keeps every entry.
        m_labels[value] = label;
        m_tooltips[value] = tooltip;
        m_bitEnumerators.emplace_back(label, tooltip, value);
    }
}

const _bstr_t& CBitEnumParameterDescriptor::GetBitLabel(LONG value)
{
    // try_emplace inserts only when the key is absent, so the returned reference always has an
    // entry behind it; the next parse clears it.
    auto [entry, added] = m_labels.try_emplace(value, u"");
    return entry->second;
}

const _bstr_t& CBitEnumParameterDescriptor::GetBitTooltip(LONG value)
{
    auto [entry, added] = m_tooltips.try_emplace(value, u"");
    return entry->second;
}
