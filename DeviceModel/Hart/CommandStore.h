// The device's commands by command number (owned). Storing a command enters
// its name in the name lookup of the common services under the id
// command number + 30000 (the number itself from 29999 on), so command 48 is
// known as id 30048 with the name "48".
//
// A store holds its commands through const shared pointers: those made for
// it (AddCommand) and those shared by every store of the process
// (AddSharedCommand), which nobody changes.
//
// The table of a store of shared commands alone is the same for every store
// filled from the same description: a store hands it out (ShareTable) and an
// empty store reads it as it is (ShareCommands) instead of a table of its
// own. A shared table is never changed: the first addition or removal gives
// the store a copy of its own, never seen by another store.
//
// Lives on: filled during initialization, read-only afterwards; no lock. A
// shared table is read from any thread.
#pragma once

#include "DeviceModel/Hart/Command.h"

#include <memory>
#include <set>
#include <utility>
#include <vector>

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

    // The commands of a store by number, and the numbers in the order they
    // were added.
    struct Table
    {
        std::vector<std::pair<ULONG, std::shared_ptr<const CCommand>>> byNumber;
        std::vector<ULONG> added;
    };
    // This store's table, never changed from now on (the store copies it
    // before a change); null when the store holds a command made for it.
    std::shared_ptr<const Table> ShareTable();
    // Adds the table's commands as AddSharedCommand would add them in their
    // order (the names entered alike); an empty store reads the table itself.
    void ShareCommands(const std::shared_ptr<const Table>& table);
    bool IsEmpty() const { return m_pTable == nullptr || m_pTable->byNumber.empty(); }

private:
    void Add(std::shared_ptr<const CCommand> command, ULONG commandNumber, bool shared);
    // Enters the command's name in the name lookup, as storing it does.
    void EnterName(const CCommand& command, ULONG commandNumber);
    // The entry of the number, or null.
    static const std::shared_ptr<const CCommand>* FindIn(const Table& table, ULONG commandNumber);
    const std::shared_ptr<const CCommand>* Find(ULONG commandNumber) const;
    // The store's own table: a copy of a shared one on the first call.
    Table& Own();

    // What the store reads (null: no command); m_pOwn is the same object
    // while it is the store's own, null while it is shared.
    std::shared_ptr<const Table> m_pTable;
    Table* m_pOwn = nullptr;
    // The numbers of the commands made for this store (AddCommand); a
    // store of shared commands keeps none.
    std::set<ULONG> m_ownNumbers;
    ICommonServices* m_pCommonServices;
};
