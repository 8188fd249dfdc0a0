// Thin window wrappers of the common controls in the style of the template
// library (CTreeViewCtrl, CToolBarCtrl, CStatusBarCtrl, CToolTipCtrl,
// CImageList) and the multi-pane status bar, which keeps a pane id per part
// and addresses panes by id. Each wrapper only sends the control's messages;
// the state lives in the control (CommCtrl.h).
//
// Lives on: the thread of the wrapped window, as CWindow.
#pragma once

#include "Platform/AtlWin.h"
#include "Platform/CommCtrl.h"
#include "Platform/WinResource.h"

#include <vector>

// The wrapper has no destructor and copies as a bare handle, so going out of scope frees nothing.
// Whoever ends up responsible for the list calls Destroy once; other copies of the wrapper still
// hold the old handle value afterwards and must not be used.
class CImageList
{
public:
    HIMAGELIST m_hImageList = nullptr;

    CImageList(HIMAGELIST list = nullptr) noexcept : m_hImageList(list) {}
    operator HIMAGELIST() const noexcept { return m_hImageList; }
    bool IsNull() const noexcept { return m_hImageList == nullptr; }

    // The result is stored over whatever handle was held, without destroying it, so a wrapper that
    // already owns a list needs Destroy first. On failure the wrapper holds null and the answer is
    // FALSE.
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow) noexcept
    {
        m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
        return m_hImageList != nullptr ? TRUE : FALSE;
    }
    BOOL Destroy() noexcept
    {
        if (m_hImageList == nullptr)
            return FALSE;
        const BOOL done = ImageList_Destroy(m_hImageList);
        // Cleared even when ImageList_Destroy reports failure, so a second Destroy on this wrapper
        // answers FALSE instead of passing a dead handle on.
        m_hImageList = nullptr;
        return done;
    }
    // Index -1 makes ImageList_ReplaceIcon append instead of replace. The answer is the new
    // image's index, or -1 on failure.
    int AddIcon(HICON icon) noexcept { return ImageList_ReplaceIcon(m_hImageList, -1, icon); }
    int ReplaceIcon(int index, HICON icon) noexcept { return ImageList_ReplaceIcon(m_hImageList, index, icon); }
    // Pixels of the bitmap that have the colour `mask` become transparent. The answer is the index
    // of the first image added, or -1; a bitmap several images wide adds several at once.
    int Add(HBITMAP bitmap, COLORREF mask) noexcept { return ImageList_AddMasked(m_hImageList, bitmap, mask); }
    int GetImageCount() const noexcept { return ImageList_GetImageCount(m_hImageList); }
};

// Each method turns its arguments into one TVM_ message, mostly through the general GetNextItem,
// GetItem and SetItem. The wrapper adds no state of its own and does not destroy the window it is
// given, so temporary wrappers around the same HWND are interchangeable.
template <class TBase = CWindow>
class CTreeViewCtrlT : public TBase
{
public:
    CTreeViewCtrlT(HWND hWnd = nullptr) noexcept : TBase(hWnd) {}
    static LPCWSTR GetWndClassName() noexcept { return WC_TREEVIEWW; }

