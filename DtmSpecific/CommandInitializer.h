// CCommandInitializer: the KR70 HART command table built into the HART
// communication service. It walks the command table (CommandTable.h) in its
// order and, per command, creates the command with its transactions and their
// request and reply items, adds the command's selector entries, registers the
// command with the command assembler (whose store owns it from then on and
// enters its name in the name lookup) and adds its response codes.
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
// commands registered before it stay usable, the rest are missing.
#pragma once

#include "DeviceModel/Parameters/InitializerBases.h"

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
