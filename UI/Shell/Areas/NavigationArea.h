// The navigation tree of a parameterization control (see INavigationArea): a
// superclass of the tree-view control whose items are the entries of the
// current layout. The control window reflects the tree's notifications back
// to it: a selection (by mouse, keyboard or program) shows the entry's view
// through the UI controller; a right click selects the item under the cursor.
//
// Owned by the control's core, which creates its window as a child of the
// splitter and sets the controller before the first layout. The area owns
// its entries and the state image list.
//
// Lives on: the control's apartment thread (the thread that created its window).
#pragma once

#include "Platform/AtlCtrls.h"
#include "Platform/AtlWin.h"
#include "Platform/CommCtrl.h"
#include "UI/Shell/Core/IInternalUpdateUI.h"
#include "UI/Shell/Areas/INavigationArea.h"

#include <array>
#include <map>
#include <memory>

class IUIController;

class CNavigationArea : public CWindowImpl<CNavigationArea, CTreeViewCtrl>,
                        public IInternalUpdateUI,
                        public INavigationArea
{
public:
    DECLARE_WND_SUPERCLASS(nullptr, WC_TREEVIEWW)

    // The number of view states (0 normal .. 4 not available) and the shared icon of each.
    static constexpr int StateCount = 5;
    static constexpr std::array<int, StateCount> StateIconIds{34, 31, 30, 16, 29};
    // Posted to itself at creation: the state image list goes to the tree once it exists.
    static constexpr UINT WM_APPLY_STATE_IMAGES = WM_USER;

    CNavigationArea() = default;
    ~CNavigationArea() override;
    CNavigationArea(const CNavigationArea&) = delete;
    CNavigationArea& operator=(const CNavigationArea&) = delete;

    // Not owned; must be set before the first state refresh or selection.
    void SetController(IUIController* controller) { m_controller = controller; }
    // The layout parser's entry point: INavigationArea::AddEntry unchanged.
    NavigationEntry* AddEntry(long viewId, _bstr_t label, HTREEITEM parent, HTREEITEM insertAfter) override;

    using CTreeViewCtrl::GetRootItem; // the first root item

    bool AreStateIconsShown() const { return m_showStateIcons; }
    // The image of a state (0-4; any other state: the image of state 0), and back.
    int GetStateImage(int state) const;
    int GetStateFromImage(int image) const;

    // IInternalUpdateUI: the navigation area takes nothing from the DTM's notifications.
    void UpdateUI(LONG notificationId, const _bstr_t& text) override;

    // INavigationArea
    void ExpandAll() override;
    void CollapseAll() override;
    void ShowStateIcons(bool show) override;
    void UpdateEntryState(long viewId, long viewState) override;
    void Clear() override;
    bool RemoveEntry(HTREEITEM item) override;
    void RemoveChildren(HTREEITEM item) override;
    NavigationEntry* FindEntryByTag(_bstr_t tag) override;
    HTREEITEM FindItem(long viewId) override;
    NavigationEntry* GetEntry(HTREEITEM item) override;
    bool SelectView(long viewId) override;
    void ClearSelection() override;
    NavigationEntry* SelectFirstEntry() override;
    void RefreshStateIcons() override;
    int GetOverallState() override;

    BEGIN_MSG_MAP(CNavigationArea)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        MESSAGE_HANDLER(WM_APPLY_STATE_IMAGES, OnApplyStateImages)
        REFLECTED_NOTIFY_CODE_HANDLER(TVN_SELCHANGEDW, OnSelectionChanged)
        REFLECTED_NOTIFY_CODE_HANDLER(NM_RCLICK, OnRightClick)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

private:
    LRESULT OnCreate(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnApplyStateImages(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnSelectionChanged(int id, LPNMHDR header, BOOL& handled);
    LRESULT OnRightClick(int id, LPNMHDR header, BOOL& handled);

    void CreateStateImages();
    // Expands or collapses the item and everything below it, depth first.
    void ExpandBranch(HTREEITEM item, bool expand);
    // The highest state of the item's view and of the views below it; stored in the
    // entries, and shown as the items' images when `updateImages`.
    int ComputeBranchState(HTREEITEM item, bool updateImages);
    // The state the item's image shows now.
    int GetItemState(HTREEITEM item);
    // The topmost ancestor of the item (the item itself for a root).
    HTREEITEM GetRootItem(HTREEITEM item);
    void ResetEntryStates();

    std::map<HTREEITEM, std::unique_ptr<NavigationEntry>> m_items;
    IUIController* m_controller = nullptr;
    bool m_showStateIcons = false;
    CImageList m_stateImages;
    std::array<int, StateCount> m_stateImageIndex{0, 0, 0, 0, 0};
};
