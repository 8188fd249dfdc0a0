// The device's commands by command number (owned). Storing a command enters
// its name in the name lookup of the common services under the id
// command number + 30000 (the number itself from 29999 on), so command 48 is
// known as id 30048 with the name "48".
//
// A store holds its commands through const shared pointers: those made for
// it (AddCommand) and those shared by every store of the process
// (AddSharedCommand), which nobody changes.
//
// Lives on: filled during initialization, read-only afterwards; no lock.
#pragma once

#include "DeviceModel/Hart/Command.h"

#include <map>
#include <memory>
#include <set>

class ICommonServices;

class CCommandStore
{
public:
    // The services are not owned; they may be null (no names are entered then).
    explicit CCommandStore(ICommonServices* commonServices) : m_pCommonServices(commonServices) {}
    virtual ~CCommandStore() = default;
    CCommandStore(const CCommandStore&) = delete;
    CCommandStore& operator=(const CCommandStore&) = delete;

    // Takes ownership. A number already stored keeps its first command and
    // the new one is destroyed.
    virtual void AddCommand(CCommand* command, ULONG commandNumber);
    // As AddCommand, for a command that other stores hold too.
    void AddSharedCommand(std::shared_ptr<const CCommand> command, ULONG commandNumber);
    virtual const CCommand* GetCommand(ULONG commandNumber);
    // A command added with AddSharedCommand (which nobody changes), with the
    // store's share of it, for a caller that keeps what it builds from the
    // command beyond the store's life; null for any other number (a command
    // made for this store may still be changed by its maker).
    std::shared_ptr<const CCommand> GetSharedCommand(ULONG commandNumber) const;
    virtual void RemoveCommand(ULONG commandNumber);

private:
    void Add(std::shared_ptr<const CCommand> command, ULONG commandNumber, bool shared);

    std::map<ULONG, std::shared_ptr<const CCommand>> m_commands;
    // The numbers of the commands made for this store (AddCommand); a
    // store of shared commands keeps none.
    std::set<ULONG> m_ownNumbers;
    ICommonServices* m_pCommonServices;
};
