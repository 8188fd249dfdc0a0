// The controller asks the edit model to make the view of an id it does not have.
// CViewRequestEvent is what handlers see; raisers build CViewRequestEventImpl on their stack.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"
#include "UI/Contracts/Events/UIEventBase.h"

class CViewRequestEvent : public CUIEventBase
{
public:
    bool Accept(IUIEventCallback* callback) override;

    virtual LONG GetViewId() const = 0;

protected:
    explicit CViewRequestEvent(int type) : CUIEventBase(type) {}
};

class CViewRequestEventImpl final : public CViewRequestEvent
{
public:
    explicit CViewRequestEventImpl(LONG viewId);

    LONG GetViewId() const override;

private:
    LONG m_viewId;
};
