#include "DtmSpecific/CommandInitializer.h"

#include "DeviceModel/Hart/Command.h"
#include "DeviceModel/Hart/CommandAssembler.h"
#include "DeviceModel/Hart/CommandSelection.h"
#include "DeviceModel/Hart/HARTResponseCode.h"
#include "DtmSpecific/CommandTable.h"
#include "DtmSpecific/InitializerFailure.h"
#include "DtmSpecific/TableText.h"
#include "Framework/CatchChain.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace
{

using namespace kr70::transmitter;

void AddItems(CHARTCommand& command, const Transaction& transaction)
{
    for (const CommandItem& item : transaction.request)
    {
        if (item.kind == ItemKind::Constant)
            command.AddRequestConstant(item.constant, transaction.number);
        else
            command.AddRequestItem(item.parameterId, transaction.number, item.mask, kItemInfo);
    }
    for (const CommandItem& item : transaction.reply)
    {
        if (item.kind == ItemKind::Constant)
            command.AddReplyConstant(item.constant, transaction.number);
        else
            command.AddReplyItem(item.parameterId, transaction.number, item.mask, kItemInfo);
    }
}

} // namespace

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

    for (const HartCommand& row : HartCommands())
    {
        auto command = std::make_unique<CHARTCommand>(row.number);
        for (const Transaction& transaction : row.transactions)
        {
            if (transaction.number != 0)
            {
                const ULONG created = command->AddTransaction(0);
                if (created != transaction.number)
                    throw std::logic_error("Command " + std::to_string(row.number) + ": transaction " +
                                           std::to_string(transaction.number) + " out of order");
            }
            AddItems(*command, transaction);
        }

        const ULONG number = command->GetCommandNumber();
        for (const SelectorEntry& entry : row.selector)
            m_pCommandSelector->AddCommandIdentifier(entry.parameterId, number, entry.transaction,
                                                     entry.direction == Direction::Write);

        // The store keeps the first command under a number; a second one is
        // not registered (and is destroyed here).
        if (m_pCommandStore->GetCommand(number) != nullptr)
            continue;
        CHARTCommand* registered = command.release();
        m_pCommandAssembler->AddCommand(registered, number);

        for (const ResponseCode& code : row.responseCodes)
            registered->AddResponseCode(
                new CHARTResponseCode(code.code, code.type, TableText(code.descriptionKey), _bstr_t(u"")));
    }
}
