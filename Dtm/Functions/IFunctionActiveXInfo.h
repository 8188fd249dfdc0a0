// A function whose user interface is an ActiveX control that the frame
// creates: the control's ProgID. The function manager answers the frame's
// control questions with it and refuses to invoke such a function directly.
#pragma once

#include "Platform/ComDef.h"

class IFunctionActiveXInfo
{
public:
    virtual ~IFunctionActiveXInfo() = default;

    virtual _bstr_t GetProgId() = 0;
};
