// The device model's communication service: reads and writes parameters and
// runs HART commands over the DTM's HART access.
//
// Lives on: the DTM worker (HandleCommunicationRequest runs a HART exchange
// and blocks until the device answered); GetCommunicationOptimizer from any
// thread.
//
// Failure behaviour: HandleCommunicationRequest throws (CBaseException,
// std::exception) when the exchange fails.
#pragma once

struct CommunicationRequest;
class ICommunicationOptimizer;

class ICommunication
{
public:
    virtual ~ICommunication() = default;

    virtual void HandleCommunicationRequest(const CommunicationRequest& request) = 0;
    // The service's optimizer (owned by the service), or null.
    virtual ICommunicationOptimizer* GetCommunicationOptimizer() = 0;
};
