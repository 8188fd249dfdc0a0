// The controller's events about a view: it has shown a view
// (CViewActivatedEvent), or it asks the edit model to make the view of an id
// it does not have (CViewRequestEvent). One class per event type number,
// named in IUIEventCallback.h: that is what handlers see; raisers build the
// matching Impl on their stack.
//
// Lives on: the raiser's stack for one dispatch, like every UI event.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"
#include "UI/Contracts/Events/IUIEventCallback.h"
#include "UI/Contracts/Events/UIEventBase.h"

template <int Type>
class CViewEvent : public CUIEventBase
{
public:
    bool Accept(IUIEventCallback* callback) override
    {
        static_assert(Type == UIEventViewActivated || Type == UIEventViewRequest);
        if (callback == nullptr)
            return false;
        if constexpr (Type == UIEventViewActivated)
            return callback->OnViewActivated(*this);
        else
            return callback->OnViewRequest(*this);
    }

    virtual LONG GetViewId() const = 0;

protected:
    explicit CViewEvent(int type) : CUIEventBase(type) {}
};

template <int Type>
class CViewEventImpl final : public CViewEvent<Type>
{
public:
    explicit CViewEventImpl(LONG viewId) : CViewEvent<Type>(Type), m_viewId(viewId) {}

    LONG GetViewId() const override { return m_viewId; }

private:
    LONG m_viewId;
};

using CViewActivatedEventImpl = CViewEventImpl<UIEventViewActivated>;
using CViewRequestEventImpl = CViewEventImpl<UIEventViewRequest>;
