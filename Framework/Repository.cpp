#include "Framework/Repository.h"

#include "Framework/StreamWrapper.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>

bool CRepository::NameOrder::operator()(const _bstr_t& a, const _bstr_t& b) const
{
    const WCHAR* pA = static_cast<const WCHAR*>(a);
    const WCHAR* pB = static_cast<const WCHAR*>(b);
    if (pA == nullptr || pB == nullptr)
        return pA == nullptr && pB != nullptr;
    // Code unit by code unit, each an unsigned 16-bit number; the names of
    // one object share long beginnings (a channel's id before each of its
    // properties), which are passed over four units at a time.
    const std::size_t lengthA = a.length();
    const std::size_t lengthB = b.length();
    const std::size_t common = std::min(lengthA, lengthB);
    std::size_t i = 0;
    while (i + 4 <= common && std::memcmp(pA + i, pB + i, 4 * sizeof(WCHAR)) == 0)
        i += 4;
    for (; i < common; ++i)
        if (pA[i] != pB[i])
            return static_cast<char16_t>(pA[i]) < static_cast<char16_t>(pB[i]);
    return lengthA < lengthB;
}

void CRepository::SetItem(const _bstr_t& name, const VARIANT& value)
{
    _variant_t copy(value); // raises _com_error when the value cannot be copied
    m_items.insert_or_assign(name, std::move(copy));
    m_dirty = true;
}

_variant_t CRepository::GetItem(const _bstr_t& name)
{
    const auto it = m_items.find(name);
    if (it == m_items.end())
        throw std::runtime_error("CRepository: Item not found");
    return it->second;
}

bool CRepository::FindItem(const _bstr_t& name, _variant_t& value)
{
    const auto it = m_items.find(name);
    if (it == m_items.end())
        return false;
    value = it->second;
    return true;
}

void CRepository::Save(CStreamWrapper& stream)
{
    stream.WriteDWORD(static_cast<DWORD>(m_items.size()));
    for (const auto& [name, value] : m_items)
    {
        stream.WriteString(name);
        stream.WriteVariant(value);
    }
}

void CRepository::Load(CStreamWrapper& stream)
{
    const DWORD count = stream.ReadDWORD();
    // Each entry is read from the stream before it is stored, so a forged
    // count ends at the stream's end with the stream error, not in a big
    // allocation.
    for (DWORD i = 0; i < count; ++i)
    {
        const _bstr_t name = stream.ReadString();
        const _variant_t value = stream.ReadVariant();
        SetItem(name, value);
    }
    m_dirty = false;
}
