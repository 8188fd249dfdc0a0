// Descriptors of date and time parameters (kind 6): the common data and the
// value split into fields, parsed with the form of the value type (date
// "YYYY-MM-DD", time and duration "ms-n", FF time value as a 64-bit number,
// FF date and time with nine fields). Create picks the class by value type.
// A value text that does not match its form leaves the fields unchanged.
#pragma once

#include "UI/Controls/Descriptors/ParameterDescriptor.h"

class CDateOrTimeParameterDescriptor : public CParameterDescriptor
{
public:
    // The class of the text's value type (date, time, FF time value, FF date
    // and time, FF duration), or null for a text that does not load, has no
    // <ControlData> or another value type.
    static CDateOrTimeParameterDescriptor* Create(LONG uiKind, LONG parameterId, IParameterAccess* parameterAccess,
                                                  const _bstr_t& controlData);

    CDateOrTimeParameterDescriptor(LONG uiKind, LONG parameterId, IParameterAccess* parameterAccess,
                                   const _bstr_t& controlData);

    BYTE GetDay() const { return m_day; }
    BYTE GetMonth() const { return m_month; }
    USHORT GetYear() const { return m_year; }
    // Also the first number of the time and duration forms.
    LONG GetMillisecond() const { return m_millisecond; }
    // The second number of the time and duration forms.
    LONG GetSecondNumber() const { return m_secondNumber; }
    LONGLONG GetTimeValue() const { return m_timeValue; }
    LONG GetHour() const { return m_hour; }
    LONG GetMinute() const { return m_minute; }
    LONG GetSecond() const { return m_second; }
    LONG GetFirstDigitField() const { return m_firstDigit; }
    LONG GetSecondDigitField() const { return m_secondDigit; }

protected:
    void ParseDate(const _bstr_t& value);
    void ParseTime(const _bstr_t& value);
    void ParseTimeValue(const _bstr_t& value);
    void ParseDateAndTime(const _bstr_t& value);
    void ParseDuration(const _bstr_t& value);

private:
    // The value of the value type, once the common attributes are read.
    void ParseOwn(IXMLDOMNodePtr controlData) override;

    BYTE m_day = 1;
    BYTE m_month = 1;
    USHORT m_year = 0;
    LONG m_millisecond = 0;
    LONG m_secondNumber = 0;
    LONGLONG m_timeValue = 0;
    LONG m_hour = 0;
    LONG m_minute = 0;
    LONG m_second = 0;
    LONG m_firstDigit = 0;
    LONG m_secondDigit = 0;
};

class CDateParameterDescriptor : public CDateOrTimeParameterDescriptor
{
public:
    using CDateOrTimeParameterDescriptor::CDateOrTimeParameterDescriptor;
};

class CTimeParameterDescriptor : public CDateOrTimeParameterDescriptor
{
public:
    using CDateOrTimeParameterDescriptor::CDateOrTimeParameterDescriptor;
};

class CFFTimeValueParameterDescriptor : public CDateOrTimeParameterDescriptor
{
public:
    using CDateOrTimeParameterDescriptor::CDateOrTimeParameterDescriptor;
};

class CFFDateTimeParameterDescriptor : public CDateOrTimeParameterDescriptor
{
public:
    using CDateOrTimeParameterDescriptor::CDateOrTimeParameterDescriptor;
};

class CFFDurationParameterDescriptor : public CDateOrTimeParameterDescriptor
{
public:
    using CDateOrTimeParameterDescriptor::CDateOrTimeParameterDescriptor;
};
