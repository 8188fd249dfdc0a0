// An option chosen in an option control.
// COptionSetEvent is what handlers see; raisers build COptionSetEventImpl on their stack.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"
#include "UI/Contracts/Choice.h"
#include "UI/Contracts/Events/UIEventBase.h"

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

class COptionSetEventImpl final : public COptionSetEvent
{
public:
    COptionSetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag, const CChoice& choice);

    LONG GetViewId() const override;
    LONG GetControlId() const override;
    _bstr_t GetTag() const override;
    CChoice GetChoice() const override;

private:
    LONG m_viewId;
    LONG m_controlId;
    _bstr_t m_tag;
    CChoice m_choice;
};
