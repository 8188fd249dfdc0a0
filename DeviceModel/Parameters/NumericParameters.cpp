#include "DeviceModel/Parameters/NumericParameters.h"

#include "Common/Conversions.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/BinaryBuffer.h"
#include "Framework/Threading/AutoLock.h"

#include <cfloat>
#include <cstring>
#include <cmath>
#include <stdexcept>

namespace
{
bool BeyondEnd(const CBinaryBuffer& buffer, ULONG offset, ULONG size)
{
    return static_cast<ULONGLONG>(offset) + size > buffer.GetLength();
}
} // namespace

// ---- Signed --------------------------------------------------------------------------------------

CSignedValueWrapper::CSignedValueWrapper(ULONG typeCode, IVirtualMemory* memory, ULONG parameterId, ULONG size)
    : CValueWrapper(typeCode, memory, parameterId), m_size(size)
{
    Place(size);
}

LONG CSignedValueWrapper::Read() const
{
    const CBinaryBuffer& buffer = Current();
    switch (m_size)
    {
    case 1:
    {
        BYTE value = 0;
        if (buffer.Read(m_offset, &value, 1) != 1)
            throw std::runtime_error("Invalid index at CBinaryBuffer::Read");
        return static_cast<CHAR>(value);
    }
    case 2: return static_cast<SHORT>(buffer.ReadUInt16(m_offset));
    case 3: return buffer.ReadInt24(m_offset);
    default: return static_cast<LONG>(buffer.ReadUInt32(m_offset));
    }
}

_bstr_t CSignedValueWrapper::GetString(USHORT)
{
    return CConversions::to_string(static_cast<int>(Read()));
}

void CSignedValueWrapper::Store(LONG value)
{
    {
        // The values' lock: a method's run stores while the views read.
        Threading::CAutoLock lock(m_pMemory->GetLock());
        CBinaryBuffer& buffer = Current();
        if (!BeyondEnd(buffer, m_offset, m_size) && Read() == value)
            return;
        switch (m_size)
        {
        case 1:
        {
            const BYTE byte = static_cast<BYTE>(value);
            buffer.Write(1, &byte, m_offset);
            break;
        }
        case 2: buffer.WriteUInt16(static_cast<USHORT>(value), m_offset); break;
        case 3: buffer.WriteInt24(value, m_offset); break;
        default: buffer.WriteUInt32(static_cast<ULONG>(value), m_offset); break;
        }
    }
    Notify();
}

void CInt24Parameter_Wrapper::SetInt32(LONG value, USHORT)
{
    if (value > 8388607 || value < -8388608)
        throw std::range_error("Int32 used for Int24Parameters is bigger than INT24_MAX");
    Store(value);
}

// ---- Floating ------------------------------------------------------------------------------------

CFloatingValueWrapper::CFloatingValueWrapper(ULONG typeCode, IVirtualMemory* memory, ULONG parameterId, ULONG size)
    : CValueWrapper(typeCode, memory, parameterId), m_size(size)
{
    Place(size);
}

double CFloatingValueWrapper::Read() const
{
    const CBinaryBuffer& buffer = Current();
    return m_size == 4 ? static_cast<double>(buffer.ReadFloat(m_offset)) : buffer.ReadDouble(m_offset);
}

_bstr_t CFloatingValueWrapper::GetString(USHORT)
{
    return CConversions::to_string(Read());
}

void CFloatingValueWrapper::Store(double value)
{
    {
        // The values' lock: a method's run stores while the views read.
        Threading::CAutoLock lock(m_pMemory->GetLock());
        CBinaryBuffer& buffer = Current();
        if (m_size == 4)
        {
            const float single = static_cast<float>(value);
            if (!BeyondEnd(buffer, m_offset, m_size) && buffer.ReadFloat(m_offset) == single)
                return;
            ULONG bits = 0;
            static_assert(sizeof bits == sizeof single);
            std::memcpy(&bits, &single, sizeof bits);
            buffer.WriteUInt32(bits, m_offset);
        }
        else
        {
            if (!BeyondEnd(buffer, m_offset, m_size) && buffer.ReadDouble(m_offset) == value)
                return;
            buffer.WriteDouble(value, m_offset);
        }
    }
    Notify();
}

// ---- Parameters ----------------------------------------------------------------------------------

void CUInt8Parameter::StoreRaw(double raw)
{
    GetValueWrapper()->SetUInt8(static_cast<BYTE>(LowBitsOfInt64(raw)), kWholeValue);
}

void CUInt16Parameter::StoreRaw(double raw)
{
    GetValueWrapper()->SetUInt16(static_cast<USHORT>(LowBitsOfInt64(raw)), kWholeValue);
}

void CUInt24Parameter::StoreRaw(double raw)
{
    GetValueWrapper()->SetUInt32(LowBitsOfInt64(raw), kWholeValue);
}

void CUInt32Parameter::StoreRaw(double raw)
{
    GetValueWrapper()->SetUInt32(LowBitsOfInt64(raw), kWholeValue);
}

void CInt8Parameter::StoreRaw(double raw)
{
    GetValueWrapper()->SetInt8(static_cast<CHAR>(TruncateToInt32(raw)), kWholeValue);
}

void CInt16Parameter::StoreRaw(double raw)
{
    GetValueWrapper()->SetInt16(static_cast<SHORT>(TruncateToInt32(raw)), kWholeValue);
}

void CInt24Parameter::StoreRaw(double raw)
{
    GetValueWrapper()->SetInt32(TruncateToInt32(raw), kWholeValue);
}

void CInt32Parameter::StoreRaw(double raw)
{
    GetValueWrapper()->SetInt32(TruncateToInt32(raw), kWholeValue);
}

double CFloatParameter::TypeMinimum() const
{
    return -static_cast<double>(FLT_MAX);
}

double CFloatParameter::TypeMaximum() const
{
    return static_cast<double>(FLT_MAX);
}

void CFloatParameter::StoreRaw(double raw)
{
    GetValueWrapper()->SetFloat(static_cast<float>(raw), kWholeValue);
}

bool CFloatParameter::ValidateValue(_bstr_t& message)
{
    const double value = GetValueWrapper()->GetDouble(kWholeValue);
    if (std::isnan(value) || (std::isinf(value) && value > 0))
    {
        message = GetOutOfRangeText();
        return false;
    }
    return CNumericParameter::ValidateValue(message);
}

void CDoubleParameter::StoreRaw(double raw)
{
    GetValueWrapper()->SetDouble(raw, kWholeValue);
}

bool CDoubleParameter::ValidateValue(_bstr_t& message)
{
    if (std::isnan(GetValueWrapper()->GetDouble(kWholeValue)))
    {
        message = GetOutOfRangeText();
        return false;
    }
    return CNumericParameter::ValidateValue(message);
}
