// The tree view ("SysTreeView32"): items with text, images, data, expansion
// and one caret selection; TVN_SELCHANGING/ED, TVN_ITEMEXPANDING/ED, NM_CLICK,
// NM_DBLCLK and NM_RCLICK to the parent.
//
// Headless geometry: every shown item is one row of KRow pixels from y = 0
// (no vertical scrolling); a row starts with the indent of its depth, then
// the image (when an image list is set), then the label, KCharWidth pixels a
// character (the width of the default GUI font the tree draws with).
//
// Horizontal scrolling: when the widest shown row (its label's right edge)
// is wider than the client area, the tree shows its horizontal scroll bar
// (range 0 .. widest - 1, page the client width) and every row moves left by
// the bar's position; WM_HSCROLL moves it (a line is one character, a page
// the client width). The bar is judged again after every change of the
// items, their texts, expansion, images or the tree's size.
//
// Deleting the selected item moves the selection to its next sibling, else
// its previous sibling, else its parent, with the selection notifications;
// deleting every item (TVI_ROOT) clears the selection without notifications.
// Selecting an item expands its collapsed ancestors (without expansion
// notifications), so that the caret is always shown.
#include "Platform/Windows/Controls/TreeView.h"

#include <algorithm>
#include <map>

namespace kr70::controls
{
namespace
{

constexpr int KRow = 16;
constexpr int KIndent = 19;
constexpr int KImage = 16;
constexpr int KCharWidth = 6;
// Handles are made-up numbers counted up from here, not addresses. They are looked up in m_items
// and never dereferenced, so a handle that outlives its item gives a failed lookup instead of a
// bad pointer.
constexpr UINT_PTR KFirstHandle = 0x1000;

} // namespace

// m_items owns every Item, keyed by its handle. The parent and children pointers, m_roots and
// m_selected are plain pointers into that map, so an item must leave its sibling list and the
// selection when its map entry is erased.
struct TreeView::Item
{
    HTREEITEM handle = nullptr;
    Item* parent = nullptr;
    std::vector<Item*> children;
    std::u16string text;
    int image = 0;
    int selectedImage = 0;
    LPARAM lParam = 0;
    // With a value other than -2 the flag overrules the real list: 1 on an item without children
    // lets it be expanded, so the parent can insert the children while it handles
    // TVN_ITEMEXPANDING. A value of 0 hides existing children from HasChildren.
    int childrenFlag = -2; // TVIF_CHILDREN as set; -2: from the actual children
    bool expanded = false;
    bool bold = false;
};

TreeView::TreeView(HWND hwnd) : CommonControl(hwnd)
{
}

// Defaulted here and not in the header, because destroying the owned items needs the complete Item
// type.
TreeView::~TreeView() = default;

// Gives nullptr for a handle that is not in the map, which covers null, TVI_ROOT and the handles
// of deleted items. Code that sends a notification keeps the handle and calls this again
// afterwards, since the handler may have deleted the item.
TreeView::Item* TreeView::Find(HTREEITEM handle) const
{
    const auto found = m_items.find(reinterpret_cast<UINT_PTR>(handle));
    return found == m_items.end() ? nullptr : found->second.get();
}

// Returns the live list, not a copy: Insert and Delete change the tree through this reference. A
// null parent stands for the top level.
std::vector<TreeView::Item*>& TreeView::SiblingsOf(Item* parent)
{
    return parent == nullptr ? m_roots : parent->children;
}

int TreeView::Depth(const Item* item) const
{
    int depth = 0;
    for (const Item* p = item->parent; p != nullptr; p = p->parent)
        ++depth;
    return depth;
}

bool TreeView::HasChildren(const Item* item) const
{
    return item->childrenFlag == -2 ? !item->children.empty() : item->childrenFlag != 0;
}

// Only the ancestors count; the item's own expanded flag decides about its children, not about
// itself.
bool TreeView::IsShown(const Item* item) const
{
    for (const Item* p = item->parent; p != nullptr; p = p->parent)
    {
        if (!p->expanded)
            return false;
    }
    return true;
}

// Walks depth first, parent before children, so that the place in the result is the row number on
// screen. With A expanded over B and followed by C, the rows are A = 0, B = 1, C = 2; with A
// collapsed, C moves up to row 1.
void TreeView::CollectShown(std::vector<Item*>& out, const std::vector<Item*>& level) const
{
    for (Item* item : level)
    {
        out.push_back(item);
        if (item->expanded)
            CollectShown(out, item->children);
    }
}

std::vector<TreeView::Item*> TreeView::ShownItems() const
{
    std::vector<Item*> out;
    CollectShown(out, m_roots);
    return out;
}

// Left edge of the label in client coordinates, with the scroll position already taken off, so it
// can be negative. At depth 2 with TVS_LINESATROOT, an image list and a scroll position of 10 it
// is 2 * 19 - 10 + 19 + 16 = 63.
int TreeView::LabelLeft(const Item* item) const
{
    const LONG_PTR style = ::GetWindowLongPtrW(Window(), GWL_STYLE);
    int left = Depth(item) * KIndent - m_scrollX;
    if ((style & static_cast<LONG_PTR>(TVS_LINESATROOT)) != 0)
        left += KIndent;
    if (m_normalImages != nullptr)
        left += KImage;
    return left;
}

// Returns null and leaves the tree unchanged when the parent is unknown or when the item to insert
// after is not a child of that parent. A null or TVI_ROOT parent means the top level. No
// notification is sent.
HTREEITEM TreeView::Insert(const TVINSERTSTRUCTW& insert)
{
    Item* parent = nullptr;
    if (insert.hParent != nullptr && insert.hParent != TVI_ROOT)
    {
        parent = Find(insert.hParent);
        if (parent == nullptr)
            return nullptr;
    }
    std::vector<Item*>& siblings = SiblingsOf(parent);
    auto position = siblings.end();
    if (insert.hInsertAfter == TVI_FIRST)
    {
        position = siblings.begin();
    }
    else if (insert.hInsertAfter == TVI_SORT)
    {
        const std::u16string text = CopyText(insert.item.pszText == LPSTR_TEXTCALLBACKW ? nullptr : insert.item.pszText);
        // Goes before the first sibling with a greater text, so equal texts stay in the order of
        // insertion. The comparison is by UTF-16 code unit, which puts "Z" before "a". The
        // siblings are not sorted here; the place is only meaningful if they are in order already.
        position = std::find_if(siblings.begin(), siblings.end(), [&](const Item* s) { return text < s->text; });
    }
    else if (insert.hInsertAfter != TVI_LAST && insert.hInsertAfter != nullptr)
    {
        // An unknown handle yields nullptr, which no sibling list contains, so it ends in the same
        // failure as an item from another branch.
        Item* after = Find(insert.hInsertAfter);
        const auto at = std::find(siblings.begin(), siblings.end(), after);
        if (at == siblings.end())
            return nullptr;
        position = at + 1;
    }

    auto item = std::make_unique<Item>();
    item->handle = reinterpret_cast<HTREEITEM>(KFirstHandle + m_nextHandle++);
    item->parent = parent;
    // Taken before the unique_ptr moves into the map. The move passes on ownership but leaves the
    // Item at its address, so the pointer in the sibling list stays good.
    Item* raw = item.get();
    siblings.insert(position, raw);
    m_items.emplace(reinterpret_cast<UINT_PTR>(raw->handle), std::move(item));
    // The new item takes the given fields as a later TVM_SETITEM would.
    TVITEMW data = insert.item;
    // SetItem finds its target by hItem, so the copy must carry the new handle, and the item must
    // already be in m_items at this point.
    data.hItem = raw->handle;
    SetItem(data);
    return raw->handle;
}

// Children go first, because erasing the map entry destroys the item together with its children
// list. The item is not taken out of its parent's list here; Delete does that once for the top of
// the branch, and the lists below vanish with their owners.
void TreeView::Forget(Item* item)
{
    for (Item* child : item->children)
        Forget(child);
    if (m_selected == item)
        m_selected = nullptr;
    m_items.erase(reinterpret_cast<UINT_PTR>(item->handle));
}

bool TreeView::Delete(HTREEITEM handle)
{
    // A null handle counts as TVI_ROOT and empties the whole tree.
    if (handle == nullptr || handle == TVI_ROOT)
    {
        m_selected = nullptr;
        m_roots.clear();
        m_items.clear();
        return true;
    }
    Item* item = Find(handle);
    if (item == nullptr)
        return false;

    // A selection inside the deleted branch moves out of it first.
    bool selectionInside = false;
    // Climbs from the selection to its root; meeting the item on the way means that it is the
    // selection or one of its ancestors.
    for (const Item* p = m_selected; p != nullptr; p = p->parent)
        selectionInside = selectionInside || p == item;
    if (selectionInside)
    {
        std::vector<Item*>& siblings = SiblingsOf(item->parent);
        const auto at = std::find(siblings.begin(), siblings.end(), item);
        Item* next = nullptr;
        if (at + 1 != siblings.end())
            next = *(at + 1);
        else if (at != siblings.begin())
            next = *(at - 1);
        else
            next = item->parent;
        // Select sends notifications, and a handler may delete this item or destroy the tree. Only
        // the handle is kept across the call, and the item is looked up again before it is used.
        const HTREEITEM keep = item->handle;
        Select(next, TVC_UNKNOWN);
        if (!StillAlive())
            return false;
        item = Find(keep); // a handler may have deleted it already
        if (item == nullptr)
            return true;
        // If the refused selection lies deeper in the branch, this test does not match, and Forget
        // clears it when it reaches that item.
        if (m_selected == item) // the move was refused
            m_selected = nullptr;
    }
    // The list is searched afresh, because the handlers called by Select may have inserted or
    // removed siblings and so made earlier iterators invalid.
    std::vector<Item*>& siblings = SiblingsOf(item->parent);
    siblings.erase(std::find(siblings.begin(), siblings.end(), item));
    Forget(item);
    return true;
}

// Returns true without notifications when the item is selected already. Returns false when the
// parent answers TVN_SELCHANGING with nonzero, when the tree is destroyed meanwhile, or when the
// wanted item is gone afterwards. A null item clears the selection.
bool TreeView::Select(Item* item, UINT action)
{
    if (item == m_selected)
        return true;
    NMTREEVIEWW change{};
    change.action = action;
    // Filled while m_selected is still the old item, so TVN_SELCHANGING reports the old one with
    // TVIS_SELECTED and the new one without it. Both are filled again after the change, which
    // swaps the two states for TVN_SELCHANGED.
    FillNotifyItem(m_selected, change.itemOld);
    FillNotifyItem(item, change.itemNew);
    change.hdr.code = TVN_SELCHANGINGW;
    const HTREEITEM wanted = item != nullptr ? item->handle : nullptr;
    if (Notify(change.hdr) != 0 || !StillAlive())
        return false;
    item = Find(wanted); // the handler may have changed the tree
    if (wanted != nullptr && item == nullptr)
        return false;
    // The old item may have been deleted by the handler too. In that case TVN_SELCHANGED carries
    // an itemOld with a null handle.
    Item* old = Find(change.itemOld.hItem);
    m_selected = item;
    if (item != nullptr)
    {
        for (Item* p = item->parent; p != nullptr; p = p->parent)
            p->expanded = true;
    }
    FillNotifyItem(old, change.itemOld);
    FillNotifyItem(item, change.itemNew);
    change.hdr.code = TVN_SELCHANGEDW;
    // No member is touched after this call, since the handler may destroy the tree; callers that
    // go on working check StillAlive first.
    Notify(change.hdr);
    return true;
}

// A null item leaves a zeroed record with only the mask set, which is how "nothing selected" is
// reported. The text is not in the mask, so a handler that wants it must ask for it with
// TVM_GETITEM.
void TreeView::FillNotifyItem(const Item* item, TVITEMW& out) const
{
    out = TVITEMW{};
    out.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    if (item == nullptr)
        return;
    out.hItem = item->handle;
    out.lParam = item->lParam;
    out.iImage = item->image;
    out.iSelectedImage = item->selectedImage;
    out.state = (item == m_selected ? TVIS_SELECTED : 0) | (item->expanded ? TVIS_EXPANDED : 0);
    out.stateMask = TVIS_SELECTED | TVIS_EXPANDED;
}

// Returns false for an item without children, for a refusal by the parent, and when the tree or
// the item is gone after the first notification. An item already in the wanted state gives true
// and sends nothing.
bool TreeView::Expand(Item* item, UINT code, UINT action)
{
    if (item == nullptr || !HasChildren(item))
        return false;
    bool expand = false;
    // The low two bits hold the operation: collapse 1, expand 2, toggle 3. Flags in the higher
    // bits are dropped, and 0 falls to the default case.
    switch (code & 0x3)
    {
    case TVE_EXPAND:
        expand = true;
        break;
    case TVE_COLLAPSE:
        expand = false;
        break;
    case TVE_TOGGLE:
        expand = !item->expanded;
        break;
    default:
        return false;
    }
    if (item->expanded == expand)
        return true;
    NMTREEVIEWW change{};
    // For the expanding notifications this member holds a TVE_ code, not the TVC_ cause that the
    // selection ones carry. A toggle is reported as the expand or collapse it turned into.
    change.action = expand ? TVE_EXPAND : TVE_COLLAPSE;
    (void)action;
    FillNotifyItem(item, change.itemNew);
    change.hdr.code = TVN_ITEMEXPANDINGW;
    const HTREEITEM handle = item->handle;
    if (Notify(change.hdr) != 0 || !StillAlive())
        return false;
    // The handler may insert children here, which leaves the item in place, or delete the item,
    // which makes the old pointer invalid.
    item = Find(handle);
    if (item == nullptr)
        return false;
    item->expanded = expand;
    FillNotifyItem(item, change.itemNew);
    change.hdr.code = TVN_ITEMEXPANDEDW;
    Notify(change.hdr);
    return true;
}

// The codes answered before the lookup do not depend on the handle, apart from TVGN_CHILD, where
// null or TVI_ROOT asks for the first top-level item. For the remaining codes an unknown handle
// gives null.
HTREEITEM TreeView::Next(HTREEITEM handle, UINT code) const
{
    const auto handleOf = [](const Item* item) { return item == nullptr ? nullptr : item->handle; };
    // The first visible item is the first root, because rows never scroll vertically.
    if (code == TVGN_ROOT || code == TVGN_FIRSTVISIBLE)
        return m_roots.empty() ? nullptr : m_roots.front()->handle;
    if (code == TVGN_CARET)
        return handleOf(m_selected);
    if (code == TVGN_LASTVISIBLE)
    {
        const std::vector<Item*> shown = ShownItems();
        return shown.empty() ? nullptr : shown.back()->handle;
    }
    if (code == TVGN_CHILD && (handle == nullptr || handle == TVI_ROOT))
        return m_roots.empty() ? nullptr : m_roots.front()->handle;
    Item* item = Find(handle);
    if (item == nullptr)
        return nullptr;
    switch (code)
    {
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
        const std::vector<Item*>& siblings = item->parent == nullptr ? m_roots : item->parent->children;
        const auto at = std::find(siblings.begin(), siblings.end(), item);
        if (code == TVGN_NEXT)
            return at + 1 == siblings.end() ? nullptr : (*(at + 1))->handle;
        return at == siblings.begin() ? nullptr : (*(at - 1))->handle;
    }
    case TVGN_PARENT:
        return handleOf(item->parent);
    case TVGN_CHILD:
        return item->children.empty() ? nullptr : item->children.front()->handle;
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
        // Moves by rows, not by siblings: if B is the last child of the expanded A and C follows
        // A, the next visible item after B is C, while TVGN_NEXT gives null. An item under a
        // collapsed ancestor has no row and gives null.
        const std::vector<Item*> shown = ShownItems();
        const auto at = std::find(shown.begin(), shown.end(), item);
        if (at == shown.end())
            return nullptr;
        if (code == TVGN_NEXTVISIBLE)
            return at + 1 == shown.end() ? nullptr : (*(at + 1))->handle;
        return at == shown.begin() ? nullptr : (*(at - 1))->handle;
    }
    default:
        return nullptr;
    }
}

