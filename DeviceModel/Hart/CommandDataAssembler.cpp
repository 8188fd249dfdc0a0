#include "DeviceModel/Hart/CommandDataAssembler.h"

#include "Common/Conversions.h"
#include "Dtm/DeviceModel/IPrimitiveParameter.h"
#include "Dtm/DeviceModel/IValueWrapper.h"
#include "DeviceModel/Parameters/TextException.h"
#include "Dtm/DeviceModel/ICommunication.h"
#include "Dtm/DeviceModel/ICommunicationOptimizer.h"
#include "Dtm/DeviceModel/IDeviceValueSink.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/BinaryBuffer.h"
#include "Framework/DeviceModelLogger.h"
#include "Framework/Threading/AutoLock.h"
#include "Contracts/ControlNotifications.h"
#include "Contracts/ParameterTypes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace
{
// A masked group under construction or being read.
struct Group
{
    BYTE bytes[4] = {0, 0, 0, 0};
    ULONG length = 0;
};

ULONG LittleEndian(const BYTE* bytes, ULONG size)
{
    ULONG value = 0;
    for (ULONG i = 0; i < size && i < 4; ++i)
        value |= static_cast<ULONG>(bytes[i]) << (8 * i);
    return value;
}

IPrimitiveParameter& RequirePrimitive(IParameter* parameter)
{
    IPrimitiveParameter* primitive = parameter != nullptr ? parameter->AsPrimitive() : nullptr;
    if (primitive == nullptr || parameter->GetKind() != EPrimitive)
        throw CTextException(std::string("Parameter is not of type primitive"));
    return *primitive;
}
} // namespace

bool CCommandDataBase::IsReversedType(ULONG typeCode) const
{
    switch (typeCode)
    {
    case EUInt16:
    case EUInt24:
    case EUInt32:
    case EInt16:
    case EInt24:
    case EInt32:
    case EFloat:
    case EDouble:
    case EIndex16:
    case EIndex24:
    case EIndex32:
        return true;
    case EEnum16:
    case EEnum24:
    case EEnum32:
    case EBitEnum16:
    case EBitEnum24:
    case EBitEnum32:
        return m_byteOrder;
    default:
        return false;
    }
}

ULONG CCommandDataBase::MaskWidth(ULONG mask)
{
    if (mask & 0xFF000000u)
        return 4;
    if (mask & 0x00FF0000u)
        return 3;
    if (mask & 0x0000FF00u)
        return 2;
    return 1;
}

ULONG CCommandDataBase::MaskShift(ULONG mask)
{
    ULONG shift = 0;
    while (shift < 32 && ((mask >> shift) & 1u) == 0)
        ++shift;
    return shift;
}

IVirtualMemory& CCommandDataBase::CurrentMemory() const
{
    IVirtualMemory* memory = m_pParameters != nullptr ? m_pParameters->GetCurrentMemory() : nullptr;
    if (memory == nullptr)
        throw std::runtime_error("No current parameter memory");
    return *memory;
}

ULONG CCommandDataBase::GetIndexValue(IVirtualMemory& memory, const ItemIndexEntry& entry)
{
    if (entry.isParameter == 0 || entry.value == 0xFFFFFFFFu)
        return entry.value;
    IParameter* index = memory.GetParameter(entry.value);
    if (index == nullptr)
        throw std::runtime_error("Parameter is unknown");
    return static_cast<ULONG>(std::trunc(index->GetValueWrapper()->GetDouble(kWholeValue)));
}

IParameter* CCommandDataBase::ResolveIndexedParameter(ULONG parameterId, IVirtualMemory& memory,
                                                      const std::vector<ItemIndexEntry>& entries)
{
    IParameter* current = memory.GetParameter(parameterId);
    if (current == nullptr)
        throw std::runtime_error("Parameter is unknown");
    for (const ItemIndexEntry& entry : entries)
    {
        if (current->GetKind() == EPrimitive)
            break;
        const ULONG index = GetIndexValue(memory, entry);
        // An index array's element under the index value, a collection's
        // member under the member id.
        if (current->GetKind() != EHartIndexArray && current->GetKind() != EReferenceStruct)
            break;
        IParameter* next = current->GetElement(index);
        if (next == nullptr)
            throw std::runtime_error("Indexed parameter is unknown");
        current = next;
    }
    return current;
}

