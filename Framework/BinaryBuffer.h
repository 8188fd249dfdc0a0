// CBinaryBuffer: the growable byte array that holds the raw values of a
// parameter memory (every value at its offset, no gaps or header), HART
// request and reply bytes, and the upload's before-image.
//
// Values of 1, 2, 3, 4 and 8 bytes are read and written at offsets and new
// value slots are appended. The byte-order flag decides how multi-byte values
// lie: 1 = most significant byte first; any other value (every buffer of the
// system is made with 0) = least significant byte first. Plain byte copies
// (Read, Write, Assign) never reorder; AppendBytes reverses the appended block
// as a whole under byte order 1.
//
// Storage comes from malloc/realloc. Growth is exact (capacity = the size
// asked for) and zero-fills from the length to the new capacity. Writes and
// appends grow the buffer as needed: a write at an offset beyond the length
// (as the parameter memories do on a working copy that is shorter than its
// main buffer) leaves zeros in the gap.
//
// Failures:
//   std::bad_alloc "No memory at CBinaryBuffer::EnsureSize"  allocation failed, or a size
//        beyond 4 GiB was asked for; the buffer keeps its bytes
//   std::runtime_error "Invalid index at CBinaryBuffer::Read" reading at or beyond the length
//   std::range_error "Value is too large for Int24" / "... for UInt24"  nothing is written
//
// Not thread-safe: a parameter memory's buffers are read, written and replaced
// under its registry's lock (CVirtualMemory); other buffers belong to one thread.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class CBinaryBuffer
{
public:
    CBinaryBuffer();
    virtual ~CBinaryBuffer();
    CBinaryBuffer(const CBinaryBuffer&) = delete;            // use CopyFrom
    CBinaryBuffer& operator=(const CBinaryBuffer&) = delete; // use CopyFrom

    // Grows the allocation to exactly `size` bytes when the capacity is smaller; never shrinks.
    void EnsureSize(ULONG size);
    // Copies min(offset + count, length) - offset bytes and returns that number.
    ULONG Read(ULONG offset, void* destination, ULONG count) const;
    // Copies the bytes to the offset; length = max(length, offset + count).
    void Write(ULONG count, const void* source, ULONG offset);
    // Holds exactly a copy of the bytes; null or 0 frees everything.
    void Assign(ULONG count, const void* source);
    // Becomes a copy of the other buffer: capacity, length, byte order and bytes.
    void CopyFrom(const CBinaryBuffer& other);
    // Same length and the same bytes in use (capacity and byte order do not count).
    bool IsEqual(const CBinaryBuffer& other) const;
    // The bytes in use as upper-case hexadecimal text.
    _bstr_t ToHexString() const;

    USHORT ReadUInt16(ULONG offset) const;
    LONG ReadInt24(ULONG offset) const; // values from 0x800000 on are negative
    ULONG ReadUInt24(ULONG offset) const;
    ULONG ReadUInt32(ULONG offset) const;
    float ReadFloat(ULONG offset) const;
    double ReadDouble(ULONG offset) const;

    void WriteUInt16(USHORT value, ULONG offset);
    void WriteInt24(LONG value, ULONG offset);   // low 24 bits; above 0x7FFFFF is refused
    void WriteUInt24(ULONG value, ULONG offset); // above 0xFFFFFF is refused
    void WriteUInt32(ULONG value, ULONG offset); // also the bit pattern of a float
    void WriteDouble(double value, ULONG offset);

    // Each returns the offset of the first appended byte (the old length).
    ULONG AppendUInt32(ULONG value);
    ULONG AppendDouble(double value);
    ULONG AppendBytes(const void* source, ULONG count);
    ULONG ReserveInt24();
    ULONG ReserveUInt16();
    ULONG ReserveUInt32();

    const BYTE* GetData() const { return m_data; }
    ULONG GetLength() const { return m_length; }
    ULONG GetCapacity() const { return m_capacity; }
    LONG GetByteOrder() const { return m_byteOrder; }
    void SetByteOrder(LONG byteOrder) { m_byteOrder = byteOrder; }

private:
    bool IsReversed() const { return m_byteOrder == 1; }
    void WriteValue(const BYTE* littleEndian, ULONG size, ULONG offset);
    void ReadValue(ULONG offset, BYTE* littleEndian, ULONG size) const;
    ULONG AppendZeros(ULONG size);
    void Free();

    BYTE* m_data;
    ULONG m_length;
    ULONG m_capacity;
    LONG m_byteOrder;
};
