// One menu of a menu tree of the menu builder: a navigation entry of a
// parameterization control and the view it opens. A menu has child menus
// (nested navigation entries) and an ordered list of menu entries (the rows
// of its view). `IMenuItem` is the contract, `MenuEntry` one row.
//
// Ids: 49999 for the root menu of a tree, 50001 onwards for menus; a menu's
// id is also the view id of its view. Attributes: the user-group bits of the
// users allowed to see the menu (1 observer, 2 operator, 4 maintenance,
// 8 planning engineer, 16 OEM service, 32 administrator).
//
// Lives on: built while the device model initializes, read afterwards by the
// thread that asks for layouts; no lock.
#pragma once

#include "Common/SharedText.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <vector>

// One index of an indexed parameter entry: a constant index value, or (flag
// set and the id not 0xFFFFFFFF) the current value of the parameter with that id.
struct MenuIndexEntry
{
    ULONG valueOrParameterId = 0;
    BYTE isParameter = 0;
};

// Kinds of menu entries.
enum EMenuEntryKind : LONG
{
    MenuEntry_Parameter = 1,
    MenuEntry_Method = 2,
    MenuEntry_Text = 3,
    MenuEntry_StaticText = 4,
    MenuEntry_IndexedParameter = 5,
    MenuEntry_Image = 6,
};

struct MenuEntry
{
    bool readOnly = false;
    LONG kind = 0;
    ULONG parameterId = 0;
    // Method name, caption or static text, or image path by kind.
    _bstr_t text{EmptyText()};
    bool visible = true;
    std::vector<MenuIndexEntry> indexEntries;
};

class IMenuItem
{
public:
    // Destroys the child menus and the entries.
    virtual ~IMenuItem() = default;

    // Takes ownership; no check for duplicates.
    virtual void AddChild(IMenuItem* child) = 0;
    // Takes ownership.
    virtual void AddEntry(MenuEntry* entry) = 0;
    // attributes |= bits; answers the bits passed.
    virtual LONG SetAttribute(LONG bits) = 0;
    virtual LONG GetAttributes() = 0;
    virtual LONG GetId() = 0;
    // Null for a root menu.
    virtual IMenuItem* GetParent() = 0;
    virtual _bstr_t GetLabel() = 0;
    virtual void SetLabel(const _bstr_t& label) = 0;
    virtual bool IsVisible() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual LONG GetChildCount() = 0;
    // Null for an index outside 0..count-1.
    virtual IMenuItem* GetChild(LONG index) = 0;
    virtual LONG GetEntryCount() = 0;
    virtual MenuEntry* GetEntry(LONG index) = 0;
    // The first entry (any kind) with the parameter id, or null.
    virtual MenuEntry* FindEntry(ULONG parameterId) = 0;
};
