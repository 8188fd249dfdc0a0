// A bit enumeration changed by a check box.
// CBitEnumSetEvent is what handlers see; raisers build CBitEnumSetEventImpl on their stack.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"
#include "UI/Contracts/Events/UIEventBase.h"

class CBitEnumSetEvent : public CUIEventBase
{
public:
    bool Accept(IUIEventCallback* callback) override;

    virtual LONG GetViewId() const = 0;
    virtual LONG GetControlId() const = 0;
    virtual _bstr_t GetTag() const = 0;
    virtual LONG GetValue() const = 0;
    virtual bool IsValid() const = 0;

protected:
    explicit CBitEnumSetEvent(int type) : CUIEventBase(type) {}
};

class CBitEnumSetEventImpl final : public CBitEnumSetEvent
{
public:
    CBitEnumSetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag, LONG value, bool valid);

    LONG GetViewId() const override;
    LONG GetControlId() const override;
    _bstr_t GetTag() const override;
    LONG GetValue() const override;
    bool IsValid() const override;

private:
    LONG m_viewId;
    LONG m_controlId;
    _bstr_t m_tag;
    LONG m_value;
    bool m_valid;
};
