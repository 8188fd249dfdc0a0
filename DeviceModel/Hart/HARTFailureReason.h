// CHARTFailureReason: why a HART command was not carried out, as the user's
// text (from the language file): no answer (also a reply that names another
// command: it answers another request), no connection, a reply that
// could not be read, the device busy, the device's own communication error,
// an error the communication channel names, or another exchange holding the
// device. Shared by the communication and the identification services.
//
// Thread-safe (no state).
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class CBaseException;

class CHARTFailureReason
{
public:
    // A failed exchange: the framework exception the HART access or the
    // ownership guard threw, or any failure while the reply was read.
    static _bstr_t ForExchange(const CBaseException& failure);
    // The device saw a communication error in the request (its status flags).
    static _bstr_t ForCommunicationStatus(BYTE flags);
    static _bstr_t ForBusyDevice();
    // An error response code, with the translated description (may be empty).
    static _bstr_t ForResponseCode(BYTE code, const _bstr_t& description);
};
