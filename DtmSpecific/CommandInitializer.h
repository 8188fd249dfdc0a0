// CCommandInitializer: the KR70 HART command table entered into the HART
// communication service. It walks the command table (CommandTable.h) in its
// order and, per command, adds the command's selector entries and registers
// the command in the command assembler's store (which enters its name in the
// name lookup). The commands themselves, with their transactions, request and
// reply items and response codes, are the process's shared ones
// (SharedDescription.h), built once and held by every store; so are the
// selector's lists and the store's table when the selector and the store
// are empty before (the device model's always are).
//
// The HART device model creates it with the communication service's command
// assembler and selector, keeps it for its own lifetime and runs Initialize
// once, after the parameter dictionaries and before the transfer orders.
//
// Lives on: the thread that initializes the device model; no lock. The table
// it builds is read-only afterwards.
//
// Failure behaviour: never throws. A failure stops the table where it
// happened and is logged at error level (see InitializerFailure.h); the
// commands registered before it stay usable, the rest are missing (a
// failure to build the shared commands leaves all of them missing).
#pragma once

#include "DeviceModel/Hart/CommandInitializerBase.h"

class CCommandAssembler;

class CCommandInitializer : public CCommandInitializerBase
{
public:
    // Neither is owned.
    CCommandInitializer(CCommandAssembler* commandAssembler, CCommandSelector* commandSelector);

    void Initialize() override;

private:
    void Build();

    CCommandAssembler* m_pCommandAssembler;
};
