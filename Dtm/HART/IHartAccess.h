// Synchronous HART exchange over the communication provider
// (CHartAccessSynchron): connect, exchange one command, disconnect and abort
// through FDT HART communication documents, and the exclusive ownership of
// the channel.
//
// The DTM object owns one, obtained through its device-model factory
// (Dtm/DeviceModelFactory.h), hands it the provider and the connect
// parameters when the frame sets the communication and the device model at
// its initialization.
//
// Lives on: the DTM worker for the exchanges (callers hold the ownership
// mutex across connect and exchange); SetCommunicationProvider and
// SetConnectParametersNoVersion on the frame's thread before the worker uses
// it. No lock of its own.
//
// Failure behaviour: CBaseException with the operation's position: 528 no
// provider, 568 "No response available" (the wait ended without an answer:
// description 0 time limit, 1 terminated, 2 busy; 3 the frame aborted the
// request), 563 the frame answered with a communication-error document
// (description: the document), 578 a connect answered without a connection,
// 545 a reply without status, 579 "Unexpected response received" a reply
// that names another command than the request's (description: both
// numbers); failures of the provider pass on. Abort never raises.
#pragma once

#include "Dtm/HART/DataExchangeStatus.h"
#include "Framework/SchemaVersion.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class ICommunicationProvider;

class IHartAccess
{
public:
    virtual ~IHartAccess() = default;

    // The provider to exchange through (not owned; null: none).
    virtual void SetCommunicationProvider(ICommunicationProvider* provider) = 0;
    // What the next connect sends.
    virtual void SetConnectParameters(const _bstr_t& tag, BYTE shortAddress, const _bstr_t& systemTag,
                                      const SchemaVersion& version) = 0;
    // The same with schema version 0.0.0.0.
    virtual void SetConnectParametersNoVersion(const _bstr_t& tag, BYTE shortAddress, const _bstr_t& systemTag) = 0;
    // Connect with the stored parameters.
    virtual void ConnectStored() = 0;
    // Stores the parameters, then sends the FDT HART connect request and
    // waits for the connection.
    virtual void Connect(const _bstr_t& tag, BYTE shortAddress, const _bstr_t& systemTag,
                         const SchemaVersion& version) = 0;
    // Sends the FDT HART disconnect request and waits for the answer.
    virtual void Disconnect() = 0;
    // Exchanges one command: `requestData` and the result are the data bytes
    // (without the command number) as upper-case hexadecimal text; the result
    // is empty when the reply carries no data. A reply that names its command
    // answers this request only when it names this command (579 otherwise:
    // no status, no data of it is handed on).
    virtual _bstr_t DataExchange(BYTE commandNumber, DataExchangeStatus& status, const _bstr_t& requestData) = 0;
    // Sends the FDT abort for the connection and returns at once.
    virtual void Abort() = 0;
    virtual bool ObtainOwnership(DWORD milliseconds) = 0;
    virtual void ReleaseOwnership() = 0;
    // The provider is initialized and the DTM is Online.
    virtual bool IsConnected() = 0;
};
