/*
 * Turns a command's transaction into request text and a reply's text into parameter values. The
 * transaction is found in the store by command and transaction number, then its item list goes to
 * the assembler or the extractor, which work on the registry's current memory. A transaction that
 * is unknown or has no items is no error: the request is empty, extraction succeeds and
 * invalidation does nothing.
 */
#include "DeviceModel/Hart/CommandAssembler.h"

#include "Common/Conversions.h"
#include "DeviceModel/Parameters/ICommonServices.h"
#include "Dtm/DeviceModel/IPrimitiveParameter.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/BinaryBuffer.h"
#include "Framework/Threading/AutoLock.h"

namespace
{
// HART enumerations and bit enumerations wider than a byte travel most
// significant byte first, as the numbers do.
constexpr bool kReverseEnumerations = true;
} // namespace

// Without common services the extractor gets no logger, and a short reply shows only in the return
// value of ExtractReply.
CCommandAssembler::CCommandAssembler(ICommunication* service, ICommonServices* commonServices, IParameters* parameters)
    : m_pParameters(parameters), m_store(commonServices), m_assembler(parameters, kReverseEnumerations),
      m_extractor(parameters, kReverseEnumerations, service,
                  commonServices != nullptr ? commonServices->GetLogger() : nullptr)
{
}

const CHARTCommand* CCommandAssembler::GetHARTCommand(ULONG commandNumber)
{
    return dynamic_cast<const CHARTCommand*>(m_store.GetCommand(commandNumber));
}

const CTransaction* CCommandAssembler::FindTransaction(const CCommandIdentifier& identifier)
{
    const CCommand* command = m_store.GetCommand(identifier.m_commandNumber);
    return command != nullptr ? command->GetTransaction(identifier.m_transactionNumber) : nullptr;
}

_bstr_t CCommandAssembler::AssembleRequest(ULONG transactionNumber, ULONG commandNumber, const WrittenValue* written)
{
    // The identifier takes the command number first, the reverse of this method's own parameters.
    const CTransaction* transaction = FindTransaction(CCommandIdentifier(commandNumber, transactionNumber));
    if (transaction == nullptr || transaction->GetRequestItems().empty())
        return _bstr_t(u"");
    CBinaryBuffer buffer;
    buffer.SetByteOrder(0);
    m_assembler.Assemble(transaction->GetRequestItems(), buffer, written);
    return CConversions::to_hex_string(buffer.GetData(), buffer.GetLength());
}

bool CCommandAssembler::ExtractReply(const CCommandIdentifier& identifier, const _bstr_t& replyData)
{
    const CTransaction* transaction = FindTransaction(identifier);
    // With no items to fill, the reply data is not looked at, so its length cannot fail the
    // command.
    if (transaction == nullptr || transaction->GetReplyItems().empty())
        return true;
    return m_extractor.Extract(transaction->GetReplyItems(), replyData);
}

void CCommandAssembler::InvalidateReply(const CCommandIdentifier& identifier)
{
    const CTransaction* transaction = FindTransaction(identifier);
    if (transaction == nullptr || transaction->GetReplyItems().empty())
        return;
    // Without a current memory there is nothing to mark and this returns quietly, whereas
    // assembling and extracting throw std::runtime_error.
    IVirtualMemory* memory = m_pParameters->GetCurrentMemory();
    if (memory == nullptr)
        return;
    for (const auto& item : transaction->GetReplyItems())
    {
        // Stays null for constants and for parameters that are not primitive, which are skipped
        // below.
        IPrimitiveParameter* primitive = nullptr;
        {
            // Index values are edited on the frame's thread under this lock.
            CValuesGuard lock(memory->ValuesLock());
            IParameter* parameter = nullptr;
            if (item->m_kind == CTransactionItem::ParameterValue)
                parameter = memory->GetParameter(item->m_parameterId);
            else if (item->m_kind == CTransactionItem::IndexedParameter)
                parameter = CCommandDataBase::ResolveIndexedParameter(
                    item->m_parameterId, *memory,
                    item->m_indexEntries ? *item->m_indexEntries : std::vector<ItemIndexEntry>{});
            primitive = parameter != nullptr ? parameter->AsPrimitive() : nullptr;
        }
        // The lock has ended by here: MarkNotReceived takes it again for the mark alone and
        // notifies the clients after releasing it.
        if (primitive != nullptr)
            CCommandDataDisassembler::MarkNotReceived(*memory, *primitive);
    }
}
