// Queued notifications to the DTM's open user-interface controls, as the
// online-state observer sends them (NotifyDtmInfo with a DTMInfo text; the
// ids are those of Contracts/ControlNotifications.h).
// The UI manager implements it: NotifyAll only queues one notification
// (id, text) for every registered control and returns at once; the controls
// receive it later on the UI manager's notification thread. Nothing is
// queued while the UI manager closes. Any thread.
#pragma once

#include "Platform/ComDef.h"
#include "Contracts/ControlNotifications.h"
#include "Platform/WinTypes.h"

class IControlNotification
{
public:
    virtual ~IControlNotification() = default;

    virtual void NotifyAll(LONG id, const _bstr_t& text) = 0;
};
