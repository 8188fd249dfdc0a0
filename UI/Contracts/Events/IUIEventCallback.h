// The edit model's side of the UI events' double dispatch: one operation per
// event class, each answering whether the event was handled.
//
// Lives on: the control's apartment thread. The event is valid only for the
// call.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"
#include "UI/Contracts/Events/UIEventBase.h"

class CActionEvent;
class CCommandEvent;
class CComboBoxSetEvent;
class COptionSetEvent;
// ViewEvent.h
template <int Type>
class CViewEvent;
using CViewActivatedEvent = CViewEvent<UIEventViewActivated>;
using CViewRequestEvent = CViewEvent<UIEventViewRequest>;
// ValueEvent.h
template <int Type, class TValue>
class CValueEvent;
using CBitEnumSetEvent = CValueEvent<UIEventBitEnumSet, LONG>;
using CTextDataSetEvent = CValueEvent<UIEventTextDataSet, _bstr_t>;
using CGenericSetEvent = CValueEvent<UIEventGenericSet, _bstr_t>;

class IUIEventCallback
{
public:
    virtual ~IUIEventCallback() = default;

    virtual bool OnAction(CActionEvent& event) = 0;
    virtual bool OnCommand(CCommandEvent& event) = 0;
    virtual bool OnViewActivated(CViewActivatedEvent& event) = 0;
    virtual bool OnViewRequest(CViewRequestEvent& event) = 0;
    virtual bool OnBitEnumSet(CBitEnumSetEvent& event) = 0;
    virtual bool OnComboBoxSet(CComboBoxSetEvent& event) = 0;
    virtual bool OnTextDataSet(CTextDataSetEvent& event) = 0;
    virtual bool OnGenericSet(CGenericSetEvent& event) = 0;
    virtual bool OnOptionSet(COptionSetEvent& event) = 0;
};
