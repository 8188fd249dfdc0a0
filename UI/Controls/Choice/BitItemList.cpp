/*
 * Keeps copies of bit items in check-box order and reaches them by index. An index out of range
 * gets a harmless answer, so callers need no check of their own.
 */
#include "UI/Controls/Choice/BitItemList.h"

CBitItemList::CBitItemList(const CBitItemList& other)
{
    *this = other;
}

CBitItemList& CBitItemList::operator=(const CBitItemList& other)
{
    if (this == &other)
        return *this;
    Clear();
    for (const auto& item : other.m_items)
        Add(*item);
    return *this;
}

CBitItemList::~CBitItemList() = default;

void CBitItemList::Add(const CBitItem& item)
{
    m_items.push_back(std::make_unique<CBitItem>(item));
}

const CBitItem& CBitItemList::GetAt(int index) const
{
    // One static item serves every bad index, so the returned reference stays valid after the list
    // is gone.
    static const CBitItem placeholder(-1);
    if (index < 0 || index >= GetCount())
        return placeholder;
    return *m_items[static_cast<std::size_t>(index)];
}

int CBitItemList::GetCount() const
{
    return static_cast<int>(m_items.size());
}

void CBitItemList::Clear()
{
    m_items.clear();
}

void CBitItemList::SetCheckBox(int index, CCheckBoxButton* checkBox)
{
    // Ownership is taken before the index check, so that a box given for a bad index is deleted on
    // return instead of leaking.
    std::unique_ptr<CCheckBoxButton> owned(checkBox);
    if (index < 0 || index >= GetCount())
        return;
    m_items[static_cast<std::size_t>(index)]->SetCheckBox(owned.release());
}

CCheckBoxButton* CBitItemList::GetCheckBox(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_items[static_cast<std::size_t>(index)]->GetCheckBox();
}
