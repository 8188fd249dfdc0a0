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
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const HartCommand& row = rows[i];
        const ULONG number = commands[i]->GetCommandNumber();
        if (!shareSelector)
            for (const SelectorEntry& entry : row.selector)
                m_pCommandSelector->AddCommandIdentifier(entry.parameterId, number, entry.transaction,
                                                         entry.direction == Direction::Write);

        // The store keeps the first command under a number.
        if (m_pCommandStore->GetCommand(number) != nullptr)
            continue;
        m_pCommandStore->AddSharedCommand(commands[i], number);
    }
}
