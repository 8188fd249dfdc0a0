// CValueWrapper: the value of one primitive parameter in its memory's buffer.
// It knows the value's type code, its offset in the buffer (0xFFFFFFFF until
// placed), the parameter id and the memory (not owned). The wrapper families
// (numbers, enumerations, strings, dates) implement the typed operations of
// IValueWrapper that they support; this base supplies the byte access.
//
// Buffers: GetData, Compare and the comparison of SetData use the main
// buffer; IsUnchanged compares the main with the current buffer; SetData
// writes the current and then the main buffer. Reads beyond a buffer's length
// throw the buffer's read error, never touch memory outside it.
//
// Lives on: the thread that uses the memory; no lock.
#pragma once

#include "Dtm/DeviceModel/IValueWrapper.h"
#include "Contracts/ParameterTypes.h"
#include "Platform/WinTypes.h"

class CBinaryBuffer;
class IVirtualMemory;

class CValueWrapper : public IValueWrapper
{
public:
    CValueWrapper(ULONG typeCode, IVirtualMemory* memory, ULONG parameterId);
    ~CValueWrapper() override = default;
    CValueWrapper(const CValueWrapper&) = delete;
    CValueWrapper& operator=(const CValueWrapper&) = delete;

    // Throws std::exception for type code 0 or a value that lies beyond the
    // main buffer's end (a shorter stored buffer).
    const BYTE* GetData(USHORT index) override;
    // Refuses an index other than kWholeValue with std::exception.
    void SetData(const BYTE* data, USHORT index) override;
    bool Compare(IValueWrapper& other, USHORT index) override;
    bool IsUnchanged(USHORT index) override;
    bool CompareWithBuffer(const CBinaryBuffer& buffer, USHORT index) override;
    bool IsNumeric(USHORT index) override { return IsNumericWrapperType(m_typeCode); }

    ULONG GetTypeCode() const { return m_typeCode; }
    ULONG GetOffset() const final { return m_offset; }
    ULONG GetParameterId() const { return m_parameterId; }
    IVirtualMemory* GetMemory() const { return m_pMemory; }

protected:
    // Appends `size` zero bytes to the main buffer and keeps their offset.
    void Place(ULONG size);
    // The SetData variant without the index check (unsigned, Int24, string, date).
    void CopyIntoBuffers(const BYTE* data);
    // The current buffer (the working copy while an edit session is open).
    CBinaryBuffer& Current() const;
    CBinaryBuffer& Main() const;
    // Writes the bytes into the current buffer at the offset (plus `at`) and
    // notifies the memory of the change.
    void WriteCurrentAndNotify(const BYTE* bytes, ULONG count, ULONG at = 0);
    void Notify();
    // The integer of `size` bytes (1 to 3; any other size reads 4) at the
    // offset in the current buffer, as unsigned bits. One byte beyond the
    // buffer's end raises std::runtime_error; wider values read as the buffer
    // reads them.
    ULONG ReadBits(ULONG size) const;
    // Writes the low `size` bytes of `bits` (1 to 3; any other size writes 4)
    // at the offset into the current buffer; the caller holds the values'
    // lock. Three bytes above 0xFFFFFF are refused with std::range_error.
    void WriteBits(ULONG bits, ULONG size);

    // (Ordered so that the class ends in room that a derived class's own
    // 4-byte member fills: each DTM object holds every wrapper twice.)
    IVirtualMemory* m_pMemory;
    ULONG m_offset = 0xFFFFFFFF;
    ULONG m_parameterId;
    // EValueType (below 256).
    USHORT m_typeCode;
};
