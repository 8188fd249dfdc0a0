#include "DeviceModel/Hart/CommandStore.h"

#include "DeviceModel/Parameters/ICommonServices.h"
#include "DeviceModel/Parameters/INameLookup.h"

void CCommandStore::AddCommand(CCommand* command, ULONG commandNumber)
{
    AddSharedCommand(std::shared_ptr<const CCommand>(command), commandNumber);
}

void CCommandStore::AddSharedCommand(std::shared_ptr<const CCommand> command, ULONG commandNumber)
{
    if (!command || m_commands.count(commandNumber) != 0)
        return;
    const _bstr_t name = command->GetName();
    m_commands[commandNumber] = std::move(command);
    INameLookup* lookup = m_pCommonServices != nullptr ? m_pCommonServices->GetNameLookup() : nullptr;
    if (lookup != nullptr && !lookup->HasName(name))
        lookup->AddName(commandNumber >= 29999 ? commandNumber : commandNumber + 30000, name);
}

const CCommand* CCommandStore::GetCommand(ULONG commandNumber)
{
    auto found = m_commands.find(commandNumber);
    return found != m_commands.end() ? found->second.get() : nullptr;
}

void CCommandStore::RemoveCommand(ULONG commandNumber)
{
    m_commands.erase(commandNumber);
}
