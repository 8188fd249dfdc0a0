/*
 * Holds one menu's children and entries through owning pointers: adding takes over the object, and
 * the getters lend plain pointers to it.
 */
#include "DeviceModel/UI/MenuItemBase.h"

CMenuItemBase::CMenuItemBase(LONG id, IMenuItem* parent, const _bstr_t& label, bool visible)
    : m_id(id), m_pParent(parent), m_label(label), m_visible(visible)
{
}

void CMenuItemBase::AddChild(IMenuItem* child)
{
    m_children.emplace_back(child);
}

void CMenuItemBase::AddEntry(MenuEntry* entry)
{
    m_entries.emplace_back(entry);
}

LONG CMenuItemBase::SetAttribute(LONG bits)
{
    // Bits are only ever added: 1 followed by 2 leaves 3, while the answer is the 2 passed in.
    m_attributes |= bits;
    return bits;
}

IMenuItem* CMenuItemBase::GetChild(LONG index)
{
    if (index < 0 || index >= GetChildCount())
        return nullptr;
    return m_children[static_cast<size_t>(index)].get();
}

MenuEntry* CMenuItemBase::GetEntry(LONG index)
{
    if (index < 0 || index >= GetEntryCount())
        return nullptr;
    return m_entries[static_cast<size_t>(index)].get();
}

MenuEntry* CMenuItemBase::FindEntry(ULONG parameterId)
{
    // The first match wins; an entry built without a parameter carries id 0.
    for (const std::unique_ptr<MenuEntry>& entry : m_entries)
        if (entry->parameterId == parameterId)
            return entry.get();
    return nullptr;
}
