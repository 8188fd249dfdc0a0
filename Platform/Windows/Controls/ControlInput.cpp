// Input for tests and the test frame: the input driver's mouse at the point
// of the item or button, as a person's mouse reaches it.
#include "Platform/CommCtrl.h"

#include "Platform/Windows/Controls/ComboBox.h"

namespace
{

// Turns a tree item, toolbar command or combo row into a point in the control and drives the mouse
// there. Each function gives FALSE as soon as the point cannot be found or a step fails, and the
// mouse is moved to the target before the click on it.
bool ButtonCentre(HWND toolbar, int command, POINT& pt)
{
    // TB_GETITEMRECT takes an index, not a command id, so the command is translated first; an
    // unknown command gives -1.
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

BOOL Kr70PickComboItem(HWND combo, int index)
{
    const auto* model = kr70::controls::FindControlOf<kr70::controls::ComboBox>(combo);
    POINT row{};
    if (model == nullptr || !model->ItemPoint(index, row))
        return FALSE;
    // The list must be down before a row can be clicked, so a closed combo first gets a click at
    // mid-height of its field.
    if (!::SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) &&
        !Kr70ClickAt(combo, POINT{row.x, KR70_COMBO_FIELD_HEIGHT / 2}))
        return FALSE;
    return Kr70MouseMove(combo, row) && Kr70ClickAt(combo, row) ? TRUE : FALSE;
}