    // The control answers the new item's handle, or null when the insertion fails. That handle is
    // what the other methods take as `item`.
    HTREEITEM InsertItem(const TVINSERTSTRUCTW* insert)
    {
        return reinterpret_cast<HTREEITEM>(this->SendMessage(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(insert)));
    }
    // Packs the loose arguments into a zeroed structure for the overload above. The control reads
    // just the fields named in `mask`: an `image` passed without TVIF_IMAGE, or an `lParam`
    // without TVIF_PARAM, has no effect.
    HTREEITEM InsertItem(UINT mask, LPCWSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                         LPARAM lParam, HTREEITEM parent, HTREEITEM insertAfter)
    {
        TVINSERTSTRUCTW insert{};
        insert.hParent = parent;
        insert.hInsertAfter = insertAfter;
        insert.item.mask = mask;
        // The structure also serves for reading text back, so its pointer is not const. Inserting
        // reads the text and does not write through it, which is what makes the cast acceptable.
        insert.item.pszText = const_cast<LPWSTR>(text);
        insert.item.iImage = image;
        insert.item.iSelectedImage = selectedImage;
        insert.item.state = state;
        insert.item.stateMask = stateMask;
        insert.item.lParam = lParam;
        return InsertItem(&insert);
    }
    // Removes the item's whole subtree with it, so handles of its descendants become invalid too.
    BOOL DeleteItem(HTREEITEM item) { return static_cast<BOOL>(this->SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item))); }
    // TVI_ROOT stands for the invisible root above the top-level items; deleting it empties the
    // tree.
    BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
    BOOL Expand(HTREEITEM item, UINT code = TVE_EXPAND)
    {
        return static_cast<BOOL>(this->SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
    }
    // The relation goes in wParam and the starting item in lParam. The navigation methods below
    // are this call with a fixed TVGN_ code; the answer is null where no such item exists, which
    // ends a walk over siblings or parents.
    HTREEITEM GetNextItem(HTREEITEM item, UINT code)
    {
        return reinterpret_cast<HTREEITEM>(this->SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    // The root and the selection do not depend on a starting item, so null is passed here and in
    // GetSelectedItem.
    HTREEITEM GetRootItem() { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetChildItem(HTREEITEM item) { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetParentItem(HTREEITEM item) { return GetNextItem(item, TVGN_PARENT); }
    HTREEITEM GetSelectedItem() { return GetNextItem(nullptr, TVGN_CARET); }
    // TVGN_CARET moves the selection itself, and the parent is notified as for a user's choice. A
    // null item clears the selection.
    BOOL SelectItem(HTREEITEM item)
    {
        return static_cast<BOOL>(this->SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)));
    }
    BOOL GetItem(TVITEMW* item) { return static_cast<BOOL>(this->SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item))); }
    BOOL SetItem(const TVITEMW* item) { return static_cast<BOOL>(this->SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item))); }
    // Asks for the control's child indicator, not for an actual child. An item inserted with
    // cChildren set to 1 for filling on demand therefore answers TRUE while GetChildItem still
    // gives null. A failed query answers FALSE.
    BOOL ItemHasChildren(HTREEITEM item)
    {
        TVITEMW data{};
        data.mask = TVIF_CHILDREN | TVIF_HANDLE;
        data.hItem = item;
        return GetItem(&data) && data.cChildren != 0 ? TRUE : FALSE;
    }
    // Gives back the lParam stored with the item. 0 means either a failed query or a stored 0, so
    // callers that need to tell them apart must use GetItem.
    DWORD_PTR GetItemData(HTREEITEM item)
    {
        TVITEMW data{};
        data.mask = TVIF_PARAM | TVIF_HANDLE;
        data.hItem = item;
        return GetItem(&data) ? static_cast<DWORD_PTR>(data.lParam) : 0;
    }
    // Both outputs are written whether or not the query succeeds, from a structure that starts
    // zeroed. Index 0 is a valid image, so check the result before using them.
    BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage)
    {
        TVITEMW data{};
        data.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
        data.hItem = item;
        const BOOL done = GetItem(&data);
        image = data.iImage;
        selectedImage = data.iSelectedImage;
        return done;
    }
    BOOL SetItemImage(HTREEITEM item, int image, int selectedImage)
    {
        TVITEMW data{};
        // Limiting the mask to the two image fields leaves the item's text, state and lParam as
        // they are, though the rest of the structure is zero.
        data.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
        data.hItem = item;
        data.iImage = image;
        data.iSelectedImage = selectedImage;
        return SetItem(&data);
    }
    BOOL EnsureVisible(HTREEITEM item)
    {
        return static_cast<BOOL>(this->SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item)));
    }
    // Answers the list that was set before, null if none. The tree view does not destroy its image
    // lists, so the caller keeps the new one alive while it is in use and frees the old one when
    // nothing else needs it.
    HIMAGELIST SetImageList(HIMAGELIST list, int kind = TVSIL_NORMAL)
    {
        return reinterpret_cast<HIMAGELIST>(this->SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(list)));
    }
    // `pt` is in client coordinates of the tree, so a screen position must be converted first. The
    // control fills in both the item and the TVHT_ flags; a hit beside the label can still give an
    // item, and the flags tell the cases apart. `flags` may be null.
    HTREEITEM HitTest(POINT pt, UINT* flags)
    {
        TVHITTESTINFO info{pt, 0, nullptr};
        const auto item = reinterpret_cast<HTREEITEM>(this->SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
        if (flags != nullptr)
            *flags = info.flags;
        return item;
    }
};
using CTreeViewCtrl = CTreeViewCtrlT<CWindow>;

