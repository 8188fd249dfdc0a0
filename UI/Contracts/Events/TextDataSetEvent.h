// A text entry committed by a text control (or one derived from it).
// CTextDataSetEvent is what handlers see; raisers build CTextDataSetEventImpl on their stack.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"
#include "UI/Contracts/Events/UIEventBase.h"

class CTextDataSetEvent : public CUIEventBase
{
public:
    bool Accept(IUIEventCallback* callback) override;

    virtual LONG GetViewId() const = 0;
    virtual LONG GetControlId() const = 0;
    virtual _bstr_t GetTag() const = 0;
    virtual _bstr_t GetText() const = 0;
    virtual bool IsValid() const = 0;

protected:
    explicit CTextDataSetEvent(int type) : CUIEventBase(type) {}
};

class CTextDataSetEventImpl final : public CTextDataSetEvent
{
public:
    CTextDataSetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag, const _bstr_t& text, bool valid);

    LONG GetViewId() const override;
    LONG GetControlId() const override;
    _bstr_t GetTag() const override;
    _bstr_t GetText() const override;
    bool IsValid() const override;

private:
    LONG m_viewId;
    LONG m_controlId;
    _bstr_t m_tag;
    _bstr_t m_text;
    bool m_valid;
};
