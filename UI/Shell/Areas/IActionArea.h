// The strip of push buttons below the views, as the edit models see it:
// buttons by a numeric id (100 Close online, OK offline; 200 Cancel; 300
// Apply), placed in a left or a right group, and a logo at the left end
// (a picture from a file or a line of text).
//
// Every operation answers failure through its result and then leaves the
// area unchanged.
//
// Lives on: the control's apartment thread.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinGdi.h"

class IActionArea
{
public:
    virtual ~IActionArea() = default;
    // Ids without a button are ignored.
    virtual void EnableButton(int id, bool enable) = 0;
    virtual void EnableAllButtons(bool enable) = 0;
    // leftAligned 1 puts the button into the left group, any other value into
    // the right one. False, and nothing changes, when the id has a button.
    virtual bool AddButton(int id, _bstr_t label, int leftAligned) = 0;
    // False when the id has no button.
    virtual bool RemoveButton(int id) = 0;
    // A bitmap file; false when it cannot be loaded or has no size.
    virtual bool SetLogoImage(_bstr_t path) = 0;
    virtual bool SetLogoText(_bstr_t text, LOGFONTW font, COLORREF colour) = 0;
    virtual void RemoveAllButtons() = 0;
    // False when the id has no button or the text cannot be set.
    virtual bool SetButtonText(_bstr_t label, int id) = 0;
};
