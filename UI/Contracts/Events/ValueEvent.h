// The events of a control that commits a value: a bit enumeration changed by
// a check box (CBitEnumSetEvent, the bits as a number), a text entry
// committed by a text control or one derived from it (CTextDataSetEvent) and
// a value committed as text by a date picker (CGenericSetEvent). Each carries
// its value and whether the control's entry was valid. One class per event
// type number, named in IUIEventCallback.h: that is what handlers see; raisers
// build the matching Impl on their stack. A text value is a text of its own,
// taken and handed out as a copy.
//
// Lives on: the raiser's stack for one dispatch, like every UI event.
#pragma once

#include "UI/Contracts/Events/ControlEvent.h"
#include "UI/Contracts/Events/IUIEventCallback.h"

#include <type_traits>

template <int Type, class TValue>
class CValueEvent : public CControlEvent
{
public:
    bool Accept(IUIEventCallback* callback) override
    {
        static_assert(Type == UIEventBitEnumSet || Type == UIEventTextDataSet || Type == UIEventGenericSet);
        if (callback == nullptr)
            return false;
        if constexpr (Type == UIEventBitEnumSet)
            return callback->OnBitEnumSet(*this);
        else if constexpr (Type == UIEventTextDataSet)
            return callback->OnTextDataSet(*this);
        else
            return callback->OnGenericSet(*this);
    }

    virtual TValue GetValue() const = 0;
    virtual bool IsValid() const = 0;
    // The text event's value is its text.
    TValue GetText() const
        requires(Type == UIEventTextDataSet)
    {
        return GetValue();
    }

protected:
    explicit CValueEvent(int type) : CControlEvent(type) {}
};

template <int Type, class TValue>
class CValueEventImpl final : public CControlEventImpl<CValueEvent<Type, TValue>>
{
public:
    CValueEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag, const TValue& value, bool valid)
        : CControlEventImpl<CValueEvent<Type, TValue>>(Type, viewId, controlId, tag), m_value(Own(value)),
          m_valid(valid)
    {
    }

    TValue GetValue() const override { return Own(m_value); }
    bool IsValid() const override { return m_valid; }

private:
    static TValue Own(const TValue& value)
    {
        if constexpr (std::is_same_v<TValue, _bstr_t>)
            return CUIEventBase::CopyText(value);
        else
            return value;
    }

    TValue m_value;
    bool m_valid;
};

using CBitEnumSetEventImpl = CValueEventImpl<UIEventBitEnumSet, LONG>;
using CTextDataSetEventImpl = CValueEventImpl<UIEventTextDataSet, _bstr_t>;
using CGenericSetEventImpl = CValueEventImpl<UIEventGenericSet, _bstr_t>;