void CCommandDataAssembler::Assemble(const TransactionItems& items, CBinaryBuffer& buffer, const WrittenValue* written)
{
    IVirtualMemory& memory = CurrentMemory();
    // One hold for every value of the request: the command carries the
    // values as they were together at one moment.
    CValuesGuard lock(m_pParameters->ValuesLock());
    Group pending;
    ULONG previousWidth = 0;
    auto close = [&]() {
        if (pending.length > 0)
            buffer.AppendBytes(pending.bytes, pending.length);
        pending = Group{};
        previousWidth = 0;
    };

    for (const auto& item : items)
    {
        if (item->m_kind == CTransactionItem::ConstantByte)
        {
            close();
            buffer.AppendBytes(&item->m_constant, 1);
            continue;
        }

        std::vector<BYTE> value;
        ULONG typeCode = 0;
        {
            IParameter* parameter = item->m_kind == CTransactionItem::IndexedParameter
                                        ? ResolveIndexedParameter(item->m_parameterId, memory,
                                                                  item->m_indexEntries ? *item->m_indexEntries
                                                                                       : std::vector<ItemIndexEntry>{})
                                        : memory.GetParameter(item->m_parameterId);
            if (parameter == nullptr)
                throw std::runtime_error("Parameter is unknown");
            typeCode = RequirePrimitive(parameter).GetType();
            const ULONG size = parameter->GetSize();
            const BYTE* data = parameter->GetData();
            // The write's own value, never what the user set since; for the
            // other values the command carries, the device's as last known
            // where the user set one and did not write it.
            if (written != nullptr && item->m_kind == CTransactionItem::ParameterValue)
            {
                if (item->m_parameterId == written->parameterId && written->bytes.size() == size)
                    data = written->bytes.data();
                else if (const auto known = written->others.find(item->m_parameterId);
                         known != written->others.end() && known->second.size() == size)
                    data = known->second.data();
            }
            value.assign(data, data + size);
        }

        if (item->m_mask == 0)
        {
            close();
            if (IsReversedType(typeCode))
                std::reverse(value.begin(), value.end());
            if (!value.empty())
                buffer.AppendBytes(value.data(), static_cast<ULONG>(value.size()));
            continue;
        }

        const ULONG width = MaskWidth(item->m_mask);
        const ULONG shift = MaskShift(item->m_mask);
        if (width > previousWidth)
        {
            close();
            pending.length = width;
        }
        const ULONG v = LittleEndian(value.data(), static_cast<ULONG>(value.size()));
        const ULONG shifted = (v & (item->m_mask >> shift)) << shift;
        for (ULONG i = 0; i < pending.length; ++i)
            pending.bytes[i] = static_cast<BYTE>(pending.bytes[i] + ((shifted >> (8 * (pending.length - 1 - i))) & 0xFFu));
        previousWidth = width;
    }
    close();
}

void CCommandDataDisassembler::ForgetPending(ULONG parameterId)
{
    ICommunicationOptimizer* optimizer = m_pService != nullptr ? m_pService->GetCommunicationOptimizer() : nullptr;
    if (optimizer != nullptr)
        optimizer->Remove(parameterId);
}

void CCommandDataDisassembler::WriteFromDevice(IVirtualMemory& memory, IPrimitiveParameter& primitive,
                                               const BYTE* data)
{
    IParameter& parameter = primitive.AsParameter();
    ICommunicationOptimizer* optimizer = m_pService != nullptr ? m_pService->GetCommunicationOptimizer() : nullptr;
    // Under the memory's lock, which the user's edits take as well: an online
    // value held before the user stored it is never overwritten afterwards
    // (an upload's reply still goes into the data set).
    CValuesGuard lock(memory.ValuesLock());
    primitive.SetAvailable(true);
    // Whatever a memory makes of it, the device holds this value now.
    if (IDeviceValueSink* sink = optimizer != nullptr ? optimizer->GetDeviceValueSink() : nullptr)
        sink->DeviceHolds(parameter.GetId(), data, parameter.GetSize());
    if (optimizer != nullptr && memory.IsOnline() && optimizer->IsValueHeld(parameter.GetId()))
    {
        // The user's value stays; the controls still hear that the value
        // came, so that a view waiting for its read shows the value held and
        // takes input again.
        memory.NotifyClients(NotifyParameterChanged,
                             CConversions::to_string(static_cast<unsigned int>(parameter.GetId())));
        return;
    }
    memory.SetValue(parameter.GetId(), data);
}

