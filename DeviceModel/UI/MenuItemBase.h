// CMenuItemBase: the menu of a menu tree (see IMenuItem.h). It owns its
// child menus and its entries; deleting a root menu frees the whole tree.
#pragma once

#include "DeviceModel/UI/IMenuItem.h"

#include <memory>
#include <vector>

class CMenuItemBase : public IMenuItem
{
public:
    // No attributes, no children, no entries.
    CMenuItemBase(LONG id, IMenuItem* parent, const _bstr_t& label, bool visible);
    ~CMenuItemBase() override = default;
    CMenuItemBase(const CMenuItemBase&) = delete;
    CMenuItemBase& operator=(const CMenuItemBase&) = delete;

    void AddChild(IMenuItem* child) override;
    void AddEntry(MenuEntry* entry) override;
    LONG SetAttribute(LONG bits) override;
    LONG GetAttributes() override { return m_attributes; }
    LONG GetId() override { return m_id; }
    IMenuItem* GetParent() override { return m_pParent; }
    _bstr_t GetLabel() override { return m_label; }
    void SetLabel(const _bstr_t& label) override { m_label = label; }
    bool IsVisible() override { return m_visible; }
    void SetVisible(bool visible) override { m_visible = visible; }
    LONG GetChildCount() override { return static_cast<LONG>(m_children.size()); }
    IMenuItem* GetChild(LONG index) override;
    LONG GetEntryCount() override { return static_cast<LONG>(m_entries.size()); }
    MenuEntry* GetEntry(LONG index) override;
    MenuEntry* FindEntry(ULONG parameterId) override;

private:
    LONG m_id;
    IMenuItem* m_pParent;
    _bstr_t m_label;
    bool m_visible;
    LONG m_attributes = 0;
    std::vector<std::unique_ptr<IMenuItem>> m_children;
    std::vector<std::unique_ptr<MenuEntry>> m_entries;
};
