// The row of small icon buttons below the identification band. Edit models
// add and remove buttons by command id; a click becomes an action event that
// the UI controller dispatches to the edit model (check state 0: a check
// button now checked, 1: now unchecked, 2: a push button); the text given
// with a button is its tooltip (a fixed text while it is disabled).
//
// Implemented by CToolbarArea; handed out by IUIController::GetToolbarArea.
// Lives on: the control's apartment thread. Operations on a toolbar whose
// window does not exist, and pictures that cannot be loaded, add nothing.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/CommCtrl.h"
#include "Platform/WinTypes.h"

// The kind argument of the add operations.
enum ToolbarButtonKind : int
{
    ToolbarCheckButtonChecked = 0,   // check button, enabled and checked
    ToolbarCheckButtonUnchecked = 1, // check button, enabled, not checked
    ToolbarPushButton = 2,           // push button, enabled
    ToolbarDisabledButton = 3,       // any other value: push button, disabled
};

class IToolbarArea
{
public:
    virtual ~IToolbarArea() = default;

    // Appends the icon (the caller keeps it) to the toolbar's images and adds the button.
    virtual void AddIconButton(int id, HICON icon, int kind, _bstr_t text) = 0;
    // The control library's bitmap resource, loaded at 16 x 15.
    virtual void AddResourceButton(int id, UINT bitmapResourceId, int kind, _bstr_t text) = 0;
    // A bitmap file, loaded at 16 x 15.
    virtual void AddFileButton(int id, _bstr_t path, int kind, _bstr_t text) = 0;
    virtual void RemoveButton(int id) = 0;
    virtual void EnableButton(int id, bool enable) = 0;
    virtual void AddSeparator() = 0;
    // Fills the tooltip's text field (at most 79 characters) for button `id`; false
    // when the button or its text cannot be read (the record is then unchanged).
    virtual bool GetToolTipText(int id, NMTTDISPINFOW* info) = 0;
};
