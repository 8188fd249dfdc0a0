// The ten numeric parameter classes (type codes 10 to 13, 18 to 21, 50, 51)
// and the value wrappers of the signed, float and double kinds (nested in
// their parameter classes; the unsigned wrappers are shared with the
// enumerations, UnsignedValueWrappers.h). Each class stores its type code,
// places its value (its byte count of zeros at the end of the memory's main
// buffer) and converts engineering texts through CNumericParameter.
//
// The signed and floating wrappers offer the typed operations of their row
// (the others are unsupported):
//
//   Int8    reads Int16, Int32, Int8, Double   writes Int32 (outside -128..127 ignored), Int8
//   Int16   reads Int16, Int32, Double          writes Int16, Int8, UInt8
//   Int24   reads Int32, Double                 writes Int16, Int32 (outside the 24-bit range:
//                                               std::range_error "Int32 used for Int24Parameters
//                                               is bigger than INT24_MAX")
//   Int32   reads Int32, Double                 writes Int16, Int32, Int8, UInt16, UInt8
//   Float   reads Double, Float                 writes Float, Int16, Int8, UInt8
//   Double  reads Double                        writes Float, Double, Int16, Int8, UInt8
//
// GetString: "%d" for the signed kinds, "%.18g" for float (widened) and double.
#pragma once

#include "DeviceModel/Parameters/NumericParameter.h"
#include "DeviceModel/Parameters/UnsignedValueWrappers.h"

// Signed values of 1 to 4 bytes in two's complement.
class CSignedValueWrapper : public CValueWrapper
{
public:
    CSignedValueWrapper(ULONG typeCode, IVirtualMemory* memory, ULONG parameterId, ULONG size);
    ULONG GetSize(USHORT) override { return m_size; }
    double GetDouble(USHORT) override { return static_cast<double>(Read()); }
    _bstr_t GetString(USHORT) override;

protected:
    LONG Read() const;
    void Store(LONG value);
    ULONG m_size;
};

// IEEE values of 4 or 8 bytes.
class CFloatingValueWrapper : public CValueWrapper
{
public:
    CFloatingValueWrapper(ULONG typeCode, IVirtualMemory* memory, ULONG parameterId, ULONG size);
    ULONG GetSize(USHORT) override { return m_size; }
    double GetDouble(USHORT) override { return Read(); }
    _bstr_t GetString(USHORT) override;

protected:
    double Read() const;
    // A NaN never compares equal, so it is written (and notified) again.
    void Store(double value);
    ULONG m_size;
};

// The parts every numeric class shares: its wrapper type, type code and
// limits. The wrapper is a member (no allocation of its own).
template <class TWrapper, ULONG TypeCode>
class CNumericParameterOf : public CNumericParameter
{
public:
    CNumericParameterOf(const CParameterDescriptionRef& description, IVirtualMemory* memory)
        : CNumericParameter(description, memory), m_wrapper(TypeCode, memory, description->id)
    {
        m_type = TypeCode;
    }
    ~CNumericParameterOf() override = default;
    CNumericParameterOf(const CNumericParameterOf&) = delete;
    CNumericParameterOf& operator=(const CNumericParameterOf&) = delete;

    CValueWrapper* GetValueWrapper() final { return &m_wrapper; }

    bool IsFullRange() override
    {
        const CNumericRange* range = GetRanges();
        return range != nullptr && range->m_pNext == nullptr && range->m_minimum == TypeMinimum() &&
               range->m_maximum == TypeMaximum();
    }

private:
    TWrapper m_wrapper;
};

class CUInt8Parameter : public CNumericParameterOf<CUInt8ValueWrapper, 10>
{
public:
    using CNumericParameterOf::CNumericParameterOf;
protected:
    double TypeMinimum() const override { return 0; }
    double TypeMaximum() const override { return 255; }
    void StoreRaw(double raw) override;
};

class CUInt16Parameter : public CNumericParameterOf<CUInt16ValueWrapper, 11>
{
public:
    using CNumericParameterOf::CNumericParameterOf;
protected:
    double TypeMinimum() const override { return 0; }
    double TypeMaximum() const override { return 65535; }
    void StoreRaw(double raw) override;
};

