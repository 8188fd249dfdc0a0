// Queued notifications to the DTM's open user-interface controls, as the
// online-state observer and the device model send them (the ids are those of
// Contracts/ControlNotifications.h).
// The UI manager implements it: NotifyAll only queues one notification
// (id, text) for every registered control, Notify for the control registered
// under the ProgID (exact comparison), and both return at once; the controls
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
    virtual void Notify(_bstr_t progId, LONG id, const _bstr_t& text) = 0;
};
