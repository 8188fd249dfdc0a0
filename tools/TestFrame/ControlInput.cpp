/*
 * Drives a control's windows as a person would: finds a tree entry, field or button by its text,
 * then clicks or types through the Kr70 input helpers. Tree functions start from NavigationTree
 * and walk items with TreeNext; ClickTreeEntry joins the search and the click. Missing windows or
 * items come back as null, false or empty text, so lookups can be passed straight to the click and
 * typing functions.
 */
#include "ControlInput.h"

#include "Platform/WinInspect.h"

#include <cstring>

namespace testframe
{

// The tree is taken to be the splitter's first child window, so the order of the children matters.
HWND NavigationTree(HWND control)
{
    HWND splitter = Kr70FindWindowByClass(control, u"FdtSplitterWindow");
    return splitter != nullptr ? GetWindow(splitter, GW_CHILD) : nullptr;
}

std::u16string TreeItemText(HWND tree, HTREEITEM item)
{
    // Longer labels are cut to 255 characters plus the terminator, so FindTreeItem cannot match a
    // longer one.
    char16_t text[256] = {};
    TVITEMW data{};
    data.mask = TVIF_TEXT;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = 256;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    return text;
}

HTREEITEM TreeNext(HWND tree, HTREEITEM item, UINT relation)
{
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

// Searches depth first: an item, then its children, then its next sibling. With duplicate labels
// the first in that order wins; a null start item gives null.
HTREEITEM FindTreeItem(HWND tree, HTREEITEM item, const std::u16string& label)
{
    for (; item != nullptr; item = TreeNext(tree, item, TVGN_NEXT))
    {
        if (TreeItemText(tree, item) == label)
            return item;
        if (HTREEITEM found = FindTreeItem(tree, TreeNext(tree, item, TVGN_CHILD), label))
            return found;
    }
    return nullptr;
}

bool ClickTreeItem(HWND tree, HTREEITEM item)
{
    if (tree == nullptr || item == nullptr)
        return false;
    // A collapsed parent hides the entry; a person opens it first.
    SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    // TVM_GETITEMRECT takes the item in the rectangle's first bytes.
    RECT rect{};
    std::memcpy(&rect, &item, sizeof item);
    // TRUE asks for the rectangle of the text alone, so the click lands on the label: left 20,
    // right 60 gives x 40. The message answers 0 for an item that is not visible, hence the
    // scrolling first.
    if (SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)) == 0)
        return false;
    const BOOL clicked = Kr70ClickAt(tree, POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
    Kr70PumpUntilIdle();
    return clicked != FALSE;
}

bool ClickTreeEntry(HWND control, const std::u16string& label)
{
    HWND tree = NavigationTree(control);
    if (tree == nullptr)
        return false;
    return ClickTreeItem(tree, FindTreeItem(tree, TreeNext(tree, nullptr, TVGN_ROOT), label));
}

std::u16string SelectedTreeEntry(HWND control)
{
    HWND tree = NavigationTree(control);
    if (tree == nullptr)
        return {};
    HTREEITEM item = TreeNext(tree, nullptr, TVGN_CARET);
    return item != nullptr ? TreeItemText(tree, item) : std::u16string();
}

HWND FieldOf(HWND control, const std::u16string& label)
{
    for (HWND found : Kr70FindWindows(control, Kr70WindowQuery{u"", true, 0, false, label, nullptr}))
    {
        // The same label may also exist on a hidden page, so the search goes on to the next match.
        if (IsWindowVisible(found) == FALSE)
            continue;
        // Relies on sibling order: label, icon, field.
        HWND icon = GetWindow(found, GW_HWNDNEXT);
        HWND field = icon != nullptr ? GetWindow(icon, GW_HWNDNEXT) : nullptr;
        if (field != nullptr)
            return field;
    }
    return nullptr;
}

HWND ButtonOf(HWND control, const std::u16string& text)
{
    // The action area's buttons are plain buttons; the views' button
    // controls have a window class of their own. Labels are statics.
    for (HWND window : Kr70FindWindows(control, Kr70WindowQuery{u"", true, 0, false, text, nullptr}))
        if (IsWindowVisible(window) != FALSE && Kr70GetClassName(window) != u"Static")
            return window;
    return nullptr;
}

bool FieldTakesInput(HWND field)
{
    return field != nullptr && IsWindowVisible(field) != FALSE && IsWindowEnabled(field) != FALSE &&
           (GetWindowLongPtrW(field, GWL_STYLE) & ES_READONLY) == 0;
}

bool TypeIntoField(HWND field, const std::u16string& text, int key)
{
    if (field == nullptr || Kr70Click(field) == FALSE)
        return false;
    Kr70PumpUntilIdle();
    // Keys typed into a read-only field change nothing; they are still
    // typed, as a person's would be, and the answer says so.
    const bool takesInput = FieldTakesInput(field);
    // Selects the whole content after the click, which would itself move the caret, so the typed
    // text replaces the old value.
    SendMessageW(field, EM_SETSEL, 0, -1);
    // A `key` of 0 means no closing key; if typing fails, the key is not pressed.
    const bool typed = Kr70TypeText(text) != FALSE && (key == 0 || Kr70PressKey(key) != FALSE);
    Kr70PumpUntilIdle();
    return typed && takesInput;
}

} // namespace testframe