class CUInt24Parameter : public CNumericParameterOf<CUInt24ValueWrapper, 12>
{
public:
    using CNumericParameterOf::CNumericParameterOf;
protected:
    double TypeMinimum() const override { return 0; }
    double TypeMaximum() const override { return 16777215; }
    void StoreRaw(double raw) override;
};

class CUInt32Parameter : public CNumericParameterOf<CUInt32ValueWrapper, 13>
{
public:
    using CNumericParameterOf::CNumericParameterOf;
protected:
    double TypeMinimum() const override { return 0; }
    double TypeMaximum() const override { return 4294967295.0; }
    void StoreRaw(double raw) override;
};


class CInt8Parameter_Wrapper : public CSignedValueWrapper
{
public:
    CInt8Parameter_Wrapper(ULONG typeCode, IVirtualMemory* memory, ULONG parameterId)
        : CSignedValueWrapper(typeCode, memory, parameterId, 1) {}
    SHORT GetInt16(USHORT) override { return static_cast<SHORT>(Read()); }
    LONG GetInt32(USHORT) override { return Read(); }
    CHAR GetInt8(USHORT) override { return static_cast<CHAR>(Read()); }
    void SetInt32(LONG value, USHORT) override
    {
        if (value >= -128 && value <= 127)
            Store(value);
    }
    void SetInt8(CHAR value, USHORT) override { Store(value); }
};

class CInt8Parameter : public CNumericParameterOf<CInt8Parameter_Wrapper, 18>
{
public:
    using CInt8ValueWrapper = CInt8Parameter_Wrapper;
    using CNumericParameterOf::CNumericParameterOf;
    void SetValue(CHAR value) { GetValueWrapper()->SetInt8(value, kWholeValue); }
    CHAR GetValue() { return GetValueWrapper()->GetInt8(kWholeValue); }
protected:
    double TypeMinimum() const override { return -128; }
    double TypeMaximum() const override { return 127; }
    void StoreRaw(double raw) override;
};

class CInt16Parameter_Wrapper : public CSignedValueWrapper
{
public:
    CInt16Parameter_Wrapper(ULONG typeCode, IVirtualMemory* memory, ULONG parameterId)
        : CSignedValueWrapper(typeCode, memory, parameterId, 2) {}
    SHORT GetInt16(USHORT) override { return static_cast<SHORT>(Read()); }
    LONG GetInt32(USHORT) override { return Read(); }
    void SetInt16(SHORT value, USHORT) override { Store(value); }
    void SetInt8(CHAR value, USHORT) override { Store(value); }
    void SetUInt8(BYTE value, USHORT) override { Store(value); }
};

class CInt16Parameter : public CNumericParameterOf<CInt16Parameter_Wrapper, 19>
{
public:
    using CInt16ValueWrapper = CInt16Parameter_Wrapper;
    using CNumericParameterOf::CNumericParameterOf;
    void SetValue(SHORT value) { GetValueWrapper()->SetInt16(value, kWholeValue); }
    SHORT GetValue() { return GetValueWrapper()->GetInt16(kWholeValue); }
protected:
    double TypeMinimum() const override { return -32768; }
    double TypeMaximum() const override { return 32767; }
    void StoreRaw(double raw) override;
};

class CInt24Parameter_Wrapper : public CSignedValueWrapper
{
public:
    CInt24Parameter_Wrapper(ULONG typeCode, IVirtualMemory* memory, ULONG parameterId)
        : CSignedValueWrapper(typeCode, memory, parameterId, 3) {}
    void SetData(const BYTE* data, USHORT) override { CopyIntoBuffers(data); }
    LONG GetInt32(USHORT) override { return Read(); }
    void SetInt16(SHORT value, USHORT) override { Store(value); }
    void SetInt32(LONG value, USHORT) override;
};

