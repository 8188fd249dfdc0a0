/*
 * Gives a parameter's value a fixed place in its memory's buffers and moves bytes to and from it.
 * Place has to run first, since it sets the offset that the other operations share. The main and
 * the current buffer may be the same object: GetData reads the main one, ReadBits and WriteBits
 * use the current one, and CopyIntoBuffers writes both.
 */
#include "DeviceModel/Parameters/ValueWrapper.h"

#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/BinaryBuffer.h"
#include "Framework/Threading/AutoLock.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

CValueWrapper::CValueWrapper(ULONG typeCode, IVirtualMemory* memory, ULONG parameterId)
    : m_pMemory(memory), m_parameterId(parameterId), m_typeCode(static_cast<USHORT>(typeCode))
{
}

// Takes the size as an argument because constructors call it, where the virtual GetSize would not
// reach an override in a more derived class. Only the main buffer is grown here; a separate
// working copy made earlier stays shorter.
void CValueWrapper::Place(ULONG size)
{
    CBinaryBuffer& main = Main();
    const ULONG offset = main.GetLength();
    main.EnsureSize(offset + size);
    // Zeros written from a block of the library's own, a piece at a time
    // for a value larger than it (every parameter of every memory is placed).
    static constexpr BYTE kZeros[64] = {};
    // 100 bytes go out as 64 and then 36; a size of 0 writes nothing but still gets an offset.
    for (ULONG written = 0; written < size;)
    {
        const ULONG piece = std::min<ULONG>(size - written, sizeof kZeros);
        main.Write(piece, kZeros, offset + written);
        written += piece;
    }
    m_offset = offset;
}

CBinaryBuffer& CValueWrapper::Current() const
{
    return *m_pMemory->GetBuffer(true);
}

CBinaryBuffer& CValueWrapper::Main() const
{
    return *m_pMemory->GetBuffer(false);
}

const BYTE* CValueWrapper::GetData(USHORT index)
{
    if (m_typeCode == EUnknownValueType)
        throw std::exception();
    const CBinaryBuffer& main = Main();
    // The sum is 64-bit so that it cannot wrap. Offset 10 with size 4 in a buffer of 12 bytes
    // gives 14 and throws.
    if (static_cast<ULONGLONG>(m_offset) + GetSize(index) > main.GetLength())
        throw std::exception();
    return main.GetData() + m_offset;
}

void CValueWrapper::CopyIntoBuffers(const BYTE* data)
{
    const ULONG size = GetSize(kWholeValue);
    // One lock covers both writes. The data must hold as many bytes as the whole value; nothing is
    // notified, unlike in WriteCurrentAndNotify.
    CValuesGuard lock(m_pMemory->ValuesLock());
    CBinaryBuffer& current = Current();
    current.EnsureSize(m_offset + size);
    current.Write(size, data, m_offset);
    CBinaryBuffer& main = Main();
    // When both are one buffer, the first write has already done the work.
    if (&main != &current)
    {
        main.EnsureSize(m_offset + size);
        main.Write(size, data, m_offset);
    }
}

void CValueWrapper::SetData(const BYTE* data, USHORT index)
{
    if (index != kWholeValue)
        throw std::exception();
    CopyIntoBuffers(data);
}

bool CValueWrapper::Compare(IValueWrapper& other, USHORT index)
{
    // Sizes are compared first, because memcmp reads the same count from both sides.
    const ULONG size = GetSize(index);
    if (size != other.GetSize(index))
        return false;
    return std::memcmp(GetData(index), other.GetData(index), size) == 0;
}

bool CValueWrapper::CompareWithBuffer(const CBinaryBuffer& buffer, USHORT index)
{
    // Bytes beyond the other buffer's end (values placed after a working copy
    // was made) read as the zeros that growing it would give.
    const ULONG size = GetSize(index);
    const BYTE* mine = GetData(index);
    for (ULONG i = 0; i < size; ++i)
    {
        // With offset 8, size 4 and a buffer of 10 bytes, the last two bytes are compared with 0.
        const ULONGLONG at = static_cast<ULONGLONG>(m_offset) + i;
        const BYTE theirs = at < buffer.GetLength() ? buffer.GetData()[at] : 0;
        if (mine[i] != theirs)
            return false;
    }
    return true;
}

// Sets the main buffer's bytes against the current ones, so a write that reached only a separate
// working copy shows up as a change.
bool CValueWrapper::IsUnchanged(USHORT index)
{
    return CompareWithBuffer(Current(), index);
}

// Counts `at` from the start of the value, not of the buffer. The lock is released before the
// notification.
void CValueWrapper::WriteCurrentAndNotify(const BYTE* bytes, ULONG count, ULONG at)
{
    {
        CValuesGuard lock(m_pMemory->ValuesLock());
        CBinaryBuffer& current = Current();
        current.EnsureSize(m_offset + at + count);
        current.Write(count, bytes, m_offset + at);
    }
    Notify();
}

void CValueWrapper::Notify()
{
    m_pMemory->NotifyValueChanged(m_parameterId);
}

// Takes no lock itself; CUnsignedValueWrapper::Store holds it around the read and the write
// together.
ULONG CValueWrapper::ReadBits(ULONG size) const
{
    const CBinaryBuffer& buffer = Current();
    switch (size)
    {
    case 1:
    {
        BYTE value = 0;
        if (buffer.Read(m_offset, &value, 1) != 1)
            throw std::runtime_error("Invalid index at CBinaryBuffer::Read");
        return value;
    }
    case 2: return buffer.ReadUInt16(m_offset);
    case 3: return buffer.ReadUInt24(m_offset);
    default: return buffer.ReadUInt32(m_offset);
    }
}

// Locking and notifying are left to the caller. Bits above the size are cut: 0x1FF with size 1
// stores FF.
void CValueWrapper::WriteBits(ULONG bits, ULONG size)
{
    CBinaryBuffer& buffer = Current();
    switch (size)
    {
    case 1:
    {
        const BYTE byte = static_cast<BYTE>(bits);
        buffer.Write(1, &byte, m_offset);
        break;
    }
    case 2: buffer.WriteUInt16(static_cast<USHORT>(bits), m_offset); break;
    case 3: buffer.WriteUInt24(bits, m_offset); break;
    default: buffer.WriteUInt32(bits, m_offset); break;
    }
}