// Buttons are addressed in two ways: DeleteButton and GetButton take a position, while the enable
// and check methods take a command id. CommandToIndex converts from id to position, giving -1 for
// an unknown id.
template <class TBase = CWindow>
class CToolBarCtrlT : public TBase
{
public:
    CToolBarCtrlT(HWND hWnd = nullptr) noexcept : TBase(hWnd) {}
    static LPCWSTR GetWndClassName() noexcept { return TOOLBARCLASSNAMEW; }

    // The control uses this size to recognise the version of TBBUTTON. A toolbar made with plain
    // CreateWindowEx must receive it before any buttons are added.
    void SetButtonStructSize(int size = sizeof(TBBUTTON)) { this->SendMessage(TB_BUTTONSTRUCTSIZE, static_cast<WPARAM>(size)); }
    HIMAGELIST SetImageList(HIMAGELIST list)
    {
        return reinterpret_cast<HIMAGELIST>(this->SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list)));
    }
    // `strings` is a run of null-terminated strings closed by an extra null, so a single string
    // also needs two terminators. The answer is the pool index of the first one added, for use in
    // a button's iString; -1 on failure.
    int AddStrings(LPCWSTR strings) { return static_cast<int>(this->SendMessage(TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(strings))); }
    // `buttons` must point to at least `count` entries, each laid out in the size announced by
    // SetButtonStructSize.
    BOOL AddButtons(int count, const TBBUTTON* buttons)
    {
        return static_cast<BOOL>(this->SendMessage(TB_ADDBUTTONSW, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(buttons)));
    }
    BOOL DeleteButton(int index) { return static_cast<BOOL>(this->SendMessage(TB_DELETEBUTTON, static_cast<WPARAM>(index))); }
    int CommandToIndex(int command) { return static_cast<int>(this->SendMessage(TB_COMMANDTOINDEX, static_cast<WPARAM>(command))); }
    BOOL GetButton(int index, TBBUTTON* button)
    {
        return static_cast<BOOL>(this->SendMessage(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(button)));
    }
    int GetButtonCount() { return static_cast<int>(this->SendMessage(TB_BUTTONCOUNT)); }
    BOOL EnableButton(int command, BOOL enable = TRUE)
    {
        return static_cast<BOOL>(this->SendMessage(TB_ENABLEBUTTON, static_cast<WPARAM>(command), enable ? 1 : 0));
    }
    BOOL CheckButton(int command, BOOL check = TRUE)
    {
        return static_cast<BOOL>(this->SendMessage(TB_CHECKBUTTON, static_cast<WPARAM>(command), check ? 1 : 0));
    }
    BOOL IsButtonEnabled(int command) { return this->SendMessage(TB_ISBUTTONENABLED, static_cast<WPARAM>(command)) != 0 ? TRUE : FALSE; }
    BOOL IsButtonChecked(int command) { return this->SendMessage(TB_ISBUTTONCHECKED, static_cast<WPARAM>(command)) != 0 ? TRUE : FALSE; }
    // Copies string `index` of the pool into `buffer` (at most `capacity` - 1
    // characters); its length, -1 for an unknown index.
    int GetString(int index, LPWSTR buffer, int capacity)
    {
        // The index goes in the high word and the capacity in the low word: index 2 with capacity
        // 64 gives 0x00020040. The capacity must fit in 16 bits, since the cast to WORD drops
        // anything above.
        return static_cast<int>(this->SendMessage(TB_GETSTRINGW,
                                                  (static_cast<WPARAM>(index) << 16) | static_cast<WORD>(capacity),
                                                  reinterpret_cast<LPARAM>(buffer)));
    }
    HWND GetToolTips() { return reinterpret_cast<HWND>(this->SendMessage(TB_GETTOOLTIPS)); }
};
using CToolBarCtrl = CToolBarCtrlT<CWindow>;

