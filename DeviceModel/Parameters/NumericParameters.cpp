/*
 * Stores signed and floating-point values in the memory's buffer and narrows checked raw doubles
 * to each numeric type. A parameter's StoreRaw converts the double and calls a typed setter of its
 * value wrapper. For the signed and floating kinds this ends in Store, which compares with the
 * buffer, writes a changed value and then notifies. Comparing and writing happen under the values'
 * lock, the notification after its release. Float and double parameters also refuse special values
 * before the common range check.
 */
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
// The sum is made in 64 bits: with 32, offset 0xFFFFFFFE plus size 4 would wrap to 2 and seem to
// fit.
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
    // The bits of the value's width, sign-extended.
    const ULONG bits = ReadBits(m_size);
    // Moves the value's sign bit to bit 31, so the signed shift back fills the upper bits with it.
    // Two bytes 0xFFFE give a shift of 16, then 0xFFFE0000, then -2. Four bytes need no shift.
    const unsigned unused = m_size >= 1 && m_size <= 3 ? 32 - 8 * m_size : 0;
    return static_cast<LONG>(bits << unused) >> unused;
}

_bstr_t CSignedValueWrapper::GetString(USHORT)
{
    return CConversions::to_string(static_cast<int>(Read()));
}

void CSignedValueWrapper::Store(LONG value)
{
    {
        // The values' lock: a method's run stores while the views read.
        CValuesGuard lock(m_pMemory->ValuesLock());
        CBinaryBuffer& buffer = Current();
        // The old value is compared only when it lies wholly inside the buffer; otherwise the
        // value is written regardless. An equal value returns without a write or a notification.
        if (!BeyondEnd(buffer, m_offset, m_size) && Read() == value)
            return;
        // Three bytes refuse a positive value above 0x7FFFFF; any negative one
        // keeps its low 24 bits.
        if (m_size == 3)
            buffer.WriteInt24(value, m_offset);
        else
            WriteBits(static_cast<ULONG>(value), m_size);
    }
    Notify();
}

void CInt24Parameter_Wrapper::SetInt32(LONG value, USHORT)
{
    // Checked before Store, which would keep only the low 24 bits of a negative value: -8388609
    // would read back as 8388607.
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
        CValuesGuard lock(m_pMemory->ValuesLock());
        CBinaryBuffer& buffer = Current();
        if (m_size == 4)
        {
            // Rounded before comparing, because the buffer holds only single precision: the double
            // 0.1 would never equal its stored float. Zeros compare equal whatever their sign, so
            // -0.0 does not replace 0.0.
            const float single = static_cast<float>(value);
            if (!BeyondEnd(buffer, m_offset, m_size) && buffer.ReadFloat(m_offset) == single)
                return;
            ULONG bits = 0;
            static_assert(sizeof bits == sizeof single);
            // Copies the bit pattern instead of converting the number: 1.0 becomes 0x3F800000, not
            // 1.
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
    // The fraction is dropped, not rounded: 254.9 stores 254.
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
    // 8388607.9 truncates to 8388607 and is stored; NaN becomes -2147483648, which the wrapper
    // refuses with std::range_error.
    GetValueWrapper()->SetInt32(TruncateToInt32(raw), kWholeValue);
}

void CInt32Parameter::StoreRaw(double raw)
{
    GetValueWrapper()->SetInt32(TruncateToInt32(raw), kWholeValue);
}

double CFloatParameter::TypeMinimum() const
{
    // FLT_MIN is the smallest positive normal value, so the lowest float is the negated maximum.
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
    // Negative infinity is not caught here but goes on to the base class's check.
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
    // Only NaN is refused here; both infinities go on to the base class's check.
    if (std::isnan(GetValueWrapper()->GetDouble(kWholeValue)))
    {
        message = GetOutOfRangeText();
        return false;
    }
    return CNumericParameter::ValidateValue(message);
}
