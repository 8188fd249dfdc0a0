#include "ControlInput.h"

#include "Platform/WinInspect.h"

namespace testframe
{

HWND NavigationTree(HWND control)
{
    HWND splitter = Kr70FindWindowByClass(control, u"FdtSplitterWindow");
    return splitter != nullptr ? GetWindow(splitter, GW_CHILD) : nullptr;
}

HTREEITEM FindTreeItem(HWND tree, HTREEITEM item, const std::u16string& label)
{
    for (; item != nullptr; item = reinterpret_cast<HTREEITEM>(
                                SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item))))
    {
        char16_t text[128] = {};
        TVITEMW data{};
        data.mask = TVIF_TEXT;
        data.hItem = item;
        data.pszText = text;
        data.cchTextMax = 128;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
        if (label == text)
            return item;
        HTREEITEM child = reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
        if (HTREEITEM found = FindTreeItem(tree, child, label))
            return found;
    }
    return nullptr;
}

bool ClickTreeEntry(HWND control, const std::u16string& label)
{
    HWND tree = NavigationTree(control);
    if (tree == nullptr)
        return false;
    HTREEITEM root = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    HTREEITEM item = FindTreeItem(tree, root, label);
    if (item == nullptr)
        return false;
    // A collapsed parent hides the entry; a person opens it first.
    SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    RECT rect{};
    *reinterpret_cast<HTREEITEM*>(&rect) = item;
    if (SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)) == 0)
        return false;
    const BOOL clicked = Kr70ClickAt(tree, POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
    Kr70PumpUntilIdle();
    return clicked != FALSE;
}

std::u16string SelectedTreeEntry(HWND control)
{
    HWND tree = NavigationTree(control);
    if (tree == nullptr)
        return {};
    HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (item == nullptr)
        return {};
    char16_t text[128] = {};
    TVITEMW data{};
    data.mask = TVIF_TEXT;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = 128;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    return text;
}

HWND FieldOf(HWND control, const std::u16string& label)
{
    for (HWND found : Kr70FindWindows(control, Kr70WindowQuery{u"", true, 0, false, label, nullptr}))
    {
        if (IsWindowVisible(found) == FALSE)
            continue;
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

bool TypeIntoField(HWND field, const std::u16string& text, int key)
{
    if (field == nullptr || Kr70Click(field) == FALSE)
        return false;
    Kr70PumpUntilIdle();
    SendMessageW(field, EM_SETSEL, 0, -1);
    const bool typed = Kr70TypeText(text) != FALSE && Kr70PressKey(key) != FALSE;
    Kr70PumpUntilIdle();
    return typed;
}

} // namespace testframe