// Writes just the fields named in the mask and leaves the others as the caller had them.
bool TreeView::GetItem(TVITEMW& data) const
{
    const Item* item = Find(data.hItem);
    if (item == nullptr)
        return false;
    if ((data.mask & TVIF_TEXT) != 0)
        CopyToBuffer(item->text, data.pszText, data.cchTextMax);
    if ((data.mask & TVIF_IMAGE) != 0)
        data.iImage = item->image;
    if ((data.mask & TVIF_SELECTEDIMAGE) != 0)
        data.iSelectedImage = item->selectedImage;
    if ((data.mask & TVIF_PARAM) != 0)
        data.lParam = item->lParam;
    // Reports the effective answer as 0 or 1, so the internal -2 does not reach the caller.
    if ((data.mask & TVIF_CHILDREN) != 0)
        data.cChildren = HasChildren(item) ? 1 : 0;
    if ((data.mask & TVIF_STATE) != 0)
    {
        const UINT state = (item == m_selected ? TVIS_SELECTED : 0) | (item->expanded ? TVIS_EXPANDED : 0) |
                           (item->bold ? TVIS_BOLD : 0);
        data.state = state & data.stateMask;
    }
    return true;
}

// Changes the stored fields without notifying the parent. Of the state bits, expanded and bold are
// taken over; TVIS_SELECTED is ignored, because the selection changes through Select.
bool TreeView::SetItem(const TVITEMW& data)
{
    Item* item = Find(data.hItem);
    if (item == nullptr)
        return false;
    if ((data.mask & TVIF_TEXT) != 0 && data.pszText != LPSTR_TEXTCALLBACKW)
        item->text = CopyText(data.pszText);
    if ((data.mask & TVIF_IMAGE) != 0)
        item->image = data.iImage;
    if ((data.mask & TVIF_SELECTEDIMAGE) != 0)
        item->selectedImage = data.iSelectedImage;
    if ((data.mask & TVIF_PARAM) != 0)
        item->lParam = data.lParam;
    if ((data.mask & TVIF_CHILDREN) != 0)
        item->childrenFlag = data.cChildren;
    if ((data.mask & TVIF_STATE) != 0)
    {
        // A bit is changed only if stateMask names it: stateMask TVIS_BOLD with state 0 removes
        // bold and leaves the expansion alone.
        if ((data.stateMask & TVIS_EXPANDED) != 0)
            item->expanded = (data.state & TVIS_EXPANDED) != 0;
        if ((data.stateMask & TVIS_BOLD) != 0)
            item->bold = (data.state & TVIS_BOLD) != 0;
    }
    return true;
}

