/*
 * Reads and writes a calendar date as three separate bytes, and converts between them and text.
 * Text goes through SetString, which hands each number to the setter that checks it; the setters
 * meet in StoreField, which skips a byte that already holds the value and otherwise writes and
 * notifies. Reads go byte by byte through Field, without range checks.
 */
#include "DeviceModel/Parameters/DateParameter.h"

#include "DeviceModel/Parameters/CheckedFormat.h"
#include "DeviceModel/Parameters/TextException.h"
#include "Framework/BinaryBuffer.h"
#include "Framework/LanguageSupport.h"
#include "Platform/WideText.h"

#include <stdexcept>
#include <string>

namespace
{
[[noreturn]] void RangeError(const char16_t* key)
{
    throw std::range_error(NarrowText(GetText(_bstr_t(key))));
}
} // namespace

CDateParameter::CDateValueWrapper::CDateValueWrapper(IVirtualMemory* memory, ULONG parameterId)
    : CValueWrapper(EDate, memory, parameterId)
{
    Place(3);
}

BYTE CDateParameter::CDateValueWrapper::Field(ULONG at) const
{
    BYTE value = 0;
    if (Current().Read(m_offset + at, &value, 1) != 1)
        throw std::runtime_error("Invalid index at CBinaryBuffer::Read");
    return value;
}

void CDateParameter::CDateValueWrapper::StoreField(ULONG at, BYTE value)
{
    CBinaryBuffer& buffer = Current();
    // The length test must come first, because Field throws when the byte cannot be read; a buffer
    // too short for the whole date goes straight to the write.
    if (static_cast<ULONGLONG>(m_offset) + 3 <= buffer.GetLength() && Field(at) == value)
        return;
    WriteCurrentAndNotify(&value, 1, at);
}

void CDateParameter::CDateValueWrapper::SetDay(ULONG day, USHORT)
{
    const BYTE value = static_cast<BYTE>(day);
    if (value < 1 || value > 31)
        RangeError(u"DATETIME_PARAMETER_INVALID_FORMAT_DAYOFMONTH");
    StoreField(0, value);
}

void CDateParameter::CDateValueWrapper::SetMonth(ULONG month, USHORT)
{
    const BYTE value = static_cast<BYTE>(month);
    if (value < 1 || value > 12)
        RangeError(u"DATETIME_PARAMETER_INVALID_FORMAT_MONTH");
    StoreField(1, value);
}

void CDateParameter::CDateValueWrapper::SetYear(ULONG year, USHORT)
{
    const USHORT value = static_cast<USHORT>(year);
    if (value < 1901 || value > 2155)
        RangeError(u"DATETIME_PARAMETER_INVALID_FORMAT_YEAR");
    // 2024 is stored as 124, and 2155 as 255, the largest value a byte holds.
    StoreField(2, static_cast<BYTE>(value - 1900));
}

_bstr_t CDateParameter::CDateValueWrapper::GetString(USHORT)
{
    // Bytes 15, 3, 124 give "2024-03-15"; three zero bytes give "1900-00-00".
    return FormatText(_bstr_t(u"%04d-%02d-%02d"),
                      {static_cast<LONG>(Field(2) + 1900), static_cast<LONG>(Field(1)), static_cast<LONG>(Field(0))});
}

void CDateParameter::CDateValueWrapper::SetString(const _bstr_t& text, USHORT index)
{
    // An empty _bstr_t can yield a null pointer, which swscanf must not get; the empty literal
    // fails the count of three instead.
    const WCHAR* value = text.length() != 0 ? static_cast<const WCHAR*>(text) : u"";
    LONG year = 0, month = 0, day = 0;
    if (swscanf(value, u"%04d-%02d-%02d", &year, &month, &day) != 3)
        throw CTextException(GetText(_bstr_t(u"DATEPARAMETER_INVALID_DATE_FORMAT")));
    // With "2024-13-05" the day 5 is written before SetMonth throws.
    SetDay(static_cast<ULONG>(day), index);
    SetMonth(static_cast<ULONG>(month), index);
    SetYear(static_cast<ULONG>(year), index);
}

CDateParameter::CDateParameter(const CParameterDescriptionRef& description, IVirtualMemory* memory)
    : CPrimitiveParameter(description, memory), m_wrapper(memory, description->id)
{
    m_type = 90;
}

void CDateParameter::ResetToDefault()
{
    m_wrapper.SetMonth(1, kWholeValue);
    m_wrapper.SetYear(2000, kWholeValue);
    m_wrapper.SetDay(1, kWholeValue);
}

_bstr_t CDateParameter::GetEngineeringValue()
{
    return m_wrapper.GetString(kWholeValue);
}

bool CDateParameter::SetFromEngineeringValue(const _bstr_t& text, _bstr_t& error)
{
    try
    {
        m_wrapper.SetString(text, kWholeValue);
        return true;
    }
    catch (...)
    {
        // This one text also replaces the field's own message from RangeError.
        error = GetText(_bstr_t(u"DATEPARAMETER_INVALID_DATE_FORMAT"));
        return false;
    }
}
