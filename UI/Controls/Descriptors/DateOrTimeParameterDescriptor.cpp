/*
 * Picks a descriptor class by the value type in the control data and splits the value text into
 * number fields. Create looks at the text only to choose the class; the constructor then loads the
 * same text again in full. ParseOwn selects the parser from the value type and value that the
 * common load has stored, so those must be read first. The scanning parsers read into locals and
 * copy them to the fields only when the whole form matched.
 */
#include "UI/Controls/Descriptors/DateOrTimeParameterDescriptor.h"

#include "Common/GlobalUtilities.h"
#include "Platform/WideText.h"

namespace
{
// The value text, never null (an empty _bstr_t holds no buffer).
const WCHAR* TextOf(const _bstr_t& value)
{
    const WCHAR* text = static_cast<const WCHAR*>(value);
    return text != nullptr ? text : u"";
}
} // namespace

CDateOrTimeParameterDescriptor* CDateOrTimeParameterDescriptor::Create(LONG uiKind, LONG parameterId,
                                                                       IParameterAccess* parameterAccess,
                                                                       const _bstr_t& controlData)
{
    // This document serves only to find the value type. The object returned at the end is
    // allocated with new and belongs to the caller.
    IXMLDOMDocument2Ptr document = CGlobalUtilities::LoadXml(controlData);
    if (document == nullptr)
        return nullptr;
    IXMLDOMNodePtr node = document->selectSingleNode(u"//ControlData");
    if (node == nullptr)
        return nullptr;
    EValueType valueType = EUnknownValueType;
    try
    {
        valueType = ToValueType(CGlobalUtilities::GetValue(node, u"./@valueType", u""));
    }
    catch (...)
    {
        // A type text that cannot be converted is handled like an unknown type, so the caller gets
        // null and no exception.
        valueType = EUnknownValueType;
    }
    switch (valueType)
    {
    case EDate:
        return new CDateParameterDescriptor(uiKind, parameterId, parameterAccess, controlData);
    case ETime:
        return new CTimeParameterDescriptor(uiKind, parameterId, parameterAccess, controlData);
    case EFFTimeValue:
        return new CFFTimeValueParameterDescriptor(uiKind, parameterId, parameterAccess, controlData);
    case EFFDateAndTime:
        return new CFFDateTimeParameterDescriptor(uiKind, parameterId, parameterAccess, controlData);
    case EFFDuration:
        return new CFFDurationParameterDescriptor(uiKind, parameterId, parameterAccess, controlData);
    default:
        return nullptr;
    }
}

CDateOrTimeParameterDescriptor::CDateOrTimeParameterDescriptor(LONG uiKind, LONG parameterId,
                                                               IParameterAccess* parameterAccess,
                                                               const _bstr_t& controlData)
    : CParameterDescriptor(parameterId, parameterAccess)
{
    // The derived classes inherit this constructor, so the object is still of this class while
    // Load runs. A ParseOwn override added to one of them would not be called from here.
    Load(uiKind, controlData);
}

void CDateOrTimeParameterDescriptor::ParseOwn(IXMLDOMNodePtr)
{
    // Any other value type leaves the fields at their initial values, such as day 1, month 1 and
    // year 0.
    switch (m_valueType)
    {
    case EDate:
        ParseDate(m_value);
        break;
    case ETime:
        ParseTime(m_value);
        break;
    case EFFTimeValue:
        ParseTimeValue(m_value);
        break;
    case EFFDateAndTime:
        ParseDateAndTime(m_value);
        break;
    case EFFDuration:
        ParseDuration(m_value);
        break;
    default:
        break;
    }
}

void CDateOrTimeParameterDescriptor::ParseDate(const _bstr_t& value)
{
    int year = 0, month = 0, day = 0;
    // "2024-03-15" gives 2024, 3 and 15. The widths are upper limits, so "2024-3-5" matches too.
    // With fewer than three numbers read, no field changes, not even the year.
    if (swscanf(TextOf(value), u"%04d-%02d-%02d", &year, &month, &day) == 3)
    {
        m_year = static_cast<USHORT>(year);
        m_month = static_cast<BYTE>(month);
        m_day = static_cast<BYTE>(day);
    }
}

void CDateOrTimeParameterDescriptor::ParseTime(const _bstr_t& value)
{
    int first = 0, second = 0;
    // "1500-2" stores 1500 as the first number and 2 as the second.
    if (swscanf(TextOf(value), u"%d-%d", &first, &second) == 2)
    {
        m_millisecond = first;
        m_secondNumber = second;
    }
}

void CDateOrTimeParameterDescriptor::ParseDuration(const _bstr_t& value)
{
    // A duration has the same text form as a time and lands in the same two fields.
    ParseTime(value);
}

void CDateOrTimeParameterDescriptor::ParseTimeValue(const _bstr_t& value)
{
    // As the runtime's 64-bit text-to-number conversion: no digits give 0, a
    // number beyond the range gives the nearest limit.
    m_timeValue = _wcstoi64(TextOf(value), nullptr, 10);
}

void CDateOrTimeParameterDescriptor::ParseDateAndTime(const _bstr_t& value)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0, first = 0, last = 0;
    // "2024-03-15 08:30:05.250 1 0" fills all nine numbers, with 250 as milliseconds and 1 and 0
    // as the last two digits. A text that stops after the milliseconds yields seven, so the date
    // part is not taken over either.
    if (swscanf(TextOf(value), u"%04d-%02d-%02d %02d:%02d:%02d.%03d %01d %01d", &year, &month,
                &day, &hour, &minute, &second, &millisecond, &first, &last) == 9)
    {
        m_year = static_cast<USHORT>(year);
        m_month = static_cast<BYTE>(month);
        m_day = static_cast<BYTE>(day);
        m_hour = hour;
        m_minute = minute;
        m_second = second;
        m_millisecond = millisecond;
        m_firstDigit = first;
        m_secondDigit = last;
    }
}
