/*
 * Keeps a malloc block with a used length and a capacity, and moves numbers in and out of it in a
 * chosen byte order. The typed writers make least-significant-first bytes, WriteValue reverses
 * them under byte order 1, and Write grows the block and stores them; the typed readers come back
 * through ReadValue. The length never exceeds the capacity, which the zero-filling in EnsureSize
 * relies on. Changing the byte order does not rearrange values already stored.
 */
#include "Framework/BinaryBuffer.h"

#include "Common/Conversions.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

static_assert(std::endian::native == std::endian::little,
              "values are stored least significant byte first as the host holds them");

namespace
{
class NoMemory : public std::bad_alloc
{
public:
    const char* what() const noexcept override { return "No memory at CBinaryBuffer::EnsureSize"; }
};

// The end of a block of `count` bytes at `offset`, refused beyond 4 GiB.
ULONG EndOf(ULONG offset, ULONG count)
{
    // Added in 64 bits because a ULONG sum would wrap: 0xFFFFFFFF + 1 would come out as 0 and pass
    // as a tiny block.
    const unsigned long long end = static_cast<unsigned long long>(offset) + count;
    if (end > 0xFFFFFFFFull)
        throw NoMemory();
    return static_cast<ULONG>(end);
}

template <class T>
void ToBytes(T value, BYTE (&bytes)[sizeof(T)])
{
    std::memcpy(bytes, &value, sizeof(T));
}

template <class T>
T FromBytes(const BYTE (&bytes)[sizeof(T)])
{
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}
} // namespace

CBinaryBuffer::CBinaryBuffer() : m_data(nullptr), m_length(0), m_capacity(0), m_byteOrder(0)
{
}

CBinaryBuffer::~CBinaryBuffer()
{
    Free();
}

void CBinaryBuffer::Free()
{
    std::free(m_data);
    m_data = nullptr;
    m_length = 0;
    m_capacity = 0;
}

void CBinaryBuffer::EnsureSize(ULONG size)
{
    if (size <= m_capacity)
        return;
    // m_data keeps the old pointer until the call has succeeded. A failed realloc leaves that
    // block valid, so the bytes survive the throw.
    void* grown = m_data ? std::realloc(m_data, size) : std::malloc(size);
    if (!grown)
        throw NoMemory();
    m_data = static_cast<BYTE*>(grown);
    m_capacity = size;
    std::memset(m_data + m_length, 0, m_capacity - m_length);
}

ULONG CBinaryBuffer::Read(ULONG offset, void* destination, ULONG count) const
{
    // An offset equal to the length is refused too, even for a count of 0, so an empty buffer
    // cannot be read at all.
    if (offset >= m_length)
        throw std::runtime_error("Invalid index at CBinaryBuffer::Read");
    // With length 10, offset 8 and count 4 the end is cut to 10 and 2 bytes are copied. The 64-bit
    // sum keeps a large count from wrapping.
    const ULONG end = static_cast<ULONG>(
        std::min<unsigned long long>(static_cast<unsigned long long>(offset) + count, m_length));
    const ULONG copied = end - offset;
    if (copied > 0)
        std::memcpy(destination, m_data + offset, copied);
    return copied;
}

void CBinaryBuffer::Write(ULONG count, const void* source, ULONG offset)
{
    // With length 10, 4 bytes written at offset 2 end at 6, yet the allocation is asked to hold
    // 14; the length stays 10.
    const ULONG end = EndOf(offset, count);
    // The allocation grows to the length plus the count as long as the offset
    // lies within the data; a write beyond the length grows to its own end.
    EnsureSize(EndOf(std::max(m_length, offset), count));
    if (count > 0)
        std::memcpy(m_data + offset, source, count);
    // Bytes beyond the length need not be zero: Assign with a shorter block leaves old ones there.
    // The gap is cleared while m_length still has its old value.
    if (offset > m_length)
        std::memset(m_data + m_length, 0, offset - m_length);
    m_length = std::max(m_length, end);
}

void CBinaryBuffer::Assign(ULONG count, const void* source)
{
    if (!source || count == 0)
    {
        Free();
        return;
    }
    EnsureSize(count);
    std::memcpy(m_data, source, count);
    m_length = count;
}

void CBinaryBuffer::CopyFrom(const CBinaryBuffer& other)
{
    if (&other == this)
        return;
    // The copy is complete before the old block is freed, so a failed allocation leaves this
    // buffer unchanged.
    BYTE* copy = nullptr;
    if (other.m_capacity > 0)
    {
        copy = static_cast<BYTE*>(std::malloc(other.m_capacity));
        if (!copy)
            throw NoMemory();
        std::memcpy(copy, other.m_data, other.m_capacity);
    }
    std::free(m_data);
    m_data = copy;
    m_capacity = other.m_capacity;
    m_length = other.m_length;
    m_byteOrder = other.m_byteOrder;
}

bool CBinaryBuffer::IsEqual(const CBinaryBuffer& other) const
{
    return m_length == other.m_length && (m_length == 0 || std::memcmp(m_data, other.m_data, m_length) == 0);
}

_bstr_t CBinaryBuffer::ToHexString() const
{
    return CConversions::to_hex_string(m_length > 0 ? m_data : nullptr, m_length);
}