// In client coordinates; the item in row 2 spans y 32 to 48. Without textOnly the rectangle runs
// from 0 to 0x7FFF whatever the scroll position. A hidden or unknown item gives false and leaves
// the output untouched.
bool TreeView::ItemRect(HTREEITEM handle, bool textOnly, RECT& out) const
{
    const Item* item = Find(handle);
    if (item == nullptr || !IsShown(item))
        return false;
    const std::vector<Item*> shown = ShownItems();
    const int row = static_cast<int>(std::find(shown.begin(), shown.end(), item) - shown.begin());
    const int left = LabelLeft(item);
    const int width = LabelWidth(item);
    out = RECT{textOnly ? left : 0, row * KRow, textOnly ? left + width : 0x7FFF, (row + 1) * KRow};
    return true;
}

// Zones from left to right are indent, button, image, label and the space after it. For a
// childless or expanded root with text "abc", an image list, TVS_LINESATROOT and no scrolling, the
// image starts at 19, the label at 35, and the label ends at 35 + 3 * 6 + 4 = 57.
HTREEITEM TreeView::HitTest(TVHITTESTINFO& info) const
{
    info.hItem = nullptr;
    info.flags = TVHT_NOWHERE;
    // Tested before the division, which rounds towards zero: y = -1 would otherwise land in row 0.
    if (info.pt.x < 0 || info.pt.y < 0)
        return nullptr;
    const std::vector<Item*> shown = ShownItems();
    const std::size_t row = static_cast<std::size_t>(info.pt.y / KRow);
    if (row >= shown.size())
        return nullptr;
    const Item* item = shown[row];
    const int labelLeft = LabelLeft(item);
    const int imageLeft = m_normalImages != nullptr ? labelLeft - KImage : labelLeft;
    if (info.pt.x < -m_scrollX)
        return nullptr;
    const int labelRight = labelLeft + LabelWidth(item);
    const LONG_PTR style = ::GetWindowLongPtrW(Window(), GWL_STYLE);
    // The button takes the KIndent pixels just left of the image; everything further left is plain
    // indent. At depth 1 with TVS_LINESATROOT and no scrolling the image column starts at 38, so
    // the button covers 19 to 37.
    if (info.pt.x < imageLeft)
        info.flags = info.pt.x >= imageLeft - KIndent && HasChildren(item) &&
                             (style & static_cast<LONG_PTR>(TVS_HASBUTTONS)) != 0
                         ? TVHT_ONITEMBUTTON
                         : TVHT_ONITEMINDENT;
    else if (info.pt.x < labelLeft)
        info.flags = TVHT_ONITEMICON;
    else if (info.pt.x < labelRight)
        info.flags = TVHT_ONITEMLABEL;
    else
        info.flags = TVHT_ONITEMRIGHT;
    info.hItem = item->handle;
    return item->handle;
}

