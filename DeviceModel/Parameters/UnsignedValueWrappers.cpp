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
    return ReadBits(m_size);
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
        CValuesGuard lock(m_pMemory->ValuesLock());
        const bool beyondEnd = static_cast<ULONGLONG>(m_offset) + m_size > Current().GetLength();
        if (!beyondEnd && Read() == value)
            return;
        WriteBits(value, m_size);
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
