#include "DeviceModel/Parameters/UnsignedValueWrappers.h"

#include "Common/Conversions.h"
#include "DeviceModel/Parameters/TextException.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/BinaryBuffer.h"
#include "Framework/Threading/AutoLock.h"
#include "Framework/LanguageSupport.h"

#include <stdexcept>

CUnsignedValueWrapper::CUnsignedValueWrapper(ULONG typeCode, IVirtualMemory* memory, ULONG parameterId, ULONG size)
    : CValueWrapper(typeCode, memory, parameterId), m_size(size)
{
    Place(size);
}

ULONG CUnsignedValueWrapper::Read() const
{
    const CBinaryBuffer& buffer = Current();
    switch (m_size)
    {
    case 1:
    {
        BYTE value = 0;
        if (buffer.Read(m_offset, &value, 1) != 1)
            throw std::runtime_error("Invalid index at CBinaryBuffer::Read");
        return value;
    }
    case 2: return buffer.ReadUInt16(m_offset);
    case 3: return buffer.ReadUInt24(m_offset);
    default: return buffer.ReadUInt32(m_offset);
    }
}

_bstr_t CUnsignedValueWrapper::GetString(USHORT)
{
    if (m_size == 1)
        return CConversions::to_string(static_cast<unsigned char>(Read()));
    return CConversions::to_string(static_cast<unsigned int>(Read()));
}

void CUnsignedValueWrapper::Store(ULONG value)
{
    // A value placed after the working copy was made lies beyond its end
    // until the first write grows it.
    {
        // The values' lock: a method's run stores while the views read.
        Threading::CAutoLock lock(m_pMemory->GetLock());
        const bool beyondEnd = static_cast<ULONGLONG>(m_offset) + m_size > Current().GetLength();
        if (!beyondEnd && Read() == value)
            return;
        CBinaryBuffer& buffer = Current();
        switch (m_size)
        {
        case 1:
        {
            const BYTE byte = static_cast<BYTE>(value);
            buffer.Write(1, &byte, m_offset);
            break;
        }
        case 2: buffer.WriteUInt16(static_cast<USHORT>(value), m_offset); break;
        case 3: buffer.WriteUInt24(value, m_offset); break;
        default: buffer.WriteUInt32(value, m_offset); break;
        }
    }
    Notify();
}

void CUnsignedValueWrapper::StoreInt8(CHAR value)
{
    if (value < 0)
        return;
    Store(static_cast<ULONG>(value));
}

void CUnsignedValueWrapper::StoreChecked(ULONG value, ULONG limit)
{
    if (value > limit)
        throw std::range_error(NarrowText(GetText(_bstr_t(u"EDMERROR_ENGINEERING_VALUE_OUT_OF_RANGE"))));
    Store(value);
}