HTREEITEM TreeView::ItemAt(LPARAM lParam, UINT& flags) const
{
    TVHITTESTINFO info{ParamPoint(lParam), 0, nullptr};
    HitTest(info);
    flags = info.flags;
    return info.hItem;
}

// The length is capped so that the product stays far inside an int: at most 65536 * 6 + 4 =
// 393220.
int TreeView::LabelWidth(const Item* item)
{
    return static_cast<int>(std::min<std::size_t>(item->text.size(), 0x10000)) * KCharWidth + 4;
}

void TreeView::UpdateScrollBar()
{
    // Handle calls this after messages whose notifications may have destroyed the tree.
    if (!StillAlive())
        return;
    int widest = 0;
    // LabelLeft has the scroll position taken off; adding it back gives the unscrolled width, so
    // the range does not shrink as the tree scrolls.
    for (const Item* item : ShownItems())
        widest = std::max(widest, LabelLeft(item) + m_scrollX + LabelWidth(item));
    RECT client{};
    ::GetClientRect(Window(), &client);
    const int width = static_cast<int>(client.right - client.left);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    // With a widest row of 150 and a client width of 100 the range is 0 to 149 with page 100, so
    // the last position is 50. If the rows fit, range and position stay 0, which takes the bar
    // away and moves the rows back.
    if (widest > width && width > 0)
    {
        info.nMax = widest - 1;
        info.nPage = static_cast<UINT>(width);
        info.nPos = m_scrollX;
    }
    // The platform clamps the position into the new range and shows the bar
    // only while the range is wider than the page.
    const int position = ::SetScrollInfo(Window(), SB_HORZ, &info, TRUE);
    // The position differs when the rows got narrower: at position 50, a widest row that shrinks
    // to 120 in a client width of 100 leaves 20 as the last position, and the rows must be drawn
    // again.
    if (position != m_scrollX)
    {
        m_scrollX = position;
        ::InvalidateRect(Window(), nullptr, TRUE);
    }
}

