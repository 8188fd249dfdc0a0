// The command side of a communication service: its command store and
// selector, the execution of a parameter's read or write command, and the
// identifier of the command that reads or writes a parameter.
//
// Lives on: the communicating thread (DTM worker or method thread).
#pragma once

#include "DeviceModel/Hart/CommandIdentifier.h"
#include "Platform/WinTypes.h"

class CCommandAssembler;
class CCommandSelector;
struct WrittenValue;

class ICommandBasedCommunication
{
public:
    virtual ~ICommandBasedCommunication() = default;

    virtual CCommandAssembler* GetCommandAssembler() = 0;
    virtual CCommandSelector* GetCommandSelector() = 0;
    virtual void ExecuteReadCommand(const CCommandIdentifier& identifier) = 0;
    // 0 when the device carried the write out; otherwise the response code
    // (or the communication status) that refused it. With a written value
    // the command sends its bytes for that parameter (see WrittenValue.h);
    // null: the current memory's values.
    virtual BYTE ExecuteWriteCommand(const CCommandIdentifier& identifier, const WrittenValue* written) = 0;
    virtual CCommandIdentifier GetCommandIdentifierForParameterRead(ULONG parameterId);
    virtual CCommandIdentifier GetCommandIdentifierForParameterWrite(ULONG parameterId);
};
