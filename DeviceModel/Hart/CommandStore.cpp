#include "DeviceModel/Hart/CommandStore.h"

#include "DeviceModel/Parameters/ICommonServices.h"
#include "DeviceModel/Parameters/INameLookup.h"

void CCommandStore::AddCommand(CCommand* command, ULONG commandNumber)
{
    std::unique_ptr<CCommand> owned(command);
    if (!owned || m_commands.count(commandNumber) != 0)
        return;
    const _bstr_t name = owned->GetName();
    m_commands[commandNumber] = std::move(owned);
    INameLookup* lookup = m_pCommonServices != nullptr ? m_pCommonServices->GetNameLookup() : nullptr;
    if (lookup != nullptr && !lookup->HasName(name))
        lookup->AddName(commandNumber >= 29999 ? commandNumber : commandNumber + 30000, name);
}

CCommand* CCommandStore::GetCommand(ULONG commandNumber)
{
    auto found = m_commands.find(commandNumber);
    return found != m_commands.end() ? found->second.get() : nullptr;
}

void CCommandStore::RemoveCommand(ULONG commandNumber)
{
    m_commands.erase(commandNumber);
}
