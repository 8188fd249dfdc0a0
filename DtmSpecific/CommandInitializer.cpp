#include "DtmSpecific/CommandInitializer.h"

#include "DeviceModel/Hart/Command.h"
#include "DeviceModel/Hart/CommandAssembler.h"
#include "DeviceModel/Hart/CommandSelection.h"
#include "DeviceModel/Hart/CommandStore.h"
#include "DtmSpecific/CommandTable.h"
#include "DtmSpecific/InitializerFailure.h"
#include "DtmSpecific/SharedDescription.h"
#include "Framework/CatchChain.h"

#include <memory>
#include <stdexcept>
#include <vector>

CCommandInitializer::CCommandInitializer(CCommandAssembler* commandAssembler, CCommandSelector* commandSelector)
    : CCommandInitializerBase(commandAssembler != nullptr ? &commandAssembler->GetStore() : nullptr,
                              commandSelector),
      m_pCommandAssembler(commandAssembler)
{
}

void CCommandInitializer::Initialize()
{
    CBaseException failure;
    try
    {
        Build();
    }
    KR70_CATCH_CAPTURE(failure, u"CCommandInitializer::Initialize")
    LogInitializerFailure(failure);
}

namespace
{
// The table a store holds once the walk has added every command of the
// table to it (first command of a number kept), made once per process over a
// store of its own and shared by every empty store.
const std::shared_ptr<const CCommandStore::Table>& SharedStoreTable()
{
    static const std::shared_ptr<const CCommandStore::Table> table = [] {
        const std::vector<std::shared_ptr<const CHARTCommand>>& commands = CSharedDescription::Commands();
        CCommandStore store(nullptr);
        for (const std::shared_ptr<const CHARTCommand>& command : commands)
            store.AddSharedCommand(command, command->GetCommandNumber());
        return store.ShareTable();
    }();
    return table;
}
} // namespace

void CCommandInitializer::Build()
{
    if (m_pCommandAssembler == nullptr || m_pCommandSelector == nullptr)
        throw std::invalid_argument("The command table has no command assembler or selector");

    using namespace kr70::transmitter;
    const std::vector<HartCommand>& rows = HartCommands();
    const std::vector<std::shared_ptr<const CHARTCommand>>& commands = CSharedDescription::Commands();
    // An empty selector answers from the table's shared lists, which hold
    // what adding each command's entries in turn would give it.
    const bool shareSelector = m_pCommandSelector->IsEmpty();
    if (shareSelector)
        m_pCommandSelector->ShareLists(CSharedDescription::SelectorLists());
    // An empty store reads the table the process's walk gave its own store.
    const bool shareStore = m_pCommandStore->IsEmpty();
    if (shareStore)
        m_pCommandStore->ShareCommands(SharedStoreTable());
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const HartCommand& row = rows[i];
        const ULONG number = commands[i]->GetCommandNumber();
        if (!shareSelector)
            for (const SelectorEntry& entry : row.selector)
                m_pCommandSelector->AddCommandIdentifier(entry.parameterId, number, entry.transaction,
                                                         entry.direction == Direction::Write);

        // The store keeps the first command under a number.
        if (shareStore || m_pCommandStore->GetCommand(number) != nullptr)
            continue;
        m_pCommandStore->AddSharedCommand(commands[i], number);
    }
}
