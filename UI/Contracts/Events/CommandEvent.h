// A push button pressed; the raiser gives the type number (3 for buttons).
// CCommandEvent is what handlers see; raisers build CCommandEventImpl on their stack.
#pragma once

#include "UI/Contracts/Events/ControlEvent.h"

class CCommandEvent : public CControlEvent
{
public:
    bool Accept(IUIEventCallback* callback) override;

protected:
    explicit CCommandEvent(int type) : CControlEvent(type) {}
};

class CCommandEventImpl final : public CControlEventImpl<CCommandEvent>
{
public:
    CCommandEventImpl(int type, LONG viewId, LONG controlId, const _bstr_t& tag);
};
