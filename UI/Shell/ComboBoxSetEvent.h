// An entry picked in a combo box.
// CComboBoxSetEvent is what handlers see; raisers build CComboBoxSetEventImpl on their stack.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"
#include "UI/Shell/UIEventBase.h"

class CChoice; // UI/Controls/Choice.h

class CComboBoxSetEvent : public CUIEventBase
{
public:
    bool Accept(IUIEventCallback* callback) override;

    virtual LONG GetViewId() const = 0;
    virtual LONG GetControlId() const = 0;
    virtual _bstr_t GetTag() const = 0;
    virtual CChoice GetChoice() const = 0;
    virtual LONG GetSelectedIndex() const = 0;

protected:
    explicit CComboBoxSetEvent(int type) : CUIEventBase(type) {}
};
