// The HART side of the communication service: one command execution with
// busy retry and response analysis, and the raw exchange of the device
// methods' send built-ins.
//
// Lives on: the communicating thread (DTM worker or method thread); the HART
// ownership serialises executions between threads.
#pragma once

#include "DeviceModel/Hart/CommandIdentifier.h"
#include "Dtm/HART/DataExchangeStatus.h"
#include "Platform/ComDef.h"

class IHARTCommunication
{
public:
    virtual ~IHARTCommunication() = default;

    // Throws CBaseException when the exchange failed (the frame was told).
    virtual DataExchangeStatus ExecuteCommand(const CCommandIdentifier& identifier) = 0;
    // While true the response-code analysis (551, user messages) is skipped.
    virtual void SetSkipResponseAnalysis(bool skip) = 0;
    // One exchange without retry and analysis; the reply data as hexadecimal text.
    virtual _bstr_t ExecuteCommandRaw(const CCommandIdentifier& identifier, DataExchangeStatus& status) = 0;
};
