// Synchronous HART exchange over the communication provider
// (CHartAccessSynchron): connect, exchange, disconnect and abort through FDT
// HART communication documents.
//
// The DTM object owns one, obtained through its device-model factory
// (Dtm/DeviceModelFactory.h), hands it the provider before use and the device
// model at its initialization.
//
// Lives on: the DTM worker for the exchanges; SetCommunicationProvider and
// SetConnectParametersNoVersion on the frame's thread before the worker uses
// it.
//
// Failure behaviour: Disconnect raises (CBaseException) when the frame refuses
// or answers with a communication error; Abort does not raise.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class ICommunicationProvider;

class IHartAccess
{
public:
    virtual ~IHartAccess() = default;

    // The provider to exchange through (not owned; null: none).
    virtual void SetCommunicationProvider(ICommunicationProvider* provider) = 0;
    virtual bool IsConnected() = 0;
    // Sends the FDT HART disconnect request and waits for the answer.
    virtual void Disconnect() = 0;
    // Sends the FDT abort for the connection.
    virtual void Abort() = 0;
    // What the next connect request sends (schema version 0.0.0.0).
    virtual void SetConnectParametersNoVersion(const _bstr_t& tag, BYTE shortAddress, const _bstr_t& systemTag) = 0;
};
