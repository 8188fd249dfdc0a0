// Receiver of the DTM's notifications as the controller forwards them: the
// edit model and the areas implement it.
//
// Lives on: the control's apartment thread. An implementation may throw; the
// controller catches per receiver so that the others still get the notification.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class IInternalUpdateUI
{
public:
    virtual ~IInternalUpdateUI() = default;

    // One DTM notification: its id and its text.
    virtual void UpdateUI(LONG notificationId, const _bstr_t& text) = 0;
};
