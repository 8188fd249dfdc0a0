// The navigation tree at the left of a parameterization control: one entry
// per view of the current layout, nested as the layout nests them. Selecting
// an entry asks the UI controller to show the entry's view; with state icons
// on, every entry shows the highest state of its own view and of all views
// below it (0 normal, 1 modified, 2 semantic error, 3 refreshed cyclically,
// 4 not available).
//
// Implemented by CNavigationArea; handed out by IUIController::GetNavigationArea.
// Lives on: the control's apartment thread. Errors are reported only through
// results (null entries, item 0, false).
#pragma once

#include "Platform/ComDef.h"
#include "Platform/CommCtrl.h"
#include "Platform/WinTypes.h"

// One entry of the tree, owned by the navigation area and stored as its tree item's data.
struct NavigationEntry
{
    long viewId = 0;            // the view the entry shows
    HTREEITEM item = nullptr;   // the entry's tree item
    int state = 0;              // last computed branch state, 0-4
    _bstr_t tag;                // the layout's tag of the entry, set by the layout parser
};

class INavigationArea
{
public:
    virtual ~INavigationArea() = default;

    // Expands every item, then scrolls the selected one into view.
    virtual void ExpandAll() = 0;
    virtual void CollapseAll() = 0;
    // Switches the state icons on (recomputing every branch) or off (every entry back to state 0).
    virtual void ShowStateIcons(bool show) = 0;
    // A view's state changed: recomputes the branch of the view's topmost ancestor
    // (every branch when the view has no entry). Only while state icons are shown;
    // the state argument is not used, states are read from the views.
    virtual void UpdateEntryState(long viewId, long viewState) = 0;
    // Deletes every entry and tree item.
    virtual void Clear() = 0;
    // False, and nothing removed, when the item has children.
    virtual bool RemoveEntry(HTREEITEM item) = 0;
    // Inserts a tree item under `parent` after `insertAfter` (TVI_ROOT, TVI_LAST ...) and
    // answers its new entry (state 0, empty tag); null when the tree refuses the item.
    virtual NavigationEntry* AddEntry(long viewId, _bstr_t label, HTREEITEM parent, HTREEITEM insertAfter) = 0;
    // Removes the item's whole subtree, deepest items first (the item itself stays).
    virtual void RemoveChildren(HTREEITEM item) = 0;
    // The first entry (ascending item handle) with that tag; null when none.
    virtual NavigationEntry* FindEntryByTag(_bstr_t tag) = 0;
    // The item of the first entry (ascending item handle) with that view id; null when none.
    virtual HTREEITEM FindItem(long viewId) = 0;
    // The item's entry; null when the item cannot be read.
    virtual NavigationEntry* GetEntry(HTREEITEM item) = 0;
    // Selects the view's item (which shows the view); false when the view has no entry.
    virtual bool SelectView(long viewId) = 0;
    // Leaves no item selected (a later selection of any item shows its view).
    virtual void ClearSelection() = 0;
    // Selects the first root item (which shows its view) and answers its
    // entry; null, and nothing selected, when the tree has no entry.
    virtual NavigationEntry* SelectFirstEntry() = 0;
    // Recomputes every branch; images change only while state icons are shown.
    virtual void RefreshStateIcons() = 0;
    // The highest stored state of the root entries; 0 for an empty tree.
    virtual int GetOverallState() = 0;
};
