// The codes by which the device model and the controls know a parameter: its
// value type (EValueType, the type code of a primitive parameter, from which
// the parameter factory picks its class and the "valueType" text of its
// ControlData description comes), its kind (eParameterType, the
// "parameterType" text) and its handling (EParameterHandling). Declared once
// here for the DTM's device model, the transmitter's description and both
// control libraries.
//
// kValueTypes is the one table of the type codes: each code's text, family
// and width. The sets of codes that count as numbers follow it, one for each
// rule that needs one.
#pragma once

#include "Platform/WinTypes.h"

#include <string_view>

enum EValueType
{
    // No value type; any code without a name reads as this one.
    EUnknownValueType = 0,
    EUInt8 = 10,
    EUInt16 = 11,
    EUInt24 = 12,
    EUInt32 = 13,
    EUInt40 = 14,
    EUInt48 = 15,
    EUInt56 = 16,
    EUInt64 = 17,
    EInt8 = 18,
    EInt16 = 19,
    EInt24 = 20,
    EInt32 = 21,
    EInt40 = 22,
    EInt48 = 23,
    EInt56 = 24,
    EInt64 = 25,
    EIndex8 = 40,
    EIndex16 = 41,
    EIndex24 = 42,
    EIndex32 = 43,
    EFloat = 50,
    EDouble = 51,
    EEnum8 = 60,
    EEnum16 = 61,
    EEnum24 = 62,
    EEnum32 = 63,
    EBitEnum8 = 70,
    EBitEnum16 = 71,
    EBitEnum24 = 72,
    EBitEnum32 = 73,
    EPackedAscii = 80,
    EAscii = 81,
    EBitString = 82,
    EDate = 90,
    ETime = 91,
    EFFOctet = 100,
    EFFVisible = 101,
    EFFTimeValue = 102,
    EFFDateAndTime = 103,
    EFFDuration = 104,
    EFFValueArray = 105,
    EBoolean = 110,
};

enum eParameterType
{
    // Also the text of every kind without a name of its own (the HART index
    // array among them).
    EUnspecifiedParameterType = 0,
    // A value of its own in the memory.
    EPrimitive = 1,
    EReferenceArray = 2,
    EValueStruct = 3,
    // The standard collection.
    EReferenceStruct = 4,
    // The HART index array; its "parameterType" text is EUnspecifiedParameterType.
    EHartIndexArray = 5,
};

// What the device and the user may do with a value (the handling of a
// primitive parameter). Each reader tests the values it needs: reads (and the
// readable ids) take Read and ReadWrite only, writes skip Read and None, the
// control data shows any value other than the first three as
// "ParameterHandlingNone".
enum EParameterHandling : LONG
{
    ParameterHandling_Read = 0,
    ParameterHandling_Write = 1,
    ParameterHandling_ReadWrite = 2,
    // Neither read from nor written to the device. The transmitter's
    // description gives no parameter this handling.
    ParameterHandling_None = 3,
};

// The kind of value a type code holds.
enum class EValueFamily
{
    None,
    Unsigned,
    Signed,
    Index,
    Floating,
    Enumeration,
    BitEnumeration,
    // Packed ASCII, ASCII and bit string: the length decides the width.
    Text,
    DateOrTime,
    Fieldbus,
    Boolean,
};

struct SValueTypeInfo
{
    EValueType code;
    // The "valueType" text of the ControlData description.
    const char16_t* name;
    EValueFamily family;
    // Bytes of one value; 0 where the length decides (texts) or the type has
    // no width of its own.
    ULONG width;
    // The parameter model has a class for the code: the parameter factory
    // creates it and it takes its width in a memory's value buffer.
    bool parameterClass;
    // The control libraries' descriptors take the text as a value type; the
    // other texts (the wider integers, the index types, the bit string) read
    // there as EUnknownValueType.
    bool readByControls;
};

