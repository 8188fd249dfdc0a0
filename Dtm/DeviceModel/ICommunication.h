// The device model's communication service: reads and writes parameters and
// runs HART commands over the DTM's HART access.
//
// Lives on: the DTM worker and method threads (each operation runs a HART
// exchange and blocks until the device answered); GetCommunicationOptimizer
// from any thread.
//
// Failure behaviour: ReadParameter, WriteParameter and
// HandleCommunicationRequest throw (CBaseException) when the exchange or the
// device refused; the frame has then been told the reason.
#pragma once

#include "Platform/WinTypes.h"

struct CommunicationRequest;
class ICommunicationOptimizer;
class IOperations;

class ICommunication
{
public:
    virtual ~ICommunication() = default;

    // Reads the parameter of the registry's current memory from the device.
    virtual void ReadParameter(ULONG parameterId) = 0;
    // Writes it to the device; refreshRelated re-reads its related parameters.
    virtual void WriteParameter(ULONG parameterId, bool refreshRelated) = 0;
    virtual void HandleCommunicationRequest(const CommunicationRequest& request) = 0;
    // The service's optimizer (owned by the service), or null.
    virtual ICommunicationOptimizer* GetCommunicationOptimizer() = 0;
    // The device-method runner of the parameters' read and write actions (not owned).
    virtual void SetOperations(IOperations* operations) = 0;
};
