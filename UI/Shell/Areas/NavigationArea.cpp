/*
 * Keeps a tree of view entries, shows the view of a selected entry through the controller, and
 * gives each branch an icon for the highest state found in it. Entries live in a map keyed by tree
 * item, and that map is what the notification handlers consult. States are read from the
 * controller's views by ComputeBranchState, which stores them in the entries and, while icons are
 * shown, changes the item images. The image list is built during window creation but attached
 * later through a posted message.
 */
#include "UI/Shell/Areas/NavigationArea.h"

#include "UI/Contracts/IApplicationView.h"
#include "UI/Contracts/IUIController.h"
#include "UI/Contracts/SharedIcons.h"

#include <algorithm>

// The window goes before the image list, because a tree view does not own its normal image list
// and may use it until it is destroyed.
CNavigationArea::~CNavigationArea()
{
    if (IsWindow())
        DestroyWindow();
    m_stateImages.Destroy();
}

LRESULT CNavigationArea::OnCreate(UINT, WPARAM, LPARAM, BOOL& handled)
{
    CreateStateImages();
    // This handler runs before the tree view's own WM_CREATE code, so the list cannot be attached
    // yet; the posted message arrives after creation has finished.
    PostMessage(WM_APPLY_STATE_IMAGES);
    handled = FALSE; // the tree view's own creation runs too
    return 0;
}

// Records the list index of each state's icon, which GetStateImage and GetStateFromImage use to
// translate in both directions. A list that already exists is kept.
void CNavigationArea::CreateStateImages()
{
    if (!m_stateImages.IsNull())
        return;
    m_stateImages.Create(16, 16, ILC_COLOR32 | ILC_MASK, StateCount, 2);
    for (int state = 0; state < StateCount; ++state)
        m_stateImageIndex[static_cast<std::size_t>(state)] =
            m_stateImages.AddIcon(CSharedIcons::GetIcon(StateIconIds[static_cast<std::size_t>(state)]));
}

// Does nothing while icons are off; ShowStateIcons attaches the list itself when they are switched
// on later.
LRESULT CNavigationArea::OnApplyStateImages(UINT, WPARAM, LPARAM, BOOL&)
{
    if (m_showStateIcons && IsWindow())
        SetImageList(m_stateImages, TVSIL_NORMAL);
    return 0;
}

// Also reached by selections made in code, such as SelectView. A cleared selection has a null new
// item, which is not in the map, so no view is shown.
LRESULT CNavigationArea::OnSelectionChanged(int, LPNMHDR header, BOOL&)
{
    const auto* change = reinterpret_cast<const NMTREEVIEWW*>(header);
    const auto found = m_items.find(change->itemNew.hItem);
    if (m_controller != nullptr && found != m_items.end())
        m_controller->ShowView(found->second->viewId);
    return 0;
}

LRESULT CNavigationArea::OnRightClick(int, LPNMHDR, BOOL&)
{
    // The notification carries no position, so the message's screen position is used. The signed
    // extraction matters on monitors left of or above the primary one, where coordinates are
    // negative.
    const DWORD position = ::GetMessagePos();
    POINT point{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
    ScreenToClient(&point);
    UINT flags = 0;
    if (HTREEITEM item = HitTest(point, &flags))
        SelectItem(item);
    return 0;
}

int CNavigationArea::GetStateImage(int state) const
{
    if (state < 0 || state >= StateCount)
        state = 0;
    return m_stateImageIndex[static_cast<std::size_t>(state)];
}

int CNavigationArea::GetStateFromImage(int image) const
{
    for (int state = 0; state < StateCount; ++state)
    {
        if (m_stateImageIndex[static_cast<std::size_t>(state)] == image)
            return state;
    }
    return 0;
}

void CNavigationArea::UpdateUI(LONG /*notificationId*/, const _bstr_t& /*text*/)
{
}

// Returns null without a window or when the insertion fails. The returned entry stays owned by the
// area and is valid until it is removed or the tree is cleared.
NavigationEntry* CNavigationArea::AddEntry(long viewId, _bstr_t label, HTREEITEM parent, HTREEITEM insertAfter)
{
    if (!IsWindow())
        return nullptr;
    // Created before the item because the item stores its address; moving the unique_ptr into the
    // map does not change that address.
    auto entry = std::make_unique<NavigationEntry>();
    entry->viewId = viewId;
    const WCHAR* text = static_cast<const WCHAR*>(label);
    const int image = GetStateImage(0);
    const HTREEITEM item =
        InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, text != nullptr ? text : u"", image,
                   image, 0, 0, reinterpret_cast<LPARAM>(entry.get()), parent, insertAfter);
    if (item == nullptr)
        return nullptr;
    entry->item = item;
    NavigationEntry* added = entry.get();
    m_items[item] = std::move(entry);
    return added;
}

