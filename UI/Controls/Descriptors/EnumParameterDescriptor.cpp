/*
 * Reads the choices of an enumeration into a list and two text tables keyed by tag, and finds the
 * choice that the current value selects. The constructor keeps the raw text and runs the load;
 * Parse wraps the common parse, including ParseOwn, so that a failure ends the reading but not the
 * construction.
 */
#include "UI/Controls/Descriptors/EnumParameterDescriptor.h"

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"

CEnumParameterDescriptor::CEnumParameterDescriptor(LONG uiKind, LONG parameterId, IParameterAccess* parameterAccess,
                                                   const _bstr_t& controlData)
    : CParameterDescriptor(parameterId, parameterAccess), m_controlData(controlData)
{
    Load(uiKind, controlData);
}

void CEnumParameterDescriptor::Parse(const _bstr_t& controlData)
{
    // A bad time stamp or choice ends the parse quietly: the descriptor is
    // still created with what was read before.
    try
    {
        CParameterDescriptor::Parse(controlData);
    }
    catch (...)
    {
    }
}

void CEnumParameterDescriptor::ParseOwn(IXMLDOMNodePtr controlData)
{
    // Emptied first, so a second parse does not append to the old choices.
    m_captions.clear();
    m_tooltips.clear();
    m_choices.clear();
    IXMLDOMNodePtr collection = controlData->selectSingleNode(u"//ChoiceCollection");
    if (collection == nullptr)
        return;
    IXMLDOMNodeListPtr items = collection->selectNodes(u"Choice");
    const LONG count = items != nullptr ? items->Getlength() : 0;
    for (LONG i = 0; i < count; ++i)
    {
        IXMLDOMNodePtr item = items->Getitem(i);
        if (item == nullptr)
            continue;
        EnumChoice choice;
        choice.caption = CGlobalUtilities::GetValue(item, u"./@caption", u"");
        choice.tooltip = CGlobalUtilities::GetValue(item, u"./@tooltip", u"");
        const _bstr_t tag = CGlobalUtilities::GetValue(item, u"./@tag", u"");
        // Converted before anything is stored, so a choice with a bad tag leaves no trace. If the
        // third of five tags is bad, the first two choices remain and the last two are not read.
        choice.tag = static_cast<LONG>(CConversions::to_ulong(static_cast<const WCHAR*>(tag), 10));
        m_captions[choice.tag] = choice.caption;
        m_tooltips[choice.tag] = choice.tooltip;
        m_choices.push_back(choice);
    }
}

const _bstr_t& CEnumParameterDescriptor::GetChoiceCaption(LONG tag)
{
    // A lookup of an unknown tag adds to the table, which is why this method is not const;
    // m_choices does not change.
    auto [entry, added] = m_captions.try_emplace(tag, u"");
    return entry->second;
}

const _bstr_t& CEnumParameterDescriptor::GetChoiceTooltip(LONG tag)
{
    auto [entry, added] = m_tooltips.try_emplace(tag, u"");
    return entry->second;
}

size_t CEnumParameterDescriptor::GetSelectedIndex() const
{
    for (size_t i = 0; i < m_choices.size(); ++i)
    {
        // Converting inside the loop means that the value is not looked at when there are no
        // choices.
        const UINT value = CConversions::to_uint(static_cast<const WCHAR*>(m_value), 10);
        // The cast mirrors the one made for the tags, so a value of 4294967295 matches a tag
        // stored as -1.
        if (static_cast<LONG>(value) == m_choices[i].tag)
            return i;
    }
    // Zero also comes back for an empty list, so check the choice count before using the result as
    // an index.
    return 0;
}
