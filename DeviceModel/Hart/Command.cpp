/*
 * Builds and looks up a command's numbered transactions and its response codes. A transaction must
 * exist before items are appended to it, since each append goes through Existing, which throws
 * otherwise. Items keep the order of the append calls, and the assembler and disassembler walk
 * them in that order to place the bytes. Lookups return null for an unknown number or code; the
 * maps keep ownership.
 */
#include "DeviceModel/Hart/Command.h"

#include "Common/Conversions.h"
#include "DeviceModel/Hart/HARTResponseCode.h"

#include <stdexcept>

CHARTTransaction::~CHARTTransaction() = default;

const CHARTResponseCode* CHARTTransaction::GetResponseCode(LONG code) const
{
    auto found = m_responseCodes.find(code);
    return found != m_responseCodes.end() ? found->second.get() : nullptr;
}

void CHARTTransaction::AddResponseCode(CHARTResponseCode* responseCode)
{
    std::unique_ptr<CHARTResponseCode> owned(responseCode);
    // A null record is ignored. The key is read before the map entry takes the record over, since
    // std::move alone moves nothing.
    if (owned)
        m_responseCodes[owned->m_code] = std::move(owned);
}

const CTransaction* CCommand::GetTransaction(ULONG number) const
{
    auto found = m_transactions.find(number);
    return found != m_transactions.end() ? found->second.get() : nullptr;
}

CTransaction& CCommand::Existing(ULONG number)
{
    auto found = m_transactions.find(number);
    if (found == m_transactions.end())
        throw std::invalid_argument("The command has no such transaction");
    return *found->second;
}

void CCommand::AddRequestItem(ULONG parameterId, ULONG transaction, ULONG mask, LONG info)
{
    // The order of masked items matters: masks 0xF0 and then 0x0F are both one byte wide, so the
    // second value joins the byte the first one opened. A mask of 0 sends the whole value in bytes
    // of its own.
    Existing(transaction).GetRequestItems().push_back(std::make_unique<CTransactionItem>(parameterId, mask, info));
}

void CCommand::AddReplyItem(ULONG parameterId, ULONG transaction, ULONG mask, LONG info)
{
    Existing(transaction).GetReplyItems().push_back(std::make_unique<CTransactionItem>(parameterId, mask, info));
}

void CCommand::AddRequestConstant(BYTE constant, ULONG transaction)
{
    Existing(transaction).GetRequestItems().push_back(std::make_unique<CTransactionItem>(constant));
}

void CCommand::AddReplyConstant(BYTE constant, ULONG transaction)
{
    Existing(transaction).GetReplyItems().push_back(std::make_unique<CTransactionItem>(constant));
}

void CCommand::AddIndexedRequestItem(ULONG parameterId, ULONG transaction, ULONG mask,
                                     std::vector<ItemIndexEntry> entries)
{
    Existing(transaction).GetRequestItems().push_back(
        std::make_unique<CTransactionItem>(parameterId, mask, std::move(entries)));
}

void CCommand::AddIndexedReplyItem(ULONG parameterId, ULONG transaction, ULONG mask,
                                   std::vector<ItemIndexEntry> entries)
{
    Existing(transaction).GetReplyItems().push_back(
        std::make_unique<CTransactionItem>(parameterId, mask, std::move(entries)));
}

CHARTCommand::CHARTCommand(ULONG commandNumber)
    : CCommand(CConversions::to_string(static_cast<unsigned int>(commandNumber))), m_commandNumber(commandNumber)
{
    m_transactions[0] = std::make_unique<CHARTTransaction>(0);
    // Starts past transaction 0, so that the first AddTransaction(0) returns 1 instead of
    // replacing it.
    m_nextTransaction = 1;
}

CHARTCommand::~CHARTCommand() = default;

ULONG CHARTCommand::AddTransaction(ULONG number)
{
    if (number == 0)
        number = m_nextTransaction++;
    // Replacing a transaction drops the items it held. A number given by the caller leaves the
    // automatic counter as it is.
    m_transactions[number] = std::make_unique<CHARTTransaction>(number);
    return number;
}

void CHARTCommand::AddResponseCode(CHARTResponseCode* responseCode)
{
    std::unique_ptr<CHARTResponseCode> owned(responseCode);
    if (owned)
        m_responseCodes[owned->m_code] = std::move(owned);
}

const CHARTResponseCode* CHARTCommand::GetResponseCode(LONG code) const
{
    auto found = m_responseCodes.find(code);
    return found != m_responseCodes.end() ? found->second.get() : nullptr;
}