void CNavigationArea::ExpandBranch(HTREEITEM item, bool expand)
{
    if (ItemHasChildren(item))
        Expand(item, expand ? TVE_EXPAND : TVE_COLLAPSE);
    for (HTREEITEM child = GetChildItem(item); child != nullptr; child = GetNextSiblingItem(child))
        ExpandBranch(child, expand);
}

void CNavigationArea::ExpandAll()
{
    if (!IsWindow())
        return;
    for (HTREEITEM root = GetRootItem(); root != nullptr; root = GetNextSiblingItem(root))
        ExpandBranch(root, true);
    // Expanding moves the rows, so the selected item may have left the visible part.
    if (HTREEITEM selected = GetSelectedItem())
        EnsureVisible(selected);
}

void CNavigationArea::CollapseAll()
{
    if (!IsWindow())
        return;
    for (HTREEITEM root = GetRootItem(); root != nullptr; root = GetNextSiblingItem(root))
        ExpandBranch(root, false);
}

// Switching icons off also sets the stored states to 0, so GetOverallState reports 0 until the
// states are computed again.
void CNavigationArea::ShowStateIcons(bool show)
{
    if (m_showStateIcons == show)
        return;
    m_showStateIcons = show;
    if (!IsWindow())
        return; // the posted WM_APPLY_STATE_IMAGES gives the tree its list
    if (show)
    {
        SetImageList(m_stateImages, TVSIL_NORMAL);
        RefreshStateIcons();
    }
    else
    {
        SetImageList(nullptr, TVSIL_NORMAL);
        ResetEntryStates();
    }
}

void CNavigationArea::ResetEntryStates()
{
    const int image = GetStateImage(0);
    for (auto& [item, entry] : m_items)
    {
        entry->state = 0;
        SetItemImage(item, image, image);
    }
}

// The state passed in is not used; the views are asked again. The whole branch is computed from
// its root, because a change in one entry can alter all its ancestors. An unknown view id
// refreshes the entire tree.
void CNavigationArea::UpdateEntryState(long viewId, long /*viewState*/)
{
    if (!m_showStateIcons)
        return;
    if (HTREEITEM item = FindItem(viewId))
        ComputeBranchState(GetRootItem(item), true);
    else
        RefreshStateIcons();
}

void CNavigationArea::Clear()
{
    // The map is emptied first, so selection changes sent while the items are deleted find no
    // entry and show no view. The items' stored addresses are stale by then, so handlers must look
    // entries up in the map.
    m_items.clear();
    if (IsWindow())
        DeleteAllItems();
}

// Refuses an item that still has children, since their entries would stay in the map after the
// tree had deleted them.
bool CNavigationArea::RemoveEntry(HTREEITEM item)
{
    if (ItemHasChildren(item))
        return false;
    DeleteItem(item);
    m_items.erase(item);
    return true;
}

void CNavigationArea::RemoveChildren(HTREEITEM item)
{
    // The first child is fetched anew each time, as the previous one is gone.
    while (HTREEITEM child = GetChildItem(item))
    {
        if (ItemHasChildren(child))
            RemoveChildren(child);
        if (!RemoveEntry(child))
            return; // the child keeps children it cannot give up: stop rather than loop
    }
}

