// What the communication provider's COM sink (CCommunicationEventsProxy)
// forwards the frame's communication events to: the FDT 1.2 events and the
// FDT 1.2.1 connect response with its version document. Plain abstract
// classes, not COM interfaces.
//
// Lives on: called on the communication provider's thread only.
#pragma once

#include "Platform/ComDef.h"

class _IFdtCommunicationEvents
{
public:
    virtual ~_IFdtCommunicationEvents() = default;

    virtual void OnAbort(const _bstr_t& communicationReference) = 0;
    virtual void OnConnectResponse(const _bstr_t& invokeId, const _bstr_t& response) = 0;
    virtual void OnDisconnectResponse(const _bstr_t& invokeId, const _bstr_t& response) = 0;
    virtual void OnTransactionResponse(const _bstr_t& invokeId, const _bstr_t& response) = 0;
};

class _IFdtCommunicationEvents2
{
public:
    virtual ~_IFdtCommunicationEvents2() = default;

    virtual void OnConnectResponse2(const _bstr_t& invokeId, const _bstr_t& versionDocument,
                                    const _bstr_t& response) = 0;
};
