// One command execution: command number, transaction number and the index
// values that the HART communication service writes into index parameters
// before it runs the command (read list for reads, write list for writes).
// The currency between the command selector, the communication services
// and the method built-ins. Copies share nothing.
#pragma once

#include "Platform/WinTypes.h"

#include <vector>

struct CommandIndexValue
{
    ULONG indexParameterId = 0;
    ULONG indexValue = 0;
};

class CCommandIdentifier
{
public:
    CCommandIdentifier() = default;
    CCommandIdentifier(ULONG commandNumber, ULONG transactionNumber)
        : m_commandNumber(commandNumber), m_transactionNumber(transactionNumber) {}
    virtual ~CCommandIdentifier() = default;
    CCommandIdentifier(const CCommandIdentifier&) = default;
    CCommandIdentifier& operator=(const CCommandIdentifier&) = default;

    ULONG m_commandNumber = 0;
    ULONG m_transactionNumber = 0;
    std::vector<CommandIndexValue> m_readIndexValues;
    std::vector<CommandIndexValue> m_writeIndexValues;
};