void TreeView::OnHScroll(WPARAM wParam)
{
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    if (!::GetScrollInfo(Window(), SB_HORZ, &info))
        return;
    const int page = std::max(1, static_cast<int>(info.nPage));
    int position = m_scrollX;
    switch (LOWORD(wParam))
    {
    case SB_LINELEFT:
        position -= KCharWidth;
        break;
    case SB_LINERIGHT:
        position += KCharWidth;
        break;
    case SB_PAGELEFT:
        position -= page;
        break;
    case SB_PAGERIGHT:
        position += page;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        position = static_cast<short>(HIWORD(wParam));
        break;
    case SB_LEFT:
        position = info.nMin;
        break;
    // nMax lies beyond the last reachable position; SetScrollPos brings it back by the page size,
    // from 149 to 50 for a page of 100.
    case SB_RIGHT:
        position = info.nMax;
        break;
    default:
        return;
    }
    ::SetScrollPos(Window(), SB_HORZ, position, TRUE); // clamped into the range
    // Read back because the bar may have clamped the value; m_scrollX must equal the bar's
    // position, or drawing and hit tests would disagree with it.
    m_scrollX = ::GetScrollPos(Window(), SB_HORZ);
    ::InvalidateRect(Window(), nullptr, TRUE);
}

void TreeView::OnKey(WPARAM key)
{
    const std::vector<Item*> shown = ShownItems();
    if (shown.empty())
        return;
    // Nothing is found when there is no selection or when it sits under a collapsed ancestor; Up
    // and Down then start at the first row. At either end they target the current item, which
    // Select accepts without notifications.
    const auto at = std::find(shown.begin(), shown.end(), m_selected);
    Item* target = nullptr;
    switch (key)
    {
    case VK_UP:
        target = at == shown.end() ? shown.front() : (at == shown.begin() ? *at : *(at - 1));
        break;
    case VK_DOWN:
        target = at == shown.end() ? shown.front() : (at + 1 == shown.end() ? *at : *(at + 1));
        break;
    case VK_HOME:
        target = shown.front();
        break;
    case VK_END:
        target = shown.back();
        break;
    case VK_LEFT:
        if (m_selected == nullptr)
            return;
        // Left first collapses an expanded item and only at the next press goes to the parent; for
        // a root the parent is null and nothing happens. Right mirrors this: expand first, then
        // step to the first child.
        if (m_selected->expanded && HasChildren(m_selected))
        {
            Expand(m_selected, TVE_COLLAPSE, TVC_BYKEYBOARD);
            return;
        }
        target = m_selected->parent;
        break;
    case VK_RIGHT:
        if (m_selected == nullptr || !HasChildren(m_selected))
            return;
        if (!m_selected->expanded)
        {
            Expand(m_selected, TVE_EXPAND, TVC_BYKEYBOARD);
            return;
        }
        // An item can claim children through its flag and have none, so the list may be empty
        // here.
        target = m_selected->children.empty() ? nullptr : m_selected->children.front();
        break;
    default:
        return;
    }
    if (target != nullptr)
        Select(target, TVC_BYKEYBOARD);
}

