// An option chosen in an option control.
// COptionSetEvent is what handlers see; raisers build COptionSetEventImpl on their stack.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"
#include "UI/Shell/UIEventBase.h"

class CChoice; // UI/Controls/Choice.h

class COptionSetEvent : public CUIEventBase
{
public:
    bool Accept(IUIEventCallback* callback) override;

    virtual LONG GetViewId() const = 0;
    virtual LONG GetControlId() const = 0;
    virtual _bstr_t GetTag() const = 0;
    virtual CChoice GetChoice() const = 0;

protected:
    explicit COptionSetEvent(int type) : CUIEventBase(type) {}
};
