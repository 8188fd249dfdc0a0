// A bit enumeration changed by a check box.
// CBitEnumSetEvent is what handlers see; raisers build CBitEnumSetEventImpl on their stack.
#pragma once

#include "UI/Contracts/Events/ControlEvent.h"

class CBitEnumSetEvent : public CControlEvent
{
public:
    bool Accept(IUIEventCallback* callback) override;

    virtual LONG GetValue() const = 0;
    virtual bool IsValid() const = 0;

protected:
    explicit CBitEnumSetEvent(int type) : CControlEvent(type) {}
};

class CBitEnumSetEventImpl final : public CControlEventImpl<CBitEnumSetEvent>
{
public:
    CBitEnumSetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag, LONG value, bool valid);

    LONG GetValue() const override;
    bool IsValid() const override;

private:
    LONG m_value;
    bool m_valid;
};
