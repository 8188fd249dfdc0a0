// Device-specific handling of the FDT communication, scan and sub-topology
// scan requests that reach a channel object. The channel only calls it; the
// creator of the channel passes it in (not owned) together with an opaque
// context that every call receives last. No channel of this DTM has one.
//
// Each operation gets the FDT arguments of the method it serves, unchanged
// and in their order, and writes the FDT result through the result pointer
// it receives. The channel does not look at the returned HRESULT. Called on
// the frame thread, synchronously.
#pragma once

#include "Platform/Fdt.h"

class IChannelCommunicationHandler
{
public:
    virtual ~IChannelCommunicationHandler() = default;

    virtual HRESULT ConnectRequest(IFdtCommunicationEvents* sink, BSTR invokeId, BSTR protocolId, BSTR request,
                                   VARIANT_BOOL* result, void* context) = 0;
    virtual HRESULT DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result, void* context) = 0;
    virtual HRESULT TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result, void* context) = 0;
    // IFdtChannelSubTopology::ScanRequest.
    virtual HRESULT SubTopologyScanRequest(BSTR invokeId, VARIANT_BOOL* result, void* context) = 0;
    // IFdtChannelScan::ScanRequest.
    virtual HRESULT ScanRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result, void* context) = 0;
    virtual HRESULT CancelAction(BSTR invokeId, VARIANT_BOOL* result, void* context) = 0;
    virtual HRESULT Abort(BSTR communicationReference, void* context) = 0;
};