class CInt24Parameter : public CNumericParameterOf<CInt24Parameter_Wrapper, 20>
{
public:
    using CInt24ValueWrapper = CInt24Parameter_Wrapper;
    using CNumericParameterOf::CNumericParameterOf;
protected:
    double TypeMinimum() const override { return -8388608; }
    double TypeMaximum() const override { return 8388607; }
    void StoreRaw(double raw) override;
};

class CInt32Parameter_Wrapper : public CSignedValueWrapper
{
public:
    CInt32Parameter_Wrapper(ULONG typeCode, IVirtualMemory* memory, ULONG parameterId)
        : CSignedValueWrapper(typeCode, memory, parameterId, 4) {}
    LONG GetInt32(USHORT) override { return Read(); }
    void SetInt16(SHORT value, USHORT) override { Store(value); }
    void SetInt32(LONG value, USHORT) override { Store(value); }
    void SetInt8(CHAR value, USHORT) override { Store(value); }
    void SetUInt16(USHORT value, USHORT) override { Store(value); }
    void SetUInt8(BYTE value, USHORT) override { Store(value); }
};

class CInt32Parameter : public CNumericParameterOf<CInt32Parameter_Wrapper, 21>
{
public:
    using CInt32ValueWrapper = CInt32Parameter_Wrapper;
    using CNumericParameterOf::CNumericParameterOf;
    void SetValue(LONG value) { GetValueWrapper()->SetInt32(value, kWholeValue); }
    LONG GetValue() { return GetValueWrapper()->GetInt32(kWholeValue); }
protected:
    double TypeMinimum() const override { return -2147483648.0; }
    double TypeMaximum() const override { return 2147483647.0; }
    void StoreRaw(double raw) override;
};

class CFloatParameter_Wrapper : public CFloatingValueWrapper
{
public:
    CFloatParameter_Wrapper(ULONG typeCode, IVirtualMemory* memory, ULONG parameterId)
        : CFloatingValueWrapper(typeCode, memory, parameterId, 4) {}
    float GetFloat(USHORT) override { return static_cast<float>(Read()); }
    void SetFloat(float value, USHORT) override { Store(value); }
    void SetInt16(SHORT value, USHORT) override { Store(static_cast<float>(value)); }
    void SetInt8(CHAR value, USHORT) override { Store(static_cast<float>(value)); }
    void SetUInt8(BYTE value, USHORT) override { Store(static_cast<float>(value)); }
};

class CFloatParameter : public CNumericParameterOf<CFloatParameter_Wrapper, 50>
{
public:
    using CFloatValueWrapper = CFloatParameter_Wrapper;
    using CNumericParameterOf::CNumericParameterOf;
    void SetValue(float value) { GetValueWrapper()->SetFloat(value, kWholeValue); }
    float GetValue() { return GetValueWrapper()->GetFloat(kWholeValue); }
    // NaN and positive infinity are invalid (the out-of-range text).
    bool ValidateValue(_bstr_t& message) override;
protected:
    double TypeMinimum() const override;
    double TypeMaximum() const override;
    void StoreRaw(double raw) override;
};

class CDoubleParameter_Wrapper : public CFloatingValueWrapper
{
public:
    CDoubleParameter_Wrapper(ULONG typeCode, IVirtualMemory* memory, ULONG parameterId)
        : CFloatingValueWrapper(typeCode, memory, parameterId, 8) {}
    void SetFloat(float value, USHORT) override { Store(value); }
    void SetDouble(double value, USHORT) override { Store(value); }
    void SetInt16(SHORT value, USHORT) override { Store(value); }
    void SetInt8(CHAR value, USHORT) override { Store(value); }
    void SetUInt8(BYTE value, USHORT) override { Store(value); }
};

class CDoubleParameter : public CNumericParameterOf<CDoubleParameter_Wrapper, 51>
{
public:
    using CDoubleValueWrapper = CDoubleParameter_Wrapper;
    using CNumericParameterOf::CNumericParameterOf;
    // NaN is invalid (the out-of-range text).
    bool ValidateValue(_bstr_t& message) override;
protected:
    double TypeMinimum() const override { return -1.7976931348623157e308; }
    double TypeMaximum() const override { return 1.7976931348623157e308; }
    void StoreRaw(double raw) override;
};
