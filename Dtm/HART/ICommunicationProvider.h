// The DTM's client of the frame's communication channel (CCommunicationProvider):
// a thread of its own that receives the frame's connect, disconnect and
// transaction responses and posts them to a response mailbox.
//
// The DTM object owns one, obtained through its device-model factory
// (Dtm/DeviceModelFactory.h), and binds it when the frame sets the
// communication.
//
// Lives on: Initialize and Terminate on the frame's thread or the DTM's
// shutdown thread; the IOptimizable operations on the DTM worker.
//
// Failure behaviour: Initialize raises (CBaseException) when the frame's
// communication interface is missing or the provider's thread does not start
// within 10000 ms; Terminate does not raise and may be called again.
#pragma once

#include "Dtm/HART/IOptimizable.h"
#include "Platform/WinTypes.h"

class IDTMStatus;

class ICommunicationProvider : public IOptimizable
{
public:
    // Takes the frame's communication interface from the global interface
    // table, starts the provider's thread and registers its event sink.
    // `status` is not owned; `flags` is 0.
    virtual void Initialize(IDTMStatus* status, LONG flags) = 0;
    // Aborts a held connection at the frame, disables the response mailbox
    // (a waiting exchange ends), stops the provider's thread and drops the status.
    virtual void Terminate() = 0;
};
