/*
 * Keeps each enumerator and its check box under one index. Copying goes through Add, which stores
 * no box, so the boxes stay with the list they were made for.
 */
#include "UI/Controls/Choice/BitEnumeratorList.h"

CBitEnumeratorList::CBitEnumeratorList(const CBitEnumeratorList& other)
{
    *this = other;
}

CBitEnumeratorList& CBitEnumeratorList::operator=(const CBitEnumeratorList& other)
{
    // Without this test, Clear would empty the source of a self-assignment before it is copied.
    if (this == &other)
        return *this;
    Clear();
    for (const Entry& entry : other.m_entries)
        Add(entry.enumerator);
    return *this;
}

CBitEnumeratorList::~CBitEnumeratorList() = default;

void CBitEnumeratorList::Add(const CBitEnumerator& enumerator)
{
    m_entries.push_back(Entry{CBitEnumerator(enumerator), nullptr});
}

const CBitEnumerator& CBitEnumeratorList::GetAt(int index) const
{
    // An index out of range yields this shared entry with value -1 and no label; it is static so
    // that the returned reference stays valid.
    static const CBitEnumerator placeholder(-1);
    if (index < 0 || index >= GetCount())
        return placeholder;
    return m_entries[static_cast<std::size_t>(index)].enumerator;
}

int CBitEnumeratorList::GetCount() const
{
    return static_cast<int>(m_entries.size());
}

void CBitEnumeratorList::Clear()
{
    m_entries.clear();
}

void CBitEnumeratorList::SetCheckBox(int index, CBitEnumCheckBox* checkBox)
{
    // Ownership is taken before the index check, so a box for a bad index is deleted and not
    // leaked.
    std::unique_ptr<CBitEnumCheckBox> owned(checkBox);
    if (index < 0 || index >= GetCount())
        return;
    m_entries[static_cast<std::size_t>(index)].checkBox = std::move(owned);
}

CBitEnumCheckBox* CBitEnumeratorList::GetCheckBox(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_entries[static_cast<std::size_t>(index)].checkBox.get();
}
