/*
 * Builds menu trees step by step around one current menu and can duplicate them whole. CreateRoot
 * must come first, since it makes the new root current; item calls then append to the current
 * menu, AddMenu descends into a new child and EndMenu climbs back to the parent. User groups left
 * unset are filled in when a top-level menu is closed, so a branch has its final groups only after
 * that EndMenu.
 */
#include "DeviceModel/UI/MenuTrees.h"

#include "DeviceModel/UI/MenuItemBase.h"

#include <cstdio>
#include <stdexcept>

namespace
{
constexpr LONG kAllUserGroups = 63;

// Every menu of the branch without groups of its own gets the groups.
void Inherit(IMenuItem& menu, LONG groups)
{
    // A menu with groups of its own keeps them, but its submenus are still visited: below a menu
    // with 2, a submenu with 0 gets the root's 63, not 2.
    if (menu.GetAttributes() == 0)
        menu.SetAttribute(groups);
    for (LONG n = 0; n < menu.GetChildCount(); ++n)
        Inherit(*menu.GetChild(n), groups);
}
// A copy of the menu and its branch under the parent; `current` becomes the
// copy of `oldCurrent` when the branch holds it.
std::unique_ptr<IMenuItem> CopyMenu(IMenuItem& menu, IMenuItem* parent, const IMenuItem* oldCurrent,
                                    IMenuItem*& current)
{
    auto copy = std::make_unique<CMenuItemBase>(menu.GetId(), parent, menu.GetLabel(), menu.IsVisible());
    copy->SetAttribute(menu.GetAttributes());
    if (&menu == oldCurrent)
        current = copy.get();
    for (LONG n = 0; n < menu.GetEntryCount(); ++n)
    {
        // The entry stays owned here until AddEntry has returned, so a failed append still frees
        // it; child menus below are handed over the same way.
        auto entry = std::make_unique<MenuEntry>(*menu.GetEntry(n));
        copy->AddEntry(entry.get());
        entry.release();
    }
    for (LONG n = 0; n < menu.GetChildCount(); ++n)
    {
        std::unique_ptr<IMenuItem> child = CopyMenu(*menu.GetChild(n), copy.get(), oldCurrent, current);
        copy->AddChild(child.get());
        child.release();
    }
    return copy;
}
} // namespace

std::shared_ptr<CMenuTrees> CMenuTrees::Copy() const
{
    auto copy = std::make_shared<CMenuTrees>();
    copy->m_roots.reserve(m_roots.size());
    for (const Root& root : m_roots)
    {
        Root copied;
        copied.progId = root.progId;
        copied.hide = root.hide;
        copied.rootMenu = CopyMenu(*root.rootMenu, nullptr, m_pCurrentMenu, copy->m_pCurrentMenu);
        copy->m_roots.push_back(std::move(copied));
    }
    copy->m_names = m_names;
    // Menus added to the copy continue the numbering instead of repeating ids already used.
    copy->m_nextMenuId = m_nextMenuId;
    return copy;
}

IMenuItem& CMenuTrees::Current()
{
    if (m_pCurrentMenu == nullptr)
        throw std::logic_error("The menu builder has no current menu");
    return *m_pCurrentMenu;
}

void CMenuTrees::CreateRoot(const _bstr_t& progId, bool hide)
{
    Root root;
    root.progId = progId;
    root.hide = hide;
    root.rootMenu = std::make_unique<CMenuItemBase>(kRootMenuId, nullptr, _bstr_t(u""), true);
    root.rootMenu->SetAttribute(kAllUserGroups);
    // Moving the Root into the vector leaves the menu object where it is, so this pointer stays
    // valid; the current menu changes only once the tree is stored.
    IMenuItem* current = root.rootMenu.get();
    m_roots.push_back(std::move(root));
    m_pCurrentMenu = current;
}

void CMenuTrees::AddEntry(MenuEntry entry)
{
    IMenuItem& menu = Current();
    auto owned = std::make_unique<MenuEntry>(std::move(entry));
    menu.AddEntry(owned.get());
    owned.release();
}

void CMenuTrees::AddParameterItem(ULONG parameterId, bool visible, bool readOnly)
{
    AddEntry(MenuEntry{readOnly, MenuEntry_Parameter, parameterId, _bstr_t(u""), visible, {}});
}

void CMenuTrees::AddMethodItem(const _bstr_t& methodName, bool visible)
{
    AddEntry(MenuEntry{false, MenuEntry_Method, 0, methodName, visible, {}});
}

void CMenuTrees::AddTextItem(const _bstr_t& text, bool visible)
{
    AddEntry(MenuEntry{false, MenuEntry_Text, 0, text, visible, {}});
}

void CMenuTrees::AddStaticTextItem(const _bstr_t& text, bool visible)
{
    AddEntry(MenuEntry{false, MenuEntry_StaticText, 0, text, visible, {}});
}

void CMenuTrees::AddIndexedParameterItem(ULONG parameterId, const std::vector<MenuIndexEntry>& indexEntries,
                                         bool visible, bool readOnly)
{
    AddEntry(MenuEntry{readOnly, MenuEntry_IndexedParameter, parameterId, _bstr_t(u""), visible, indexEntries});
}

void CMenuTrees::AddImageItem(const _bstr_t& imagePath)
{
    AddEntry(MenuEntry{false, MenuEntry_Image, 0, imagePath, true, {}});
}

void CMenuTrees::SetItemAttribute(LONG bits)
{
    Current().SetAttribute(bits);
}

LONG CMenuTrees::AddMenu(const _bstr_t& label, const _bstr_t& name, bool visible)
{
    IMenuItem& parent = Current();
    // m_nextMenuId holds the last id given out: from 50000 the first menu gets 50001 and, without
    // a name, "MenuItem50001".
    const LONG id = m_nextMenuId + 1;
    _bstr_t registered = name;
    if (name.length() == 0)
    {
        char generated[32];
        std::snprintf(generated, sizeof generated, "MenuItem%ld", static_cast<long>(id));
        registered = _bstr_t(generated);
    }
    // Room for the name is made before the menu is linked, so a failed allocation here leaves no
    // menu without a recorded name.
    m_names.reserve(m_names.size() + 1);
    auto menu = std::make_unique<CMenuItemBase>(id, &parent, label, visible);
    IMenuItem* added = menu.get();
    parent.AddChild(menu.release());
    m_names.emplace_back(static_cast<ULONG>(id), registered);
    m_nextMenuId = id;
    m_pCurrentMenu = added;
    return id;
}

IMenuItem* CMenuTrees::EndMenu()
{
    IMenuItem& menu = Current();
    IMenuItem* parent = menu.GetParent();
    if (parent == nullptr)
        return nullptr; // a root menu stays current
    // A parent that has no parent is a root, so the menu being closed is a top-level one.
    if (parent->GetParent() == nullptr)
        Inherit(menu, parent->GetAttributes());
    m_pCurrentMenu = parent;
    return parent;
}

const CMenuTrees::Root* CMenuTrees::FindRoot(const _bstr_t& progId) const
{
    // If a ProgID was added twice, the first tree is found. The answer points into the vector, so
    // a later CreateRoot can invalidate it.
    for (const Root& root : m_roots)
        if (root.progId == progId)
            return &root;
    return nullptr;
}
