/*
 * Keeps an owned byte buffer in which the bytes in use (m_size) may be fewer than those allocated
 * (m_capacity). Hexadecimal text is decoded first and then goes through Assign, which grows the
 * buffer with EnsureSize; shorter contents reuse the allocation.
 */
#include "Framework/BinaryData.h"

#include "Common/Conversions.h"

#include <cstring>
#include <memory>
#include <stdexcept>

CBinaryData::CBinaryData() : m_data(nullptr), m_size(0), m_capacity(0)
{
}

CBinaryData::~CBinaryData()
{
    Clear();
}

void CBinaryData::EnsureSize(ULONG size)
{
    if (m_capacity >= size)
        return;
    // Allocated before the old block is freed, so a failed allocation leaves the object as it was.
    BYTE* grown = new BYTE[size];
    if (m_capacity > 0)
        std::memcpy(grown, m_data, m_capacity);
    delete[] m_data;
    m_data = grown;
    m_capacity = size;
    // With 4 bytes in use and 4 allocated, EnsureSize(10) zeroes bytes 4 to 9; m_size stays 4, so
    // operator[] still rejects them.
    std::memset(m_data + m_size, 0, m_capacity - m_size);
}

void CBinaryData::Clear()
{
    delete[] m_data;
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}

void CBinaryData::Assign(const BYTE* source, ULONG count)
{
    if (!source || count == 0)
    {
        Clear();
        return;
    }
    EnsureSize(count);
    std::memcpy(m_data, source, count);
    m_size = count;
}

void CBinaryData::SetFromHexString(const _bstr_t& text, bool removeBlanks)
{
    UINT length = 0;
    const std::unique_ptr<BYTE[]> bytes(CConversions::to_byte_array(text, length, removeBlanks));
    Assign(bytes.get(), length);
}

BYTE* CBinaryData::operator[](ULONG index)
{
    if (index >= m_size)
        throw std::invalid_argument("Invalid index at CBinaryData::operator[]");
    return m_data + index;
}