// Runs the message first and judges the scroll bar afterwards. A new message that changes rows,
// widths or expansion belongs in this list. TVM_SELECTITEM and TVM_ENSUREVISIBLE are here because
// they expand ancestors; WM_HSCROLL is not, since it changes no width and sets m_scrollX itself.
LRESULT TreeView::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = HandleMessage(message, wParam, lParam);
    switch (message)
    {
    case TVM_INSERTITEMW:
    case TVM_DELETEITEM:
    case TVM_EXPAND:
    case TVM_SETIMAGELIST:
    case TVM_SELECTITEM:
    case TVM_ENSUREVISIBLE:
    case TVM_SETITEMW:
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_SIZE:
        // The rows may have changed their widths, or the tree its own.
        UpdateScrollBar();
        break;
    default:
        break;
    }
    return result;
}

LRESULT TreeView::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case TVM_INSERTITEMW:
        return lParam == 0 ? 0 : reinterpret_cast<LRESULT>(Insert(*reinterpret_cast<const TVINSERTSTRUCTW*>(lParam)));
    case TVM_DELETEITEM:
        return Delete(reinterpret_cast<HTREEITEM>(lParam)) ? TRUE : FALSE;
    case TVM_EXPAND:
        return Expand(Find(reinterpret_cast<HTREEITEM>(lParam)), static_cast<UINT>(wParam), TVC_UNKNOWN) ? TRUE
                                                                                                           : FALSE;
    case TVM_GETITEMRECT: {
        if (lParam == 0)
            return FALSE;
        auto* rect = reinterpret_cast<RECT*>(lParam);
        // The caller passes the item handle in the first bytes of the rectangle that receives the
        // result, so it must be read before ItemRect writes there.
        HTREEITEM handle = *reinterpret_cast<HTREEITEM*>(rect);
        return ItemRect(handle, wParam != 0, *rect) ? TRUE : FALSE;
    }
    case TVM_GETCOUNT:
        return static_cast<LRESULT>(m_items.size());
    case TVM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? m_stateImages : m_normalImages);
    case TVM_SETIMAGELIST: {
        HIMAGELIST& slot = wParam == TVSIL_STATE ? m_stateImages : m_normalImages;
        if (wParam != TVSIL_NORMAL && wParam != TVSIL_STATE)
            return 0;
        // The previous list goes back to the caller and is not destroyed here.
        HIMAGELIST previous = slot;
        slot = reinterpret_cast<HIMAGELIST>(lParam);
        return reinterpret_cast<LRESULT>(previous);
    }
    case TVM_GETNEXTITEM:
        return reinterpret_cast<LRESULT>(Next(reinterpret_cast<HTREEITEM>(lParam), static_cast<UINT>(wParam)));
    case TVM_SELECTITEM: {
        // The low byte is the command; flags above it are dropped. With TVGN_CARET a null handle
        // clears the selection, while an unknown one fails.
        const UINT code = static_cast<UINT>(wParam) & 0xFF;
        HTREEITEM handle = reinterpret_cast<HTREEITEM>(lParam);
        Item* item = Find(handle);
        if (handle != nullptr && item == nullptr)
            return FALSE;
        if (code == TVGN_CARET)
            return Select(item, TVC_UNKNOWN) ? TRUE : FALSE;
        return code == TVGN_FIRSTVISIBLE || code == 0x0008 /* drop highlight */ ? TRUE : FALSE;
    }
    case TVM_HITTEST:
        return lParam == 0 ? 0 : reinterpret_cast<LRESULT>(HitTest(*reinterpret_cast<TVHITTESTINFO*>(lParam)));
    case TVM_ENSUREVISIBLE: {
        Item* item = Find(reinterpret_cast<HTREEITEM>(lParam));
        if (item == nullptr)
            return FALSE;
        // Opens the ancestors without notifications, and the item's own expansion stays as it is.
        for (Item* p = item->parent; p != nullptr; p = p->parent)
            p->expanded = true;
        return TRUE;
    }
    case TVM_GETITEMW:
        return lParam != 0 && GetItem(*reinterpret_cast<TVITEMW*>(lParam)) ? TRUE : FALSE;
    case TVM_SETITEMW:
        return lParam != 0 && SetItem(*reinterpret_cast<const TVITEMW*>(lParam)) ? TRUE : FALSE;

    case WM_GETDLGCODE:
        // Asks the dialog manager to leave the arrow keys and characters to the tree; otherwise
        // arrows would move the focus between the dialog's controls.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_HSCROLL:
        OnHScroll(wParam);
        return 0;
    case WM_KEYDOWN:
        OnKey(wParam);
        return 0;
    case WM_LBUTTONDOWN: {
        UINT flags = 0;
        Item* item = Find(ItemAt(lParam, flags));
        if (item == nullptr)
            return 0;
        // The button toggles without selecting. The image, the label and the space to the right
        // select, and a press on the indent does neither.
        if (flags == TVHT_ONITEMBUTTON)
            Expand(item, TVE_TOGGLE, TVC_BYMOUSE);
        else if ((flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT)) != 0)
            Select(item, TVC_BYMOUSE);
        return 0;
    }
    case WM_LBUTTONUP: {
        NMHDR header{nullptr, 0, NM_CLICK};
        Notify(header);
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        UINT flags = 0;
        Item* item = Find(ItemAt(lParam, flags));
        NMHDR header{nullptr, 0, NM_DBLCLK};
        // A nonzero answer from the parent suppresses the toggle.
        if (Notify(header) == 0 && StillAlive() && item != nullptr && (flags & TVHT_ONITEM) != 0)
            Expand(Find(item->handle), TVE_TOGGLE, TVC_BYMOUSE);
        return 0;
    }
    case WM_RBUTTONUP: {
        NMHDR header{nullptr, 0, NM_RCLICK};
        Notify(header);
        return 0;
    }
    default:
        return ::DefWindowProcW(Window(), message, wParam, lParam);
    }
}