// Tools are described by TOOLINFOW, whose cbSize the caller sets before the call. The control
// identifies a tool by the pair hwnd and uId, so DelTool needs the same pair that was given to
// AddTool.
template <class TBase = CWindow>
class CToolTipCtrlT : public TBase
{
public:
    CToolTipCtrlT(HWND hWnd = nullptr) noexcept : TBase(hWnd) {}
    static LPCWSTR GetWndClassName() noexcept { return TOOLTIPS_CLASSW; }

    void Activate(BOOL activate) { this->SendMessage(TTM_ACTIVATE, activate ? 1 : 0); }
    BOOL AddTool(const TOOLINFOW* info) { return static_cast<BOOL>(this->SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(info))); }
    void DelTool(const TOOLINFOW* info) { this->SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(info)); }
    // Answers the previous width. Setting a width also lets the tip break into several lines; with
    // -1, the control's default, no wrapping takes place.
    int SetMaxTipWidth(int width) { return static_cast<int>(this->SendMessage(TTM_SETMAXTIPWIDTH, 0, width)); }
    // Hands a mouse message to the tooltip so that it can time and place its tip. Needed for tools
    // added without TTF_SUBCLASS, because the control does not see their window's mouse messages
    // itself.
    void RelayEvent(const MSG* msg) { this->SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
};
using CToolTipCtrl = CToolTipCtrlT<CWindow>;

// Parts are addressed by zero-based position, from left to right. CMultiPaneStatusBarCtrl builds
// on these calls and translates its pane ids to positions first.
template <class TBase = CWindow>
class CStatusBarCtrlT : public TBase
{
public:
    CStatusBarCtrlT(HWND hWnd = nullptr) noexcept : TBase(hWnd) {}
    static LPCWSTR GetWndClassName() noexcept { return STATUSCLASSNAMEW; }

    // Each entry is the right edge of a part in client coordinates, not its width; -1 extends the
    // part to the border. Widths of 80 and 50 followed by a stretching part are passed as 80, 130,
    // -1.
    BOOL SetParts(int count, const int* rightEdges)
    {
        return static_cast<BOOL>(this->SendMessage(SB_SETPARTS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(rightEdges)));
    }
    // Writes at most `count` edges but answers the number of parts the bar has, so the result can
    // be larger than `count`.
    int GetParts(int count, int* rightEdges)
    {
        return static_cast<int>(this->SendMessage(SB_GETPARTS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(rightEdges)));
    }
    // borders: horizontal, vertical, between parts.
    BOOL GetBorders(int* borders) { return static_cast<BOOL>(this->SendMessage(SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders))); }
    // Unpacks the three-element form. The array starts at zero, so a query that goes unanswered
    // yields zero borders along with FALSE.
    BOOL GetBorders(int& horizontal, int& vertical, int& between)
    {
        int borders[3] = {};
        const BOOL done = GetBorders(borders);
        horizontal = borders[0];
        vertical = borders[1];
        between = borders[2];
        return done;
    }
    BOOL SetText(int pane, LPCWSTR text, int type = 0)
    {
        // The part number takes the low byte and the SBT_ drawing type the high byte of one word:
        // part 2 with SBT_NOBORDERS (0x0100) gives 0x0102. The masks keep either value from
        // spilling into the other.
        return static_cast<BOOL>(this->SendMessage(SB_SETTEXTW, static_cast<WPARAM>((pane & 0xFF) | (type & 0xFF00)),
                                                   reinterpret_cast<LPARAM>(text)));
    }
    // The control shows this tip for a part that has just an icon or whose text is cut off, and
    // the bar needs the SBARS_TOOLTIPS style for it. The message has no result to pass on.
    void SetTipText(int pane, LPCWSTR text) { this->SendMessage(SB_SETTIPTEXTW, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(text)); }
    BOOL SetIcon(int pane, HICON icon)
    {
        return static_cast<BOOL>(this->SendMessage(SB_SETICON, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(icon)));
    }
    HICON GetIcon(int pane) { return reinterpret_cast<HICON>(this->SendMessage(SB_GETICON, static_cast<WPARAM>(pane))); }
};
using CStatusBarCtrl = CStatusBarCtrlT<CWindow>;

