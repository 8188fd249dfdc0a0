#include "DeviceModel/Hart/CommunicationOptimizer.h"

#include "Contracts/UiKinds.h"
#include "DeviceModel/Hart/CommandAssembler.h"
#include "DeviceModel/Hart/CommandSelection.h"
#include "Dtm/DeviceModel/IPrimitiveParameter.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Contracts/FrameworkInterfaces.h"

namespace
{
// The reply items of the command's transaction, or null.
const TransactionItems* ReplyItemsOf(CCommandAssembler& assembler, const CCommandIdentifier& identifier)
{
    const CCommand* command = assembler.GetCommand(identifier.m_commandNumber);
    const CTransaction* transaction = command != nullptr ? command->GetTransaction(identifier.m_transactionNumber) : nullptr;
    return transaction != nullptr ? &transaction->GetReplyItems() : nullptr;
}

// The reply items of the parameter's first read command, or null.
const TransactionItems* ReplyItemsOf(CCommandSelector& selector, CCommandAssembler& assembler, ULONG parameterId)
{
    return ReplyItemsOf(assembler, selector.GetCommandIdentifierForParameter(parameterId, false));
}
} // namespace

void CCommunicationOptimizer::Remove(ULONG parameterId)
{
    Threading::CMutexLock lock(m_mutex);
    m_covered.erase(parameterId);
}

void CCommunicationOptimizer::Insert(ULONG parameterId)
{
    Threading::CMutexLock lock(m_mutex);
    m_covered.insert(parameterId);
}

bool CCommunicationOptimizer::Contains(ULONG parameterId)
{
    Threading::CMutexLock lock(m_mutex);
    return m_covered.count(parameterId) != 0;
}

void CCommunicationOptimizer::Clear()
{
    Threading::CMutexLock lock(m_mutex);
    m_covered.clear();
}

bool CCommunicationOptimizer::ReadCommandBringsNew(ULONG parameterId)
{
    try
    {
        if (!IsRead(parameterId))
            return false;
        // A parameter no command reads (the device status, which every reply
        // carries) brings nothing; asked for its command, the selector would
        // log an error for what is a normal request of a view.
        if (!m_pSelector->HasReadCommand(parameterId))
            return false;
        const TransactionItems* items = ReplyItemsOf(*m_pSelector, *m_pAssembler, parameterId);
        if (items == nullptr)
            return false;
        Threading::CMutexLock lock(m_mutex);
        bool answer = false;
        for (const auto& item : *items)
        {
            if (item->m_kind == CTransactionItem::IndexedParameter)
                answer = true;
            else if (item->m_kind == CTransactionItem::ParameterValue && m_covered.insert(item->m_parameterId).second)
                answer = true;
        }
        return answer;
    }
    catch (...)
    {
        return false;
    }
}

bool CCommunicationOptimizer::IsRead(ULONG parameterId)
{
    if (m_pParameters == nullptr)
        return true;
    // The handling comes with the description and is the same in every
    // memory; the online memory is asked because the current one changes
    // during transfers on the worker. Reads run only for the handlings that read.
    // What cannot be looked up is left to the read command, as before.
    try
    {
        const LONG handling =
            m_pParameters->GetMemoryById(kMemoryOnline)->GetPrimitiveParameter(parameterId)->GetHandling();
        return handling == ParameterHandling_Read || handling == ParameterHandling_ReadWrite;
    }
    catch (...)
    {
        return true;
    }
}

void CCommunicationOptimizer::RemoveReplyParametersOf(ULONG parameterId)
{
    try
    {
        RemoveValuesOf(ReplyItemsOf(*m_pSelector, *m_pAssembler, parameterId));
    }
    catch (...)
    {
    }
}

void CCommunicationOptimizer::RemoveValuesOf(const TransactionItems* items)
{
    if (items == nullptr)
        return;
    Threading::CMutexLock lock(m_mutex);
    for (const auto& item : *items)
        if (item->m_kind == CTransactionItem::ParameterValue)
            m_covered.erase(item->m_parameterId);
}

void CCommunicationOptimizer::CommandAtTheWire(const CCommandIdentifier& identifier)
{
    try
    {
        RemoveValuesOf(ReplyItemsOf(*m_pAssembler, identifier));
    }
    catch (...)
    {
    }
}

bool CCommunicationOptimizer::HoldValue(ULONG parameterId)
{
    Threading::CMutexLock lock(m_mutex);
    return m_held.insert(parameterId).second;
}

void CCommunicationOptimizer::ReleaseValue(ULONG parameterId)
{
    Threading::CMutexLock lock(m_mutex);
    m_held.erase(parameterId);
}

bool CCommunicationOptimizer::IsValueHeld(ULONG parameterId)
{
    Threading::CMutexLock lock(m_mutex);
    return m_held.count(parameterId) != 0;
}
