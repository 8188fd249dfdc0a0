// The codes by which the device model and the controls know a parameter: its
// value type (EValueType, the type code of a primitive parameter, from which
// the parameter factory picks its class and the "valueType" text of its
// ControlData description comes) and its kind (eParameterType, the
// "parameterType" text). Declared once here for the DTM's device model and
// both control libraries; the texts are the enumerators' names.
#pragma once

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

// The factory's classes and the device's byte layout rely on these numbers.
static_assert(EUInt8 == 10 && EInt8 == 18 && EFloat == 50 && EEnum8 == 60 && EBitEnum8 == 70);
static_assert(EPackedAscii == 80 && EDate == 90 && EBoolean == 110);
static_assert(EPrimitive == 1 && EReferenceStruct == 4 && EHartIndexArray == 5);