// The one-line edit control ("EDIT").
template <class TBase = CWindow>
class CEditT : public TBase
{
public:
    CEditT(HWND hWnd = nullptr) noexcept : TBase(hWnd) {}
    static LPCWSTR GetWndClassName() noexcept { return u"EDIT"; }

    // Positions are zero-based and `nEndChar` is the first character after the selection, so equal
    // values mean a bare caret. Passing pointers yields full 32-bit positions, whereas the
    // message's own result has 16 bits for each.
    void GetSel(int& nStartChar, int& nEndChar) const
    {
        DWORD start = 0;
        DWORD end = 0;
        ::SendMessageW(this->m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        nStartChar = static_cast<int>(start);
        nEndChar = static_cast<int>(end);
    }
    // EM_SETSEL does not bring the caret into view, so the scroll is a second message, sent after
    // the selection is in place. `bNoScroll` leaves the visible part of the text where it is.
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE)
    {
        this->SendMessage(EM_SETSEL, static_cast<WPARAM>(nStartChar), static_cast<LPARAM>(nEndChar));
        if (!bNoScroll)
            this->SendMessage(EM_SCROLLCARET);
    }
    // Start 0 with end -1 is the edit control's convention for the whole text, whatever its
    // length.
    void SetSelAll(BOOL bNoScroll = FALSE) { SetSel(0, -1, bNoScroll); }
    // A start of -1 drops the selection; the end value is then ignored.
    void SetSelNone(BOOL bNoScroll = FALSE) { SetSel(-1, 0, bNoScroll); }
    // Limits what the user can type or paste; text already present or set by the program may be
    // longer. 0 selects the control's maximum.
    void LimitText(int nMax) { this->SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(nMax)); }
    UINT GetLimitText() const { return static_cast<UINT>(::SendMessageW(this->m_hWnd, EM_GETLIMITTEXT, 0, 0)); }
    BOOL GetModify() const { return static_cast<BOOL>(::SendMessageW(this->m_hWnd, EM_GETMODIFY, 0, 0)); }
    // The flag is raised by the control when the user edits and is cleared by setting the text, so
    // a caller that tracks unsaved changes resets it after saving.
    void SetModify(BOOL bModified = TRUE) { this->SendMessage(EM_SETMODIFY, static_cast<WPARAM>(bModified)); }
    BOOL SetReadOnly(BOOL bReadOnly = TRUE) { return static_cast<BOOL>(this->SendMessage(EM_SETREADONLY, static_cast<WPARAM>(bReadOnly))); }
    BOOL CanUndo() const { return static_cast<BOOL>(::SendMessageW(this->m_hWnd, EM_CANUNDO, 0, 0)); }
    BOOL Undo() { return static_cast<BOOL>(this->SendMessage(EM_UNDO)); }
    void EmptyUndoBuffer() { this->SendMessage(EM_EMPTYUNDOBUFFER); }
    void ScrollCaret() { this->SendMessage(EM_SCROLLCARET); }
    // For a single-line edit the message answers the index of the first visible character; in a
    // multi-line edit it is the line number.
    int GetFirstVisibleLine() const { return static_cast<int>(::SendMessageW(this->m_hWnd, EM_GETFIRSTVISIBLELINE, 0, 0)); }
    // Deletes the selection without touching the clipboard, unlike Cut. With nothing selected
    // there is nothing to delete.
    void Clear() { this->SendMessage(WM_CLEAR); }
    void Copy() { this->SendMessage(WM_COPY); }
    void Cut() { this->SendMessage(WM_CUT); }
    void Paste() { this->SendMessage(WM_PASTE); }
};
using CEdit = CEditT<CWindow>;

