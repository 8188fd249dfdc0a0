/*
 * Keeps an ordered list of choices beside a selected index that is stored independently of it.
 * Reads go through GetAt, which answers a bad index with the placeholder, so an index left over
 * from a longer list still yields a valid reference. Lists come from XML, are selected by tag and
 * can be compared by content.
 */
#include "UI/Controls/Choice/ChoiceCollection.h"

#include "UI/Controls/Base/ControlData.h"

CChoiceCollection::CChoiceCollection() = default;

CChoiceCollection::CChoiceCollection(const CChoiceCollection& other) { *this = other; }

CChoiceCollection& CChoiceCollection::operator=(const CChoiceCollection& other)
{
    if (this == &other)
        return *this;
    // Clear leaves the selected index alone, so that is copied separately. The self-assignment
    // check must come first, or clearing would empty the source too.
    Clear();
    m_selectedIndex = other.m_selectedIndex;
    for (const auto& choice : other.m_choices)
        Add(*choice);
    return *this;
}

CChoiceCollection::~CChoiceCollection() = default;

int CChoiceCollection::Add(const CChoice& choice)
{
    m_choices.push_back(std::make_unique<CChoice>(choice));
    return GetCount() - 1;
}

const CChoice& CChoiceCollection::GetAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return m_placeholder;
    return *m_choices[static_cast<std::size_t>(index)];
}

int CChoiceCollection::GetCount() const { return static_cast<int>(m_choices.size()); }

void CChoiceCollection::Clear() { m_choices.clear(); }

int CChoiceCollection::GetSelectedIndex() const { return m_selectedIndex; }

void CChoiceCollection::SetSelectedIndex(int index) { m_selectedIndex = index; }

void CChoiceCollection::SelectIndex(int index)
{
    // Just the upper bound is checked: with 3 choices, 2 is stored, 3 is ignored and -1 clears the
    // selection.
    if (index < GetCount())
        m_selectedIndex = index;
}

int CChoiceCollection::SelectByTag(const _bstr_t& tag)
{
    const CChoice wanted(_bstr_t(), tag, 0);
    for (int i = 0; i < GetCount(); ++i)
    {
        // Equality compares tag and caption; only the tag counts here.
        CChoice probe(*m_choices[static_cast<std::size_t>(i)]);
        // Blanking the caption on a copy leaves the stored choice unchanged and lets it equal
        // `wanted` when the tags match.
        probe.SetCaption(_bstr_t());
        if (probe == wanted)
        {
            m_selectedIndex = i;
            return i;
        }
    }
    return -1;
}

int CChoiceCollection::SelectByTagOrClear(const _bstr_t& tag)
{
    const int index = SelectByTag(tag);
    // SelectByTag keeps the old index on a miss, which would leave a choice selected that the tag
    // does not name.
    if (index < 0)
        m_selectedIndex = -1;
    return index;
}

const CChoice& CChoiceCollection::GetSelected() const { return GetAt(m_selectedIndex); }

bool CChoiceCollection::operator==(const CChoiceCollection& other) const
{
    // Without this check, a longer list that begins with the same choices would compare equal.
    if (GetCount() != other.GetCount())
        return false;
    for (int i = 0; i < GetCount(); ++i)
    {
        if (GetAt(i) != other.GetAt(i))
            return false;
    }
    return true;
}

bool CChoiceCollection::operator!=(const CChoiceCollection& other) const { return !(*this == other); }

CChoiceCollection CChoiceCollection::FromXml(IXMLDOMNodePtr element)
{
    CChoiceCollection result;
    if (element == nullptr)
        return result;
    IXMLDOMNodeListPtr nodes = element->selectNodes(u".//Choice");
    for (IXMLDOMNodePtr node = nodes->nextNode(); node != nullptr; node = nodes->nextNode())
    {
        // Both attributes from one read of the choice's attributes (a query each made a
        // node list, a node and texts per attribute).
        const CControlData choice(node);
        result.Add(CChoice(choice.Read(u"caption"), choice.Read(u"tag"), 0));
    }
    return result;
}