NavigationEntry* CNavigationArea::FindEntryByTag(_bstr_t tag)
{
    for (auto& [item, entry] : m_items)
    {
        if (entry->tag == tag)
            return entry.get();
    }
    return nullptr;
}

// Searches in the order of the map's keys, not in tree order; if several entries share a view id,
// which one is found does not follow their position.
HTREEITEM CNavigationArea::FindItem(long viewId)
{
    for (auto& [item, entry] : m_items)
    {
        if (entry->viewId == viewId)
            return item;
    }
    return nullptr;
}

NavigationEntry* CNavigationArea::GetEntry(HTREEITEM item)
{
    const auto found = m_items.find(item);
    return found == m_items.end() ? nullptr : found->second.get();
}

// Selecting makes the tree send its notification, and OnSelectionChanged then shows the view. An
// item that is already selected causes no notification.
bool CNavigationArea::SelectView(long viewId)
{
    const HTREEITEM item = FindItem(viewId);
    if (item == nullptr)
        return false;
    SelectItem(item);
    return true;
}

void CNavigationArea::ClearSelection()
{
    if (m_hWnd != nullptr)
        SendMessage(TVM_SELECTITEM, TVGN_CARET, 0);
}

NavigationEntry* CNavigationArea::SelectFirstEntry()
{
    const HTREEITEM root = m_hWnd != nullptr ? GetRootItem() : nullptr;
    NavigationEntry* entry = root != nullptr ? GetEntry(root) : nullptr;
    if (entry != nullptr)
        SelectItem(root);
    return entry;
}

// With icons hidden the states are still computed and stored, but the images stay as they are.
void CNavigationArea::RefreshStateIcons()
{
    if (!IsWindow())
        return;
    for (HTREEITEM root = GetRootItem(); root != nullptr; root = GetNextSiblingItem(root))
        ComputeBranchState(root, m_showStateIcons);
}

// Looks at root entries alone, since ComputeBranchState has already raised each to the maximum of
// its branch. It reads stored values: roots with 1 and 3 give 3, as of the last computation.
int CNavigationArea::GetOverallState()
{
    int overall = 0;
    for (auto& [item, entry] : m_items)
    {
        if (GetParentItem(item) == nullptr)
            overall = std::max(overall, entry->state);
    }
    return overall;
}

int CNavigationArea::GetItemState(HTREEITEM item)
{
    int image = 0;
    int selectedImage = 0;
    GetItemImage(item, image, selectedImage);
    return GetStateFromImage(image);
}

HTREEITEM CNavigationArea::GetRootItem(HTREEITEM item)
{
    for (HTREEITEM parent = GetParentItem(item); parent != nullptr; parent = GetParentItem(item))
        item = parent;
    return item;
}

// A view in state 1 with children in states 0 and 3 gives 3 for the parent, while the children
// keep their own. A missing controller or view counts as 0. An item without an entry returns 0 and
// its children are not visited.
int CNavigationArea::ComputeBranchState(HTREEITEM item, bool updateImages)
{
    NavigationEntry* entry = GetEntry(item);
    if (entry == nullptr)
        return 0;
    // Taken from the image, not from the entry: states may have been stored while icons were
    // hidden, and the image would then lag behind the entry.
    const int shown = GetItemState(item);
    int state = 0;
    if (m_controller != nullptr)
    {
        if (IApplicationView* view = m_controller->GetView(entry->viewId))
            state = view->GetViewState();
    }
    if (ItemHasChildren(item))
    {
        for (HTREEITEM child = GetChildItem(item); child != nullptr; child = GetNextSiblingItem(child))
            state = std::max(state, ComputeBranchState(child, updateImages));
    }
    if (updateImages && state != shown)
    {
        const int image = GetStateImage(state);
        SetItemImage(item, image, image);
    }
    entry->state = state;
    return state;
}
