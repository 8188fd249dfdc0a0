// The reader of a layout file: one or more "UILayoutDescription" elements,
// each serving the control named by its "progId" attribute, the first one
// without "progId" serving every other control.
//
// Lives on: loaded once by the UI service's constructor, read on the frame's thread.
#pragma once

#include "Platform/ComDef.h"

class IVirtualMemory;

class ILayoutBuilder
{
public:
    virtual ~ILayoutBuilder() = default;

    // Throws CBaseException when the file cannot be read, parsed or validated.
    virtual void LoadLayoutFile(const _bstr_t& path) = 0;
    // The translated layout of the control, or "<UILayoutDescription />".
    virtual _bstr_t GetLayoutDescription(const _bstr_t& progId) = 0;
    virtual void SetMemory(IVirtualMemory* memory) = 0;
};