// The edit commands (ID_EDIT_CLEAR … ID_EDIT_UNDO, WM_COMMAND) acting on T's own window, an
// edit (T derives from CEditT, which also answers CanUndo). T chains this map; each command
// is handled with result 0.
template <class T>
class CEditCommands
{
public:
    BOOL ProcessWindowMessage(HWND /*hWnd*/, UINT uMsg, WPARAM wParam, LPARAM /*lParam*/, LRESULT& lResult,
                              DWORD dwMsgMapID = 0)
    {
        // Handles just the main map (id 0). A FALSE answer here or in the switch's default lets
        // the chaining map go on looking for a handler.
        if (dwMsgMapID != 0 || uMsg != WM_COMMAND)
            return FALSE;
        // T derives from this class, so the cast needs no virtual functions, and a method that T
        // redefines is the one called.
        T* pT = static_cast<T*>(this);
        switch (LOWORD(wParam))
        {
        case ID_EDIT_CLEAR: pT->Clear(); break;
        case ID_EDIT_CLEAR_ALL:
            // WM_CLEAR deletes the selection alone, so everything must be selected first. Without
            // this step the command would act like ID_EDIT_CLEAR.
            pT->SetSel(0, -1);
            pT->Clear();
            break;
        case ID_EDIT_COPY: pT->Copy(); break;
        case ID_EDIT_CUT: pT->Cut(); break;
        case ID_EDIT_PASTE: pT->Paste(); break;
        case ID_EDIT_SELECT_ALL: pT->SetSel(0, -1); break;
        case ID_EDIT_UNDO: pT->Undo(); break;
        default: return FALSE;
        }
        lResult = 0;
        return TRUE;
    }

    // A caret without a selection reports the same position twice: 5 and 5 gives FALSE, 5 and 8
    // gives TRUE. The cut, copy and clear queries below all rest on this, while the select-all and
    // clear-all queries depend on there being text.
    BOOL HasSelection() const
    {
        int start = 0;
        int end = 0;
        static_cast<const T*>(this)->GetSel(start, end);
        return start != end ? TRUE : FALSE;
    }
    BOOL HasText() const { return ::GetWindowTextLengthW(static_cast<const T*>(this)->m_hWnd) > 0 ? TRUE : FALSE; }
    BOOL CanCut() const { return HasSelection(); }
    BOOL CanCopy() const { return HasSelection(); }
    BOOL CanClear() const { return HasSelection(); }
    BOOL CanSelectAll() const { return HasText(); }
    BOOL CanClearAll() const { return HasText(); }
    // Looks at the clipboard alone and not at the edit, so the answer can change whenever another
    // program copies something; ask again each time a menu is updated.
    BOOL CanPaste() const { return ::IsClipboardFormatAvailable(CF_UNICODETEXT); }
};

// Tabs are addressed by zero-based position, which shifts when an earlier tab is inserted or
// deleted. Structures passed to GetItem need their mask set beforehand, and for text also a buffer
// with its capacity.
template <class TBase = CWindow>
class CTabCtrlT : public TBase
{
public:
    CTabCtrlT(HWND hWnd = nullptr) noexcept : TBase(hWnd) {}
    static LPCWSTR GetWndClassName() noexcept { return WC_TABCONTROLW; }

