// The identification band at the top of a parameterization control: three
// lines of text (the DTM's name, the device category, the manufacturer)
// between a picture at the left (the device) and one at the right (the
// company logo). Pictures are scaled down to the band's height, never up.
//
// Implemented by CIdentificationArea; handed out by IUIController::GetIdentificationArea.
// Lives on: the control's apartment thread. Operations report nothing: a
// picture that cannot be loaded leaves its side empty.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinGdi.h"
#include "Platform/WinTypes.h"

class IIdentificationArea
{
public:
    virtual ~IIdentificationArea() = default;

    // First line: the DTM's translated name.
    virtual void SetTextLine1(_bstr_t text) = 0;
    // Second line: the device category.
    virtual void SetTextLine2(_bstr_t text) = 0;
    // Third line: the manufacturer.
    virtual void SetTextLine3(_bstr_t text) = 0;
    // Left picture from a bitmap the caller keeps (a copy is shown; null changes nothing).
    virtual void SetLeftImage(HBITMAP bitmap) = 0;
    // Left picture from a bitmap resource of the control library.
    virtual void SetLeftImageFromResource(UINT resourceId) = 0;
    // Left picture from a bitmap file; a file that does not load clears the picture.
    virtual void SetLeftImageFromFile(_bstr_t path) = 0;
    virtual void SetRightImage(HBITMAP bitmap) = 0;
    virtual void SetRightImageFromResource(UINT resourceId) = 0;
    virtual void SetRightImageFromFile(_bstr_t path) = 0;
};