inline constexpr SValueTypeInfo kValueTypes[] = {
    {EUnknownValueType, u"EUnknownValueType", EValueFamily::None, 0, false, true},
    {EUInt8, u"EUInt8", EValueFamily::Unsigned, 1, true, true},
    {EUInt16, u"EUInt16", EValueFamily::Unsigned, 2, true, true},
    {EUInt24, u"EUInt24", EValueFamily::Unsigned, 3, true, true},
    {EUInt32, u"EUInt32", EValueFamily::Unsigned, 4, true, true},
    {EUInt40, u"EUInt40", EValueFamily::Unsigned, 5, false, false},
    {EUInt48, u"EUInt48", EValueFamily::Unsigned, 6, false, false},
    {EUInt56, u"EUInt56", EValueFamily::Unsigned, 7, false, false},
    {EUInt64, u"EUInt64", EValueFamily::Unsigned, 8, false, false},
    {EInt8, u"EInt8", EValueFamily::Signed, 1, true, true},
    {EInt16, u"EInt16", EValueFamily::Signed, 2, true, true},
    {EInt24, u"EInt24", EValueFamily::Signed, 3, true, true},
    {EInt32, u"EInt32", EValueFamily::Signed, 4, true, true},
    {EInt40, u"EInt40", EValueFamily::Signed, 5, false, false},
    {EInt48, u"EInt48", EValueFamily::Signed, 6, false, false},
    {EInt56, u"EInt56", EValueFamily::Signed, 7, false, false},
    {EInt64, u"EInt64", EValueFamily::Signed, 8, false, false},
    {EIndex8, u"EIndex8", EValueFamily::Index, 1, false, false},
    {EIndex16, u"EIndex16", EValueFamily::Index, 2, false, false},
    {EIndex24, u"EIndex24", EValueFamily::Index, 3, false, false},
    {EIndex32, u"EIndex32", EValueFamily::Index, 4, false, false},
    {EFloat, u"EFloat", EValueFamily::Floating, 4, true, true},
    {EDouble, u"EDouble", EValueFamily::Floating, 8, true, true},
    {EEnum8, u"EEnum8", EValueFamily::Enumeration, 1, true, true},
    {EEnum16, u"EEnum16", EValueFamily::Enumeration, 2, true, true},
    {EEnum24, u"EEnum24", EValueFamily::Enumeration, 3, true, true},
    {EEnum32, u"EEnum32", EValueFamily::Enumeration, 4, true, true},
    {EBitEnum8, u"EBitEnum8", EValueFamily::BitEnumeration, 1, true, true},
    {EBitEnum16, u"EBitEnum16", EValueFamily::BitEnumeration, 2, true, true},
    {EBitEnum24, u"EBitEnum24", EValueFamily::BitEnumeration, 3, true, true},
    {EBitEnum32, u"EBitEnum32", EValueFamily::BitEnumeration, 4, true, true},
    {EPackedAscii, u"EPackedAscii", EValueFamily::Text, 0, true, true},
    {EAscii, u"EAscii", EValueFamily::Text, 0, true, true},
    {EBitString, u"EBitString", EValueFamily::Text, 0, true, false},
    // The HART date: day, month, year minus 1900.
    {EDate, u"EDate", EValueFamily::DateOrTime, 3, true, true},
    {ETime, u"ETime", EValueFamily::DateOrTime, 0, false, true},
    {EFFOctet, u"EFFOctet", EValueFamily::Fieldbus, 0, false, true},
    {EFFVisible, u"EFFVisible", EValueFamily::Fieldbus, 0, false, true},
    {EFFTimeValue, u"EFFTimeValue", EValueFamily::Fieldbus, 0, false, true},
    {EFFDateAndTime, u"EFFDateAndTime", EValueFamily::Fieldbus, 0, false, true},
    {EFFDuration, u"EFFDuration", EValueFamily::Fieldbus, 0, false, true},
    {EFFValueArray, u"EFFValueArray", EValueFamily::Fieldbus, 0, false, true},
    {EBoolean, u"EBoolean", EValueFamily::Boolean, 0, false, true},
};

// The row of a code; the EUnknownValueType row for a code without a name.
constexpr const SValueTypeInfo& ValueTypeInfo(ULONG code)
{
    for (const SValueTypeInfo& info : kValueTypes)
        if (static_cast<ULONG>(info.code) == code)
            return info;
    return kValueTypes[0];
}

// The row whose text is `name` exactly, or null.
constexpr const SValueTypeInfo* FindValueTypeNamed(std::u16string_view name)
{
    for (const SValueTypeInfo& info : kValueTypes)
        if (name == info.name)
            return &info;
    return nullptr;
}

constexpr const char16_t* ValueTypeName(ULONG code) { return ValueTypeInfo(code).name; }
constexpr EValueFamily ValueTypeFamily(ULONG code) { return ValueTypeInfo(code).family; }
constexpr ULONG ValueTypeWidth(ULONG code) { return ValueTypeInfo(code).width; }

// The numeric parameter classes (10 to 13, 18 to 21, 50 and 51): a value
// with ranges and a display format, described with "min", "max" and a
// validator, shown in a numeric control and exported as a number.
constexpr bool IsNumericParameterType(ULONG code)
{
    const SValueTypeInfo& info = ValueTypeInfo(code);
    return info.parameterClass && (info.family == EValueFamily::Unsigned || info.family == EValueFamily::Signed ||
                                   info.family == EValueFamily::Floating);
}

// A value wrapper holds a number for every code below the enumerations (an
// enumeration's wrapper is the unsigned wrapper of its width, with that
// width's code): the device methods' numeric input and the numeric
// parameters of a memory go by it.
constexpr bool IsNumericWrapperType(ULONG code) { return code < EEnum8; }

// The printed documentation lists the ranges of every integer and floating
// type (10 to 25, 50 and 51).
constexpr bool IsDocumentedRangeType(ULONG code)
{
    const EValueFamily family = ValueTypeFamily(code);
    return family == EValueFamily::Unsigned || family == EValueFamily::Signed || family == EValueFamily::Floating;
}

// The factory's classes and the device's byte layout rely on these numbers.
static_assert(EUInt8 == 10 && EInt8 == 18 && EFloat == 50 && EEnum8 == 60 && EBitEnum8 == 70);
static_assert(EPackedAscii == 80 && EDate == 90 && EBoolean == 110);
static_assert(EPrimitive == 1 && EReferenceStruct == 4 && EHartIndexArray == 5);
static_assert(ValueTypeInfo(EInt24).width == 3 && ValueTypeInfo(91).code == ETime && ValueTypeInfo(26).code == 0);
static_assert(IsNumericParameterType(EDouble) && !IsNumericParameterType(EUInt40) && !IsNumericParameterType(EEnum8));
static_assert(IsDocumentedRangeType(EInt64) && !IsDocumentedRangeType(EIndex8) && IsNumericWrapperType(EIndex32));
