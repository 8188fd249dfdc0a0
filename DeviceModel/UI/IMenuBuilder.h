// The building side of the menu builder: the device description builds one
// menu tree per parameterization control (identified by the control's
// ProgID) at start-up, with nested menus whose entries are parameters,
// device methods, texts and images. The building operations act on the
// current menu.
//
// Lives on: the thread that initializes the device model; the trees are
// read-only afterwards.
//
// Failure behaviour: a building operation without a current menu (before the
// first CreateRoot) throws std::logic_error. FindMenu and
// GetPrimitiveParameter answer null for every failure.
#pragma once

#include "DeviceModel/UI/IMenuItem.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <memory>
#include <vector>

class CMenuUpdater;
class IPrimitiveParameter;

class IMenuBuilder
{
public:
    virtual ~IMenuBuilder() = default;

    // A new tree for the control; its root menu (id 49999, all user groups) becomes current.
    virtual void CreateRoot(const _bstr_t& progId, bool hide) = 0;
    virtual void AddParameterItem(ULONG parameterId, bool visible, bool readOnly) = 0;
    virtual void AddMethodItem(const _bstr_t& methodName, bool visible) = 0;
    virtual void AddTextItem(const _bstr_t& text, bool visible) = 0;
    virtual void AddStaticTextItem(const _bstr_t& text, bool visible) = 0;
    virtual void AddIndexedParameterItem(ULONG parameterId, const std::vector<MenuIndexEntry>& indexEntries,
                                         bool visible, bool readOnly) = 0;
    // Adds user-group bits to the current menu.
    virtual void SetItemAttribute(LONG bits) = 0;
    // A child menu of the current menu with the next id; it becomes current
    // and is registered in the name lookup under the name, or "MenuItem<id>"
    // when the name is empty.
    virtual void AddMenu(const _bstr_t& label, const _bstr_t& name, bool visible) = 0;
    // Closes the current menu; a closed top-level menu hands the root's user
    // groups to every menu of its branch without groups of its own. Answers
    // the parent, which becomes current.
    virtual IMenuItem* EndMenu() = 0;
    // The menu of the control's tree registered under the name and visible to
    // the user mask (with its ancestors), or null.
    virtual IMenuItem* FindMenu(LONG userMask, const _bstr_t& progId, const _bstr_t& name) = 0;
    // An updater bound to the memory of the UI kind; the caller owns it.
    virtual std::unique_ptr<CMenuUpdater> CreateUpdater(LONG uiKind) = 0;
    virtual IPrimitiveParameter* GetPrimitiveParameter(LONG uiKind, ULONG parameterId) = 0;
    virtual void AddImageItem(const _bstr_t& imagePath) = 0;
};
