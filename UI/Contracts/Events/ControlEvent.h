// The events of one control: each names its control by the view id, the
// control id and the tag. CControlEvent is what handlers read the address
// from; CControlEventImpl holds it for the Impl classes (the tag as a text of
// its own, taken and handed out as a copy). CReadRequestEvent is the read
// request of a control's value: no control raises one and no handler sees
// it, so Accept answers false without calling the callback.
//
// Lives on: the raiser's stack for one dispatch, like every UI event.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"
#include "UI/Contracts/Events/UIEventBase.h"

class CControlEvent : public CUIEventBase
{
public:
    virtual LONG GetViewId() const = 0;
    virtual LONG GetControlId() const = 0;
    virtual _bstr_t GetTag() const = 0;

protected:
    explicit CControlEvent(int type) : CUIEventBase(type) {}
};

template <class TEvent>
class CControlEventImpl : public TEvent
{
public:
    LONG GetViewId() const override { return m_viewId; }
    LONG GetControlId() const override { return m_controlId; }
    _bstr_t GetTag() const override { return TEvent::CopyText(m_tag); }

protected:
    CControlEventImpl(int type, LONG viewId, LONG controlId, const _bstr_t& tag)
        : TEvent(type)
        , m_viewId(viewId)
        , m_controlId(controlId)
        , m_tag(TEvent::CopyText(tag))
    {
    }

private:
    LONG m_viewId;
    LONG m_controlId;
    _bstr_t m_tag;
};

// One class per event type number, so that each read request stays a type of its own.
template <int Type>
class CReadRequestEvent : public CControlEvent
{
public:
    bool Accept(IUIEventCallback*) override { return false; }

protected:
    explicit CReadRequestEvent(int type) : CControlEvent(type) {}
};

template <int Type>
class CReadRequestEventImpl final : public CControlEventImpl<CReadRequestEvent<Type>>
{
public:
    CReadRequestEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag)
        : CControlEventImpl<CReadRequestEvent<Type>>(Type, viewId, controlId, tag)
    {
    }
};
