// The DTM's client of the frame's communication channel (CCommunicationProvider):
// sends connect, disconnect, transaction and abort requests to the frame's
// IFdtCommunication, receives the answers on a thread of its own through a
// COM sink, keeps the communication reference that a connect grants, moves
// the DTM through the online states and hands each answer to the waiting
// thread through its response mailbox. It owns the mutex that serializes
// HART access. It knows nothing of HART: the HART access object builds and
// reads the documents.
//
// The DTM object owns one, obtained through its device-model factory
// (Dtm/DeviceModelFactory.h), initializes it when the frame sets the
// communication and terminates it from its shutdown thread.
//
// Lives on: Initialize on the frame's thread; requests, waits and the
// ownership mutex on the DTM worker (through the HART access object);
// Terminate on the shutdown thread; the IOptimizable operations on the DTM
// worker. Every operation is safe from any thread.
//
// Failure behaviour: requests raise CBaseException (528 not initialized, 525
// refused in the DTM state, 2402 a connection is already held, 546 no
// connection held, 542 no frame channel, 548 no event sink, 549 the frame's
// call failed, 567 the frame refused, 531 sequences); none waits for the
// answer. Terminate does not raise and may be called again.
#pragma once

#include "Dtm/HART/IOptimizable.h"
#include "Dtm/HART/PendingRequest.h"
#include "Framework/SchemaVersion.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class IDTMStatus;
class IFdtInterfaceAccess;

class ICommunicationProvider : public IOptimizable
{
public:
    // Connection states.
    enum ConnectionState : int
    {
        ConnectionAborted = 0,       // the frame aborted the connection
        ConnectionOnline = 1,        // a communication reference is held
        ConnectionDisconnected = 2,  // initial
        ConnectionConnecting = 3,    // a connect request is under way
        ConnectionDisconnecting = 4, // a disconnect request is under way
    };
    // Results of WaitForResponse (those of the response mailbox).
    enum WaitResult : int
    {
        WaitTimeout = 0,
        WaitDisabled = 1,
        WaitBusy = 2,
        WaitResponse = 3,
    };

    // Starts the provider's thread once (it survives Terminate) and enables
    // the response mailbox. `status` and `access` are not owned; a null
    // `access` is taken from `status` (an object that implements both).
    virtual void Initialize(IDTMStatus* status, IFdtInterfaceAccess* access) = 0;
    // Aborts a held connection at the frame, disables the response mailbox (a
    // waiting exchange ends at once), drops every pending request and the
    // status object and releases the worker's cached channel.
    virtual void Terminate() = 0;
    virtual bool IsInitialized() = 0;
    // Initialized and the DTM is Online.
    virtual bool IsOnline() = 0;
    virtual int GetConnectionState() = 0;
    // The reference of the open connection; empty when none.
    virtual _bstr_t GetCommunicationReference() = 0;
    // The FDT version the frame reported with its last connect response.
    virtual SchemaVersion GetParentFdtVersion() = 0;

    // The HART ownership mutex (recursive, per thread); an abandoned mutex
    // counts as taken. False when not taken within the time.
    virtual bool ObtainOwnership(DWORD milliseconds) = 0;
    virtual void ReleaseOwnership() = 0;

    // Register a pending request under the invoke id and hand the document
    // to the frame; the answer arrives later in the response mailbox.
    virtual void ConnectRequest(const _bstr_t& invokeId, const _bstr_t& protocolId, const _bstr_t& request) = 0;
    virtual void DisconnectRequest(const _bstr_t& invokeId, const _bstr_t& request) = 0;
    virtual void TransactionRequest(const _bstr_t& invokeId, const _bstr_t& request, bool keep) = 0;
    // Ends every pending request as aborted and hands the abort document to
    // the frame without waiting.
    virtual void Abort(const _bstr_t& abortDocument) = 0;
    virtual _bstr_t GetSupportedProtocols() = 0;
    virtual void SequenceBegin() = 0;
    virtual void SequenceStart() = 0;
    virtual void SequenceEnd() = 0;

    // Waits at most `milliseconds` (INFINITE: no limit) for the answer to the
    // request `invokeId` (empty: any) and copies it into `request`. A time-out
    // forgets the request (a late answer is dropped) and rolls a connect or
    // disconnect in progress back.
    virtual int WaitForResponse(const _bstr_t& invokeId, PendingRequest& request, DWORD milliseconds) = 0;
    // Discards every pending request and every queued answer.
    virtual void ResetRequests() = 0;
};
