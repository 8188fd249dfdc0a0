// What a person does on an open parameterization control, through the
// window system's input driver (Platform/WinInspect.h): find an entry of the
// navigation tree and click it, find the edit field beside a label, find a
// button by its text. The test frame's user session and the end-to-end tests
// use these.
//
// Lives on: the thread that owns the control's windows.
#pragma once

#include "Platform/CommCtrl.h"
#include "Platform/WinUser.h"

#include <string>

namespace testframe
{

// The navigation tree: the first child of the control's splitter (null when none).
HWND NavigationTree(HWND control);
// The text of a tree item.
std::u16string TreeItemText(HWND tree, HTREEITEM item);
// The item in that relation (TVGN_ROOT, TVGN_NEXT, TVGN_CHILD, TVGN_CARET …) to `item`.
HTREEITEM TreeNext(HWND tree, HTREEITEM item, UINT relation);
// The tree item whose text is `label`, searched depth first from `item` and its siblings.
HTREEITEM FindTreeItem(HWND tree, HTREEITEM item, const std::u16string& label);
// Brings the item into sight, clicks it in the middle of its text and
// serves the messages that follow; false when it cannot be seen or clicked.
bool ClickTreeItem(HWND tree, HTREEITEM item);
// Clicks the navigation tree's entry `label` and serves the messages that
// follow; false when the entry is not there or takes no click.
bool ClickTreeEntry(HWND control, const std::u16string& label);
// The text of the navigation tree's selected entry ("" when none).
std::u16string SelectedTreeEntry(HWND control);
// The shown edit field beside the shown label `label` (label, state icon,
// field in that order); null when there is none.
HWND FieldOf(HWND control, const std::u16string& label);
// The shown button (any window but a static text) with the text `text`
// anywhere in the control; null when none.
HWND ButtonOf(HWND control, const std::u16string& text);
// True when the field is shown, enabled and not read-only: typing changes it.
// The online control shows a readable value read-only until the device's
// value has come back for it.
bool FieldTakesInput(HWND field);
// Clicks into the field, selects its text, types `text` and presses `key`
// (VK_RETURN or VK_TAB; 0 for no key); false when the field takes no input.
bool TypeIntoField(HWND field, const std::u16string& text, int key);

} // namespace testframe