void CBinaryBuffer::WriteValue(const BYTE* littleEndian, ULONG size, ULONG offset)
{
    // Room for the widest value, a double; size must not exceed 8. Reversing this copy leaves the
    // caller's bytes alone.
    BYTE stored[8];
    std::memcpy(stored, littleEndian, size);
    if (IsReversed())
        std::reverse(stored, stored + size);
    Write(size, stored, offset);
}

void CBinaryBuffer::ReadValue(ULONG offset, BYTE* littleEndian, ULONG size) const
{
    // Zeroed first because Read may deliver fewer bytes than asked. If only a last byte 0x12 is
    // left, ReadUInt16 gives 0x0012 under byte order 0 and 0x1200 under byte order 1.
    std::memset(littleEndian, 0, size);
    Read(offset, littleEndian, size);
    if (IsReversed())
        std::reverse(littleEndian, littleEndian + size);
}

USHORT CBinaryBuffer::ReadUInt16(ULONG offset) const
{
    BYTE bytes[2];
    ReadValue(offset, bytes, 2);
    return FromBytes<USHORT>(bytes);
}

LONG CBinaryBuffer::ReadInt24(ULONG offset) const
{
    const ULONG value = ReadUInt24(offset);
    // The highest of the 24 bits is the sign: 0xFFFFFF becomes 16777215 - 16777216 = -1, while
    // 0x7FFFFF stays 8388607.
    return value >= 0x800000u ? static_cast<LONG>(value) - 0x1000000 : static_cast<LONG>(value);
}

ULONG CBinaryBuffer::ReadUInt24(ULONG offset) const
{
    BYTE bytes[3];
    ReadValue(offset, bytes, 3);
    return static_cast<ULONG>(bytes[0]) | (static_cast<ULONG>(bytes[1]) << 8) | (static_cast<ULONG>(bytes[2]) << 16);
}

ULONG CBinaryBuffer::ReadUInt32(ULONG offset) const
{
    BYTE bytes[4];
    ReadValue(offset, bytes, 4);
    return FromBytes<ULONG>(bytes);
}

float CBinaryBuffer::ReadFloat(ULONG offset) const
{
    BYTE bytes[4];
    ReadValue(offset, bytes, 4);
    return FromBytes<float>(bytes);
}

double CBinaryBuffer::ReadDouble(ULONG offset) const
{
    BYTE bytes[8];
    ReadValue(offset, bytes, 8);
    return FromBytes<double>(bytes);
}

void CBinaryBuffer::WriteUInt16(USHORT value, ULONG offset)
{
    BYTE bytes[2];
    ToBytes(value, bytes);
    WriteValue(bytes, 2, offset);
}

void CBinaryBuffer::WriteInt24(LONG value, ULONG offset)
{
    if (value > 0x7FFFFF)
        throw std::range_error("Value is too large for Int24");
    // Drops the sign extension: -1 becomes 0xFFFFFF, which ReadInt24 turns back into -1.
    const ULONG bits = static_cast<ULONG>(value) & 0xFFFFFFu;
    const BYTE bytes[3] = {static_cast<BYTE>(bits), static_cast<BYTE>(bits >> 8), static_cast<BYTE>(bits >> 16)};
    WriteValue(bytes, 3, offset);
}

void CBinaryBuffer::WriteUInt24(ULONG value, ULONG offset)
{
    if (value > 0xFFFFFFu)
        throw std::range_error("Value is too large for UInt24");
    const BYTE bytes[3] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16)};
    WriteValue(bytes, 3, offset);
}

void CBinaryBuffer::WriteUInt32(ULONG value, ULONG offset)
{
    BYTE bytes[4];
    ToBytes(value, bytes);
    WriteValue(bytes, 4, offset);
}

void CBinaryBuffer::WriteDouble(double value, ULONG offset)
{
    BYTE bytes[8];
    ToBytes(value, bytes);
    WriteValue(bytes, 8, offset);
}

ULONG CBinaryBuffer::AppendUInt32(ULONG value)
{
    const ULONG offset = m_length;
    WriteUInt32(value, offset);
    return offset;
}

ULONG CBinaryBuffer::AppendDouble(double value)
{
    const ULONG offset = m_length;
    WriteDouble(value, offset);
    return offset;
}

ULONG CBinaryBuffer::AppendBytes(const void* source, ULONG count)
{
    const ULONG offset = m_length;
    Write(count, source, offset);
    // This path does not pass through WriteValue, so the block is reversed here, and only after
    // Write, which may have moved m_data.
    if (IsReversed() && count > 1)
        std::reverse(m_data + offset, m_data + offset + count);
    return offset;
}

ULONG CBinaryBuffer::AppendZeros(ULONG size)
{
    // The size must not exceed these 8 zeros; the Reserve methods ask for 2, 3 or 4.
    const BYTE zeros[8] = {};
    return AppendBytes(zeros, size);
}

// The returned offset lets the caller fill the slot later with WriteInt24, which then leaves the
// length as it is.
ULONG CBinaryBuffer::ReserveInt24()
{
    return AppendZeros(3);
}

ULONG CBinaryBuffer::ReserveUInt16()
{
    return AppendZeros(2);
}

ULONG CBinaryBuffer::ReserveUInt32()
{
    return AppendZeros(4);
}
