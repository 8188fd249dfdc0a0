/*
 * Keeps commands in a table with two records that must agree: pairs sorted by number for binary
 * search, and the numbers in order of addition for replay into another store. Additions and
 * removals look the number up first, then get a writable table from Own. Sharing drops the
 * writable pointer, so the giving and the receiving store each copy before their next change.
 */
#include "DeviceModel/Hart/CommandStore.h"

#include "DeviceModel/Parameters/ICommonServices.h"
#include "DeviceModel/Parameters/INameLookup.h"

#include <algorithm>

void CCommandStore::AddCommand(CCommand* command, ULONG commandNumber)
{
    Add(std::shared_ptr<const CCommand>(command), commandNumber, false);
}

void CCommandStore::AddSharedCommand(std::shared_ptr<const CCommand> command, ULONG commandNumber)
{
    Add(std::move(command), commandNumber, true);
}

void CCommandStore::Add(std::shared_ptr<const CCommand> command, ULONG commandNumber, bool shared)
{
    // Checked before Own, so that a null or duplicate command does not cause a copy of a shared
    // table.
    if (!command || Find(commandNumber) != nullptr)
        return;
    const CCommand& added = *command;
    Table& table = Own();
    const auto at = std::lower_bound(table.byNumber.begin(), table.byNumber.end(), commandNumber,
                                     [](const auto& entry, ULONG number) { return entry.first < number; });
    // Reserving first keeps the push_back below from failing, so a number cannot enter byNumber
    // and then be absent from `added`.
    table.added.reserve(table.added.size() + 1);
    table.byNumber.emplace(at, commandNumber, std::move(command));
    table.added.push_back(commandNumber);
    if (!shared)
        m_ownNumbers.insert(commandNumber);
    EnterName(added, commandNumber);
}

// The offset ends at 29999: number 29998 gets id 59998, while 29999 keeps its own. A name the
// lookup already has is skipped, whatever its id there.
void CCommandStore::EnterName(const CCommand& command, ULONG commandNumber)
{
    const _bstr_t name = command.GetName();
    INameLookup* lookup = m_pCommonServices != nullptr ? m_pCommonServices->GetNameLookup() : nullptr;
    if (lookup != nullptr && !lookup->HasName(name))
        lookup->AddName(commandNumber >= 29999 ? commandNumber : commandNumber + 30000, name);
}

const std::shared_ptr<const CCommand>* CCommandStore::FindIn(const Table& table, ULONG commandNumber)
{
    const auto& entries = table.byNumber;
    const auto at = std::lower_bound(entries.begin(), entries.end(), commandNumber,
                                     [](const auto& entry, ULONG number) { return entry.first < number; });
    // The search stops at the first entry not below the number, hence the equality test: with 0, 3
    // and 48 stored, 5 lands on 48 and yields null.
    return at != entries.end() && at->first == commandNumber ? &at->second : nullptr;
}

const std::shared_ptr<const CCommand>* CCommandStore::Find(ULONG commandNumber) const
{
    return m_pTable != nullptr ? FindIn(*m_pTable, commandNumber) : nullptr;
}

CCommandStore::Table& CCommandStore::Own()
{
    if (m_pOwn == nullptr)
    {
        // Copies the entries but not the commands, which both tables then hold together.
        auto own = m_pTable != nullptr ? std::make_shared<Table>(*m_pTable) : std::make_shared<Table>();
        m_pOwn = own.get();
        m_pTable = std::move(own);
    }
    return *m_pOwn;
}

std::shared_ptr<const CCommandStore::Table> CCommandStore::ShareTable()
{
    if (!m_ownNumbers.empty())
        return nullptr;
    if (m_pTable == nullptr)
        m_pTable = std::make_shared<const Table>();
    // Makes the next change copy the table instead of writing into the one just handed out.
    m_pOwn = nullptr;
    return m_pTable;
}

void CCommandStore::ShareCommands(const std::shared_ptr<const Table>& table)
{
    if (table == nullptr)
        return;
    if (!IsEmpty())
    {
        // A number this store already holds keeps its present command.
        for (ULONG number : table->added)
            if (const std::shared_ptr<const CCommand>* command = FindIn(*table, number))
                AddSharedCommand(*command, number);
        return;
    }
    m_pTable = table;
    m_pOwn = nullptr;
    for (std::size_t i = 0; i < table->added.size(); ++i)
    {
        const ULONG number = table->added[i];
        // With five commands and a failure at index 2, the clean-up removes indexes 4 and 3 and
        // keeps 0 to 2. The first removal gives the store its own copy, so `table`, which drives
        // the loop, does not shrink.
        try
        {
            if (const std::shared_ptr<const CCommand>* command = Find(number))
                EnterName(**command, number);
        }
        catch (...)
        {
            // As when the commands are added one by one: the store keeps the
            // command whose name could not be entered and those before it.
            for (std::size_t j = table->added.size(); j-- > i + 1;)
                RemoveCommand(table->added[j]);
            throw;
        }
    }
}

const CCommand* CCommandStore::GetCommand(ULONG commandNumber)
{
    const std::shared_ptr<const CCommand>* found = Find(commandNumber);
    return found != nullptr ? found->get() : nullptr;
}

std::shared_ptr<const CCommand> CCommandStore::GetSharedCommand(ULONG commandNumber) const
{
    if (m_ownNumbers.count(commandNumber) != 0)
        return nullptr;
    const std::shared_ptr<const CCommand>* found = Find(commandNumber);
    return found != nullptr ? *found : nullptr;
}

void CCommandStore::RemoveCommand(ULONG commandNumber)
{
    if (Find(commandNumber) == nullptr)
        return;
    // The check above guarantees that both searches below find their entry, as erasing at end() is
    // undefined. The command's name stays in the lookup.
    Table& table = Own();
    table.byNumber.erase(std::find_if(table.byNumber.begin(), table.byNumber.end(),
                                      [&](const auto& entry) { return entry.first == commandNumber; }));
    table.added.erase(std::find(table.added.begin(), table.added.end(), commandNumber));
    m_ownNumbers.erase(commandNumber);
}
