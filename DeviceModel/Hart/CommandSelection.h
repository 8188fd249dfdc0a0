// CCommandSelector: which command and transaction read, or write, a
// parameter. The command table registers one identifier per parameter that a
// command carries; the first registered one is the answer, the whole list
// is there for callers that want the alternatives.
//
// Lives on: filled during initialization, read-only afterwards; no lock.
//
// Failure behaviour: GetCommandIdentifierForParameter for a parameter
// without a list logs "No command to read (write) parameter with ID <id>" and
// throws CBaseException with the translated "COMMAND_SELECTOR_NO_COMMAND_READ"
// ("..._WRITE"); GetCommandIdentifiers logs "No commands to ..." and throws
// a std::exception with that text. FindCommandIdentifiers logs the same and
// answers false, for callers to whom a parameter without commands is normal.
#pragma once

#include "DeviceModel/Hart/CommandIdentifier.h"

#include <list>
#include <map>

class ICommonServices;

class CCommandSelector
{
public:
    explicit CCommandSelector(ICommonServices* commonServices) : m_pCommonServices(commonServices) {}
    virtual ~CCommandSelector() = default;

    void AddCommandIdentifier(ULONG parameterId, ULONG commandNumber, ULONG transactionNumber, bool write);
    CCommandIdentifier GetCommandIdentifierForParameter(ULONG parameterId, bool write);
    std::list<CCommandIdentifier> GetCommandIdentifiers(ULONG parameterId, bool write);
    bool FindCommandIdentifiers(ULONG parameterId, bool write, std::list<CCommandIdentifier>& identifiers);
    bool HasReadCommand(ULONG parameterId) const { return m_readLists.count(parameterId) != 0; }

private:
    void LogMissing(const char* what, ULONG parameterId, bool write);

    std::map<ULONG, std::list<CCommandIdentifier>> m_readLists;
    std::map<ULONG, std::list<CCommandIdentifier>> m_writeLists;
    ICommonServices* m_pCommonServices;
};
