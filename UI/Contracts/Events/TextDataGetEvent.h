// A read request of a text control; no control raises it and no handler sees it.
// CTextDataGetEvent is what handlers see; raisers build CTextDataGetEventImpl on their stack.
// Accept answers false without calling the callback.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"
#include "UI/Contracts/Events/UIEventBase.h"

class CTextDataGetEvent : public CUIEventBase
{
public:
    bool Accept(IUIEventCallback* callback) override;

    virtual LONG GetViewId() const = 0;
    virtual LONG GetControlId() const = 0;
    virtual _bstr_t GetTag() const = 0;

protected:
    explicit CTextDataGetEvent(int type) : CUIEventBase(type) {}
};

class CTextDataGetEventImpl final : public CTextDataGetEvent
{
public:
    CTextDataGetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag);

    LONG GetViewId() const override;
    LONG GetControlId() const override;
    _bstr_t GetTag() const override;

private:
    LONG m_viewId;
    LONG m_controlId;
    _bstr_t m_tag;
};
