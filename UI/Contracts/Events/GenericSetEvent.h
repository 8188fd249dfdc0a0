// A value committed as text by a date picker.
// CGenericSetEvent is what handlers see; raisers build CGenericSetEventImpl on their stack.
#pragma once

#include "UI/Contracts/Events/ControlEvent.h"

class CGenericSetEvent : public CControlEvent
{
public:
    bool Accept(IUIEventCallback* callback) override;

    virtual _bstr_t GetValue() const = 0;
    virtual bool IsValid() const = 0;

protected:
    explicit CGenericSetEvent(int type) : CControlEvent(type) {}
};

class CGenericSetEventImpl final : public CControlEventImpl<CGenericSetEvent>
{
public:
    CGenericSetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag, const _bstr_t& value, bool valid);

    _bstr_t GetValue() const override;
    bool IsValid() const override;

private:
    _bstr_t m_value;
    bool m_valid;
};
