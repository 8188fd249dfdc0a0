// An option chosen in an option control.
// COptionSetEvent is what handlers see; raisers build COptionSetEventImpl on their stack.
#pragma once

#include "UI/Contracts/Choice.h"
#include "UI/Contracts/Events/ControlEvent.h"

class COptionSetEvent : public CControlEvent
{
public:
    bool Accept(IUIEventCallback* callback) override;

    virtual CChoice GetChoice() const = 0;

protected:
    explicit COptionSetEvent(int type) : CControlEvent(type) {}
};

class COptionSetEventImpl final : public CControlEventImpl<COptionSetEvent>
{
public:
    COptionSetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag, const CChoice& choice);

    CChoice GetChoice() const override;

private:
    CChoice m_choice;
};
