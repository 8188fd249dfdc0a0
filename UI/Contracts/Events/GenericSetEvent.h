// A value committed as text by a date picker.
// CGenericSetEvent is what handlers see; raisers build CGenericSetEventImpl on their stack.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"
#include "UI/Contracts/Events/UIEventBase.h"

class CGenericSetEvent : public CUIEventBase
{
public:
    bool Accept(IUIEventCallback* callback) override;

    virtual LONG GetViewId() const = 0;
    virtual LONG GetControlId() const = 0;
    virtual _bstr_t GetTag() const = 0;
    virtual _bstr_t GetValue() const = 0;
    virtual bool IsValid() const = 0;

protected:
    explicit CGenericSetEvent(int type) : CUIEventBase(type) {}
};

class CGenericSetEventImpl final : public CGenericSetEvent
{
public:
    CGenericSetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag, const _bstr_t& value, bool valid);

    LONG GetViewId() const override;
    LONG GetControlId() const override;
    _bstr_t GetTag() const override;
    _bstr_t GetValue() const override;
    bool IsValid() const override;

private:
    LONG m_viewId;
    LONG m_controlId;
    _bstr_t m_tag;
    _bstr_t m_value;
    bool m_valid;
};