// Lists the children of collapsed items too, unlike ShownItems, with two spaces per level. The
// selected image is added only where it differs: images 2 and 3 give "image=2/3".
void TreeView::DumpItems(Kr70ControlDump& dump, const std::vector<Item*>& level, int depth) const
{
    for (const Item* item : level)
    {
        std::u16string line(static_cast<std::size_t>(depth) * 2, u' ');
        line += u"- " + Quoted(item->text);
        if (HasChildren(item))
            line += item->expanded ? u" expanded" : u" collapsed";
        if (item == m_selected)
            line += u" selected";
        line += u" image=" + Number(item->image);
        if (item->selectedImage != item->image)
            line += u"/" + Number(item->selectedImage);
        dump.lines.push_back(std::move(line));
        DumpItems(dump, item->children, depth + 1);
    }
}

// Words: `sel=N`, the selected item's place in tree order (0 for the first
// item), when an item is selected.
void TreeView::Dump(Kr70ControlDump& dump) const
{
    const std::vector<Kr70TreeItemState> items = State();
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        if (items[i].selected)
            dump.words = u"sel=" + Number(static_cast<long long>(i));
    }
    DumpItems(dump, m_roots, 0);
}

// Same parent-first order as DumpItems, hidden items included, so an index into this list is also
// the index of the item's dump line; Dump relies on that for sel=N. The depth lets a reader
// rebuild the tree from the flat list.
void TreeView::CollectState(std::vector<Kr70TreeItemState>& out, const std::vector<Item*>& level, int depth) const
{
    for (const Item* item : level)
    {
        out.push_back(Kr70TreeItemState{item->handle, depth, item->text, item->image, item->selectedImage,
                                        item->lParam, item->expanded, item == m_selected, HasChildren(item)});
        CollectState(out, item->children, depth + 1);
    }
}

