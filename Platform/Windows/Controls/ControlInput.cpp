// Input for tests and the test frame: mouse messages posted to the control,
// at the point of the item or button, in the order a person's mouse makes them.
#include "Platform/CommCtrl.h"

#include "Platform/Windows/Controls/CoreCalls.h"

namespace
{

using namespace kr70::controls;

void PostMouse(HWND hwnd, POINT pt, std::initializer_list<UINT> messages)
{
    for (UINT message : messages)
    {
        WPARAM keys = 0;
        if (message == kWmLButtonDown)
            keys = 0x0001; // MK_LBUTTON
        else if (message == kWmRButtonDown)
            keys = 0x0002; // MK_RBUTTON
        MoveCursorTo(hwnd, pt);
        ::PostMessageW(hwnd, message, keys, PointParam(pt.x, pt.y));
    }
}

bool ButtonCentre(HWND toolbar, int command, POINT& pt)
{
    const LRESULT index = ::SendMessageW(toolbar, TB_COMMANDTOINDEX, static_cast<WPARAM>(command), 0);
    RECT rect{};
    if (index < 0 || !::SendMessageW(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect)) ||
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
    if (button == Kr70MouseButton::Left)
        PostMouse(tree, pt, {kWmMouseMove, kWmLButtonDown, kWmLButtonUp});
    else
        PostMouse(tree, pt, {kWmMouseMove, kWmRButtonDown, kWmRButtonUp});
    return TRUE;
}

BOOL Kr70ClickToolbarButton(HWND toolbar, int command)
{
    POINT pt{};
    if (!ButtonCentre(toolbar, command, pt))
        return FALSE;
    PostMouse(toolbar, pt, {kWmMouseMove, kWmLButtonDown, kWmLButtonUp});
    return TRUE;
}

BOOL Kr70HoverToolbarButton(HWND toolbar, int command)
{
    POINT pt{};
    if (!ButtonCentre(toolbar, command, pt))
        return FALSE;
    PostMouse(toolbar, pt, {kWmMouseMove});
    return TRUE;
}