    int GetItemCount() { return static_cast<int>(this->SendMessage(TCM_GETITEMCOUNT)); }
    BOOL GetItem(int nItem, LPTCITEMW pTabCtrlItem)
    {
        return static_cast<BOOL>(this->SendMessage(TCM_GETITEMW, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem)));
    }
    BOOL SetItem(int nItem, LPTCITEMW pTabCtrlItem)
    {
        return static_cast<BOOL>(this->SendMessage(TCM_SETITEMW, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem)));
    }
    int InsertItem(int nItem, LPTCITEMW pTabCtrlItem)
    {
        return static_cast<int>(this->SendMessage(TCM_INSERTITEMW, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem)));
    }
    // Fields left out of `mask` are ignored by the control. The answer is the position of the new
    // tab, or -1 on failure.
    int InsertItem(int nItem, UINT mask, LPCWSTR lpszItem, int nImage, LPARAM lParam)
    {
        TCITEMW item{};
        item.mask = mask;
        item.pszText = const_cast<LPWSTR>(lpszItem);
        item.iImage = nImage;
        item.lParam = lParam;
        return InsertItem(nItem, &item);
    }
    // The mask names just the text, so the zeros for image and lParam are placeholders that the
    // control does not read.
    int InsertItem(int nItem, LPCWSTR lpszItem) { return InsertItem(nItem, TCIF_TEXT, lpszItem, 0, 0); }
    // Inserting at the current count appends: with three tabs, positions 0 to 2, the new one gets
    // 3.
    int AddItem(LPCWSTR lpszItem) { return InsertItem(GetItemCount(), lpszItem); }
    BOOL DeleteItem(int nItem) { return static_cast<BOOL>(this->SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(nItem))); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(this->SendMessage(TCM_DELETEALLITEMS)); }
    BOOL GetItemRect(int nItem, LPRECT lpRect)
    {
        return static_cast<BOOL>(this->SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect)));
    }
    int GetCurSel() { return static_cast<int>(this->SendMessage(TCM_GETCURSEL)); }
    // Answers the previously selected position, or -1. The control sends no TCN_SELCHANGE for this
    // message, so the caller must switch the visible page itself.
    int SetCurSel(int nItem) { return static_cast<int>(this->SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(nItem))); }
    int GetCurFocus() { return static_cast<int>(this->SendMessage(TCM_GETCURFOCUS)); }
    void SetCurFocus(int nItem) { this->SendMessage(TCM_SETCURFOCUS, static_cast<WPARAM>(nItem)); }
    int GetRowCount() { return static_cast<int>(this->SendMessage(TCM_GETROWCOUNT)); }
    int HitTest(TCHITTESTINFO* pHitTestInfo)
    {
        return static_cast<int>(this->SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo)));
    }
    // Converts `lpRect` in place. With `bLarger` TRUE a display area becomes the window rectangle
    // needed around it; with FALSE a window rectangle becomes the area left for the page.
    void AdjustRect(BOOL bLarger, LPRECT lpRect)
    {
        this->SendMessage(TCM_ADJUSTRECT, static_cast<WPARAM>(bLarger), reinterpret_cast<LPARAM>(lpRect));
    }
    SIZE SetItemSize(SIZE size)
    {
        // Both sizes travel as packed words, width low and height high: 96 by 24 is sent as
        // 0x00180060, and the previous size comes back in the same form. Each dimension must
        // therefore fit in 16 bits.
        const LRESULT old = this->SendMessage(TCM_SETITEMSIZE, 0, MAKELPARAM(size.cx, size.cy));
        return SIZE{LOWORD(old), HIWORD(old)};
    }
    HIMAGELIST GetImageList() { return reinterpret_cast<HIMAGELIST>(this->SendMessage(TCM_GETIMAGELIST)); }
    HIMAGELIST SetImageList(HIMAGELIST hImageList)
    {
        return reinterpret_cast<HIMAGELIST>(this->SendMessage(TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(hImageList)));
    }
};
using CTabCtrl = CTabCtrlT<CWindow>;

