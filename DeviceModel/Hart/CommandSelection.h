// CCommandSelector: which command and transaction read, or write, a
// parameter. The command table registers one identifier per parameter that a
// command carries; the first registered one is the answer, the whole list
// is there for callers that want the alternatives.
//
// The lists may be shared with other selectors (ShareLists): a device
// description whose table is the same for every device model builds them
// once per process; nobody changes shared lists, and a selector that is
// given an identifier afterwards first takes a copy of its own.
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
#include <memory>

class ICommonServices;

class CCommandSelector
{
public:
    // The read and the write lists by parameter id.
    struct Lists
    {
        std::map<ULONG, std::list<CCommandIdentifier>> read;
        std::map<ULONG, std::list<CCommandIdentifier>> write;
    };

    explicit CCommandSelector(ICommonServices* commonServices) : m_pCommonServices(commonServices) {}
    virtual ~CCommandSelector() = default;

    void AddCommandIdentifier(ULONG parameterId, ULONG commandNumber, ULONG transactionNumber, bool write);
    // Answers from `lists` from now on (its own identifiers are dropped).
    void ShareLists(std::shared_ptr<const Lists> lists);
    // True while no identifier has been added or shared.
    bool IsEmpty() const { return !m_pLists || (m_pLists->read.empty() && m_pLists->write.empty()); }
    CCommandIdentifier GetCommandIdentifierForParameter(ULONG parameterId, bool write);
    std::list<CCommandIdentifier> GetCommandIdentifiers(ULONG parameterId, bool write);
    bool FindCommandIdentifiers(ULONG parameterId, bool write, std::list<CCommandIdentifier>& identifiers);
    bool HasReadCommand(ULONG parameterId) const { return m_pLists && m_pLists->read.count(parameterId) != 0; }

private:
    void LogMissing(const char* what, ULONG parameterId, bool write);
    const std::map<ULONG, std::list<CCommandIdentifier>>& ListsOf(bool write) const;

    // What the selector answers from; m_pOwnLists is the same object while
    // the lists are the selector's own.
    std::shared_ptr<const Lists> m_pLists;
    Lists* m_pOwnLists = nullptr;
    ICommonServices* m_pCommonServices;
};
