// Input for tests and the test frame: the input driver's mouse at the point
// of the item or button, as a person's mouse reaches it.
#include "Platform/CommCtrl.h"

namespace
{

bool ButtonCentre(HWND toolbar, int command, POINT& pt)
{
    const LRESULT index = ::SendMessageW(toolbar, TB_COMMANDTOINDEX, static_cast<WPARAM>(command), 0);
    RECT rect{};
    if (index < 0 ||
        !::SendMessageW(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect)) ||
        rect.right <= rect.left)
        return false;
    pt = POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    return true;
}

} // namespace

BOOL Kr70ClickTreeItem(HWND tree, HTREEITEM item, Kr70MouseButton button)
{
    POINT pt{};
    if (!Kr70GetTreeItemPoint(tree, item, &pt))
        return FALSE;
    return Kr70MouseMove(tree, pt) && Kr70ClickAt(tree, pt, button) ? TRUE : FALSE;
}

BOOL Kr70ClickToolbarButton(HWND toolbar, int command)
{
    POINT pt{};
    if (!ButtonCentre(toolbar, command, pt))
        return FALSE;
    return Kr70MouseMove(toolbar, pt) && Kr70ClickAt(toolbar, pt) ? TRUE : FALSE;
}

BOOL Kr70HoverToolbarButton(HWND toolbar, int command)
{
    POINT pt{};
    if (!ButtonCentre(toolbar, command, pt))
        return FALSE;
    return Kr70MouseMove(toolbar, pt);
}
