// A read request of a combo box; no control raises it and no handler sees it.
// CComboBoxGetEvent is what handlers see; raisers build CComboBoxGetEventImpl on their stack.
// Accept answers false without calling the callback.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"
#include "UI/Contracts/Events/UIEventBase.h"

class CComboBoxGetEvent : public CUIEventBase
{
public:
    bool Accept(IUIEventCallback* callback) override;

    virtual LONG GetViewId() const = 0;
    virtual LONG GetControlId() const = 0;
    virtual _bstr_t GetTag() const = 0;

protected:
    explicit CComboBoxGetEvent(int type) : CUIEventBase(type) {}
};

class CComboBoxGetEventImpl final : public CComboBoxGetEvent
{
public:
    CComboBoxGetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag);

    LONG GetViewId() const override;
    LONG GetControlId() const override;
    _bstr_t GetTag() const override;

private:
    LONG m_viewId;
    LONG m_controlId;
    _bstr_t m_tag;
};
