// A push button pressed; the raiser gives the type number (3 for buttons).
// CCommandEvent is what handlers see; raisers build CCommandEventImpl on their stack.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"
#include "UI/Contracts/Events/UIEventBase.h"

class CCommandEvent : public CUIEventBase
{
public:
    bool Accept(IUIEventCallback* callback) override;

    virtual LONG GetViewId() const = 0;
    virtual LONG GetControlId() const = 0;
    virtual _bstr_t GetTag() const = 0;

protected:
    explicit CCommandEvent(int type) : CUIEventBase(type) {}
};

class CCommandEventImpl final : public CCommandEvent
{
public:
    CCommandEventImpl(int type, LONG viewId, LONG controlId, const _bstr_t& tag);

    LONG GetViewId() const override;
    LONG GetControlId() const override;
    _bstr_t GetTag() const override;

private:
    LONG m_viewId;
    LONG m_controlId;
    _bstr_t m_tag;
};
