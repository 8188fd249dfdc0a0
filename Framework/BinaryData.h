// CBinaryData: a plain byte array that the HART identification fills from
// hexadecimal reply text.
//
// Failures:
//   std::invalid_argument "Invalid index at CBinaryData::operator[]"  index at or beyond the size
//   SetFromHexString passes on the exceptions of CConversions::to_byte_array
//   and then leaves the data unchanged.
// Not thread-safe: an object belongs to one thread at a time.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class CBinaryData
{
public:
    CBinaryData();
    virtual ~CBinaryData();
    CBinaryData(const CBinaryData&) = delete;
    CBinaryData& operator=(const CBinaryData&) = delete;

    // Grows the allocation to `size` bytes when the capacity is smaller, keeping
    // the bytes and zero-filling from the size in use.
    void EnsureSize(ULONG size);
    void Clear();
    // Holds exactly a copy of the bytes; null or 0 clears.
    void Assign(const BYTE* source, ULONG count);
    // The decoded hexadecimal text (pairs of hexadecimal digits; spaces dropped first with removeBlanks).
    void SetFromHexString(const _bstr_t& text, bool removeBlanks);
    // The byte at the index.
    BYTE* operator[](ULONG index);

    ULONG GetSize() const { return m_size; }

private:
    BYTE* m_data;
    ULONG m_size;
    ULONG m_capacity;
};
