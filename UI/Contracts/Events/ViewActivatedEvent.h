// The controller has shown a view.
// CViewActivatedEvent is what handlers see; raisers build CViewActivatedEventImpl on their stack.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"
#include "UI/Contracts/Events/UIEventBase.h"

class CViewActivatedEvent : public CUIEventBase
{
public:
    bool Accept(IUIEventCallback* callback) override;

    virtual LONG GetViewId() const = 0;

protected:
    explicit CViewActivatedEvent(int type) : CUIEventBase(type) {}
};

class CViewActivatedEventImpl final : public CViewActivatedEvent
{
public:
    explicit CViewActivatedEventImpl(LONG viewId);

    LONG GetViewId() const override;

private:
    LONG m_viewId;
};