void CCommandDataDisassembler::MarkNotReceived(IVirtualMemory& memory, IPrimitiveParameter& parameter)
{
    {
        CValuesGuard lock(memory.ValuesLock());
        parameter.SetAvailable(false);
    }
    memory.NotifyClients(NotifyParameterChanged,
                         CConversions::to_string(static_cast<unsigned int>(parameter.AsParameter().GetId())));
}

bool CCommandDataDisassembler::Extract(const TransactionItems& items, const _bstr_t& replyData)
{
    IVirtualMemory& memory = CurrentMemory();
    UINT received = 0;
    std::unique_ptr<BYTE[]> bytes(CConversions::to_byte_array(replyData, received, false));

    ULONG position = 0;
    ULONG groupLength = 0;
    ULONG previousWidth = 0;
    bool shortReply = false;
    auto close = [&]() {
        position += groupLength;
        groupLength = 0;
        previousWidth = 0;
    };
    auto has = [&](ULONG at, ULONG count) { return static_cast<ULONGLONG>(at) + count <= received; };

    // The reply has come: none of its parameters is on its way any more. The
    // marks go before the first value reaches the controls, so that a read a
    // control asks for on seeing a value is queued, not dropped as pending
    // behind the reply that brought that value.
    for (const auto& item : items)
        if (item->m_kind != CTransactionItem::ConstantByte)
            ForgetPending(item->m_parameterId);

    for (const auto& item : items)
    {
        if (item->m_kind == CTransactionItem::ConstantByte)
        {
            close();
            // A constant beyond the received bytes means the reply lacks part
            // of its frame: the command fails (what came before stays written).
            if (!has(position, 1))
                throw std::runtime_error("Invalid index at CBinaryBuffer::Read");
            position += 1;
            continue;
        }

        // The index values that lead to the parameter may be edited on the
        // frame's thread meanwhile: they are read under the lock.
        IPrimitiveParameter* resolved = nullptr;
        ULONG size = 0;
        {
            CValuesGuard lock(memory.ValuesLock());
            resolved = &RequirePrimitive(
                item->m_kind == CTransactionItem::IndexedParameter
                    ? ResolveIndexedParameter(item->m_parameterId, memory,
                                              item->m_indexEntries ? *item->m_indexEntries
                                                                   : std::vector<ItemIndexEntry>{})
                    : &memory.GetPrimitiveParameter(item->m_parameterId)->AsParameter());
            size = resolved->AsParameter().GetSize();
        }
        IPrimitiveParameter& parameter = *resolved;

        if (item->m_mask == 0)
        {
            close();
            if (has(position, size))
            {
                std::vector<BYTE> value(bytes.get() + position, bytes.get() + position + size);
                if (IsReversedType(parameter.GetType()))
                    std::reverse(value.begin(), value.end());
                WriteFromDevice(memory, parameter, value.data());
            }
            else
            {
                shortReply = true;
                MarkNotReceived(memory, parameter);
            }
            position += size;
        }
        else
        {
            const ULONG width = MaskWidth(item->m_mask);
            const ULONG shift = MaskShift(item->m_mask);
            if (width > previousWidth)
            {
                position += groupLength;
                groupLength = width;
            }
            if (has(position, groupLength))
            {
                ULONG v = 0;
                for (ULONG i = 0; i < groupLength; ++i)
                    v = (v << 8) | bytes[position + i];
                const ULONG value = (v & item->m_mask) >> shift;
                BYTE little[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                                  static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
                std::vector<BYTE> data(std::max<ULONG>(size, 1), 0);
                std::copy(little, little + std::min<ULONG>(size, 4), data.begin());
                WriteFromDevice(memory, parameter, data.data());
            }
            else
            {
                shortReply = true;
                MarkNotReceived(memory, parameter);
            }
            previousWidth = width;
        }
    }

    if (shortReply && m_pLogger != nullptr)
        m_pLogger->Log(1, _bstr_t(u"Reply too short"),
                       _bstr_t((std::to_string(received) + " data bytes received; the items beyond them were not "
                                                           "written").c_str()));
    return !shortReply;
}