std::vector<Kr70TreeItemState> TreeView::State() const
{
    std::vector<Kr70TreeItemState> out;
    CollectState(out, m_roots, 0);
    return out;
}

bool TreeView::ItemPoint(HTREEITEM handle, POINT& point) const
{
    RECT rect{};
    if (!ItemRect(handle, true, rect))
        return false;
    // Two pixels inside the label and halfway down the row, so y is 40 for row 2. The point is in
    // client coordinates and x can be negative when the row is scrolled to the left.
    point = POINT{rect.left + 2, (rect.top + rect.bottom) / 2};
    return true;
}

} // namespace kr70::controls

using namespace kr70::controls;

std::vector<Kr70TreeItemState> Kr70GetTreeItems(HWND tree)
{
    const TreeView* view = FindControlOf<TreeView>(tree);
    return view == nullptr ? std::vector<Kr70TreeItemState>{} : view->State();
}

// FALSE when the window is not a known tree view, when point is null, or when the item is unknown
// or hidden under a collapsed ancestor.
BOOL Kr70GetTreeItemPoint(HWND tree, HTREEITEM item, POINT* point)
{
    const TreeView* view = FindControlOf<TreeView>(tree);
    return view != nullptr && point != nullptr && view->ItemPoint(item, *point) ? TRUE : FALSE;
}

HIMAGELIST Kr70GetTreeImageList(HWND tree)
{
    return reinterpret_cast<HIMAGELIST>(::SendMessageW(tree, TVM_GETIMAGELIST, TVSIL_NORMAL, 0));
}