// A status bar whose parts are addressed by pane ids (SetPanes gives the ids
// in part order). Pane functions with an unknown id do nothing and answer FALSE.
class CMultiPaneStatusBarCtrl : public CStatusBarCtrl
{
public:
    // Wrapping an existing bar brings no pane ids with it, so the id-based methods answer FALSE
    // until SetPanes has run on this object.
    CMultiPaneStatusBarCtrl(HWND hWnd = nullptr) noexcept : CStatusBarCtrl(hWnd) {}

    // Creates the bar as a child of `parent` with `text` in its first part.
    HWND Create(HWND parent, LPCWSTR text, DWORD style, UINT id)
    {
        // Position and size are zero because a status bar places itself along the parent's bottom
        // edge. `style` must include WS_CHILD, since that is what makes the menu argument be read
        // as the child's id.
        this->m_hWnd = ::CreateWindowExW(0, STATUSCLASSNAMEW, text, style, 0, 0, 0, 0, parent,
                                         reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
        return this->m_hWnd;
    }
    // One part per id, provisionally KR70_DEFAULT_PANE_WIDTH pixels each (the
    // last to the border) until the caller sets the edges; with `setText` each
    // pane gets the string resource of its id from `resources` (none: empty).
    BOOL SetPanes(const int* paneIds, int count, bool setText = true, HINSTANCE resources = nullptr)
    {
        // Checked before anything changes, so a rejected call leaves both the stored ids and the
        // bar's parts as they were.
        if (paneIds == nullptr || count <= 0 || count > KR70_STATUSBAR_MAX_PARTS)
            return FALSE;
        m_paneIds.assign(paneIds, paneIds + count);
        std::vector<int> edges(static_cast<std::size_t>(count));
        // Builds cumulative right edges: three panes give 100, 200 and -1.
        for (int i = 0; i < count; ++i)
            edges[static_cast<std::size_t>(i)] = i + 1 == count ? -1 : (i + 1) * KR70_DEFAULT_PANE_WIDTH;
        if (!SetParts(count, edges.data()))
            return FALSE;
        for (int i = 0; i < count && setText; ++i)
        {
            // Zeroed for each pane, so an id without a string resource sets an empty text and not
            // the previous pane's. Strings beyond 255 characters are cut.
            WCHAR text[256] = {};
            ::LoadStringW(resources, static_cast<UINT>(paneIds[i]), text, 256);
            SetText(i, text);
        }
        return TRUE;
    }
    // Counts the stored ids and does not ask the control, so parts changed directly through
    // SetParts are not reflected.
    int GetPaneCount() const noexcept { return static_cast<int>(m_paneIds.size()); }
    // The part index of a pane id; -1 when no pane has it.
    int GetPaneIndexFromID(int paneId) const noexcept
    {
        // The first match wins: if an id occurs twice, the later pane cannot be reached through
        // it.
        for (std::size_t i = 0; i < m_paneIds.size(); ++i)
        {
            if (m_paneIds[i] == paneId)
                return static_cast<int>(i);
        }
        return -1;
    }
    BOOL SetPaneText(int paneId, LPCWSTR text, int type = 0)
    {
        const int index = GetPaneIndexFromID(paneId);
        return index < 0 ? FALSE : SetText(index, text, type);
    }
    BOOL SetPaneTipText(int paneId, LPCWSTR text)
    {
        // SetTipText gives no result, so TRUE here means that the id was found, not that the
        // control accepted the tip.
        const int index = GetPaneIndexFromID(paneId);
        if (index < 0)
            return FALSE;
        SetTipText(index, text);
        return TRUE;
    }
    BOOL SetPaneIcon(int paneId, HICON icon)
    {
        const int index = GetPaneIndexFromID(paneId);
        return index < 0 ? FALSE : SetIcon(index, icon);
    }

    static constexpr int KR70_DEFAULT_PANE_WIDTH = 100;

private:
    // Entry i is the id of part i. SetPanes writes the list together with the parts; calling the
    // inherited SetParts with another layout would leave the ids pointing at the wrong parts.
    std::vector<int> m_paneIds;
};
