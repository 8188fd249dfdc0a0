// A text entry committed by a text control (or one derived from it).
// CTextDataSetEvent is what handlers see; raisers build CTextDataSetEventImpl on their stack.
#pragma once

#include "UI/Contracts/Events/ControlEvent.h"

class CTextDataSetEvent : public CControlEvent
{
public:
    bool Accept(IUIEventCallback* callback) override;

    virtual _bstr_t GetText() const = 0;
    virtual bool IsValid() const = 0;

protected:
    explicit CTextDataSetEvent(int type) : CControlEvent(type) {}
};

class CTextDataSetEventImpl final : public CControlEventImpl<CTextDataSetEvent>
{
public:
    CTextDataSetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag, const _bstr_t& text, bool valid);

    _bstr_t GetText() const override;
    bool IsValid() const override;

private:
    _bstr_t m_text;
    bool m_valid;
};
