#include "DeviceModel/Hart/CommandStore.h"

#include "DeviceModel/Parameters/ICommonServices.h"
#include "DeviceModel/Parameters/INameLookup.h"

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
    if (!command || m_commands.count(commandNumber) != 0)
        return;
    const _bstr_t name = command->GetName();
    m_commands[commandNumber] = std::move(command);
    if (!shared)
        m_ownNumbers.insert(commandNumber);
    INameLookup* lookup = m_pCommonServices != nullptr ? m_pCommonServices->GetNameLookup() : nullptr;
    if (lookup != nullptr && !lookup->HasName(name))
        lookup->AddName(commandNumber >= 29999 ? commandNumber : commandNumber + 30000, name);
}

const CCommand* CCommandStore::GetCommand(ULONG commandNumber)
{
    auto found = m_commands.find(commandNumber);
    return found != m_commands.end() ? found->second.get() : nullptr;
}

std::shared_ptr<const CCommand> CCommandStore::GetSharedCommand(ULONG commandNumber) const
{
    if (m_ownNumbers.count(commandNumber) != 0)
        return nullptr;
    auto found = m_commands.find(commandNumber);
    return found != m_commands.end() ? found->second : nullptr;
}

void CCommandStore::RemoveCommand(ULONG commandNumber)
{
    m_commands.erase(commandNumber);
    m_ownNumbers.erase(commandNumber);
}
