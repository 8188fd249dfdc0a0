// The outcome of one HART data exchange as the frame's reply document
// reports it: the field device status byte, whether the reply carries the
// channel's communication status or the device's command response, and that
// status or response code.
#pragma once

#include "Platform/WinTypes.h"

struct DataExchangeStatus
{
    enum Kind : int
    {
        CommunicationStatus = 0, // the frame reports a communication failure
        CommandResponse = 1,     // the device answered; value is the response code
    };

    BYTE deviceStatus = 0;
    int kind = CommandResponse;
    BYTE value = 0;
};
