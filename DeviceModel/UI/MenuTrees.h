// CMenuTrees: the menu trees of one device description, one per
// parameterization control (identified by the control's ProgID), and the
// name each menu is registered under in a device model's name lookup. The
// building operations act on the current menu as IMenuBuilder describes them
// (ids from 50001 in the order the menus are added; a closed top-level menu
// hands the root's user groups to its branch).
//
// The trees describe the device, not a DTM object: a description builds them
// once per process and every menu builder of the process reads the same
// trees (CMenuBuilder::ShareTrees). Trees that are shared are never changed:
// a builder that goes on building takes a copy of its own first (Copy).
//
// Lives on: built on one thread; read afterwards from any thread without a
// lock.
//
// Failure behaviour: a building operation without a current menu (before
// the first CreateRoot) throws std::logic_error; allocation failures pass.
#pragma once

#include "DeviceModel/UI/IMenuItem.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <memory>
#include <utility>
#include <vector>

class CMenuTrees
{
public:
    static constexpr LONG kRootMenuId = 49999;

    struct Root
    {
        _bstr_t progId{EmptyText()};
        bool hide = false;
        std::unique_ptr<IMenuItem> rootMenu;
    };

    CMenuTrees() = default;
    CMenuTrees(const CMenuTrees&) = delete;
    CMenuTrees& operator=(const CMenuTrees&) = delete;

    // A deep copy (menus, entries, names), whose current menu is the copy of
    // this one's, so that building goes on where it stopped.
    std::shared_ptr<CMenuTrees> Copy() const;

    // Building (see IMenuBuilder).
    void CreateRoot(const _bstr_t& progId, bool hide);
    void AddParameterItem(ULONG parameterId, bool visible, bool readOnly);
    void AddMethodItem(const _bstr_t& methodName, bool visible);
    void AddTextItem(const _bstr_t& text, bool visible);
    void AddStaticTextItem(const _bstr_t& text, bool visible);
    void AddIndexedParameterItem(ULONG parameterId, const std::vector<MenuIndexEntry>& indexEntries, bool visible,
                                 bool readOnly);
    void AddImageItem(const _bstr_t& imagePath);
    void SetItemAttribute(LONG bits);
    // The new menu's id; its name is recorded (an empty name as "MenuItem<id>").
    LONG AddMenu(const _bstr_t& label, const _bstr_t& name, bool visible);
    IMenuItem* EndMenu();

    // The tree of the control, or null.
    const Root* FindRoot(const _bstr_t& progId) const;
    // Every menu's id and name, in the order the menus were added.
    const std::vector<std::pair<ULONG, _bstr_t>>& Names() const { return m_names; }
    bool Empty() const { return m_roots.empty(); }

private:
    IMenuItem& Current();
    void AddEntry(MenuEntry entry);

    std::vector<Root> m_roots;
    std::vector<std::pair<ULONG, _bstr_t>> m_names;
    IMenuItem* m_pCurrentMenu = nullptr;
    LONG m_nextMenuId = 50000;
};
