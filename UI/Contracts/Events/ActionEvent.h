// An action-area button, a toolbar button or an image control with an action clicked.
// CActionEvent is what handlers see; raisers build CActionEventImpl on their stack.
// Check state: 0 a check button now pressed, 1 one now released, 2 (the
// initial value) every other origin; the toolbar sets it before dispatching.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"
#include "UI/Contracts/Events/UIEventBase.h"

class CActionEvent : public CUIEventBase
{
public:
    bool Accept(IUIEventCallback* callback) override;

    virtual LONG GetActionId() const = 0;
    virtual int GetCheckState() const = 0;
    virtual void SetCheckState(int checkState) = 0;

protected:
    explicit CActionEvent(int type) : CUIEventBase(type) {}
};

class CActionEventImpl final : public CActionEvent
{
public:
    CActionEventImpl(LONG actionId, int checkState = 2);

    LONG GetActionId() const override;
    int GetCheckState() const override;
    void SetCheckState(int checkState) override;

private:
    LONG m_actionId;
    int m_checkState;
};
