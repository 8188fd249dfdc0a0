// The unsigned value wrappers (1, 2, 3 and 4 bytes), used by the unsigned
// integer parameters and by the enumeration and bit-enumeration parameters.
// Multi-byte values lie in the buffer's byte order. Each offers the typed
// operations of its row (the others are unsupported):
//
//   UInt8   reads Int32, UInt16, UInt32, UInt8, Double, String ("%d")
//           writes Int8 (negative ignored), UInt32 (above 255: range error), UInt8
//   UInt16  reads UInt16, UInt32, Double, String ("%u")
//           writes Int8 (negative ignored), UInt16, UInt8
//   UInt24  reads UInt32, Double, String ("%u")
//           writes Int8 (negative ignored), UInt16, UInt32 (above 16777215: range error), UInt8
//   UInt32  reads UInt32, Double, String ("%u")
//           writes Int8 (negative ignored), UInt16, UInt32, UInt8
//
// The range errors are std::range_error with the translated
// "EDMERROR_ENGINEERING_VALUE_OUT_OF_RANGE"; nothing is written then. SetData
// ignores the element index.
#pragma once

#include "DeviceModel/Parameters/ValueWrapper.h"

class CUnsignedValueWrapper : public CValueWrapper
{
public:
    // Places `size` zero bytes at the end of the memory's main buffer.
    CUnsignedValueWrapper(ULONG typeCode, IVirtualMemory* memory, ULONG parameterId, ULONG size);

    ULONG GetSize(USHORT) override { return m_size; }
    void SetData(const BYTE* data, USHORT) override { CopyIntoBuffers(data); }
    double GetDouble(USHORT) override { return static_cast<double>(Read()); }
    _bstr_t GetString(USHORT) override;

protected:
    ULONG Read() const;
    // Writes and notifies when the value differs from the stored one.
    void Store(ULONG value);
    // A negative value is ignored.
    void StoreInt8(CHAR value);
    // Above the limit: the range error; nothing is written.
    void StoreChecked(ULONG value, ULONG limit);

    ULONG m_size;
};

class CUInt8ValueWrapper : public CUnsignedValueWrapper
{
public:
    CUInt8ValueWrapper(ULONG typeCode, IVirtualMemory* memory, ULONG parameterId)
        : CUnsignedValueWrapper(typeCode, memory, parameterId, 1) {}
    LONG GetInt32(USHORT) override { return static_cast<LONG>(Read()); }
    USHORT GetUInt16(USHORT) override { return static_cast<USHORT>(Read()); }
    ULONG GetUInt32(USHORT) override { return Read(); }
    BYTE GetUInt8(USHORT) override { return static_cast<BYTE>(Read()); }
    void SetInt8(CHAR value, USHORT) override { StoreInt8(value); }
    void SetUInt32(ULONG value, USHORT) override { StoreChecked(value, 255); }
    void SetUInt8(BYTE value, USHORT) override { Store(value); }
};

class CUInt16ValueWrapper : public CUnsignedValueWrapper
{
public:
    CUInt16ValueWrapper(ULONG typeCode, IVirtualMemory* memory, ULONG parameterId)
        : CUnsignedValueWrapper(typeCode, memory, parameterId, 2) {}
    USHORT GetUInt16(USHORT) override { return static_cast<USHORT>(Read()); }
    ULONG GetUInt32(USHORT) override { return Read(); }
    void SetInt8(CHAR value, USHORT) override { StoreInt8(value); }
    void SetUInt16(USHORT value, USHORT) override { Store(value); }
    void SetUInt8(BYTE value, USHORT) override { Store(value); }
};

class CUInt24ValueWrapper : public CUnsignedValueWrapper
{
public:
    CUInt24ValueWrapper(ULONG typeCode, IVirtualMemory* memory, ULONG parameterId)
        : CUnsignedValueWrapper(typeCode, memory, parameterId, 3) {}
    ULONG GetUInt32(USHORT) override { return Read(); }
    void SetInt8(CHAR value, USHORT) override { StoreInt8(value); }
    void SetUInt16(USHORT value, USHORT) override { Store(value); }
    void SetUInt32(ULONG value, USHORT) override { StoreChecked(value, 16777215); }
    void SetUInt8(BYTE value, USHORT) override { Store(value); }
};

class CUInt32ValueWrapper : public CUnsignedValueWrapper
{
public:
    CUInt32ValueWrapper(ULONG typeCode, IVirtualMemory* memory, ULONG parameterId)
        : CUnsignedValueWrapper(typeCode, memory, parameterId, 4) {}
    ULONG GetUInt32(USHORT) override { return Read(); }
    void SetInt8(CHAR value, USHORT) override { StoreInt8(value); }
    void SetUInt16(USHORT value, USHORT) override { Store(value); }
    void SetUInt32(ULONG value, USHORT) override { Store(value); }
    void SetUInt8(BYTE value, USHORT) override { Store(value); }
};
