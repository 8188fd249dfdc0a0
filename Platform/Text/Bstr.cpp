// BSTR allocation of Platform/OleAuto.h.
//
// Layout of one allocation: [4-byte byte count][characters][4 zero bytes].
// The BSTR points at the characters. Four zero bytes (not two) end the text
// so that a BSTR with an odd byte count is still terminated as a UTF-16 text.
#include "Platform/OleAuto.h"

#include <cstdlib>
#include <cstring>

namespace
{
constexpr std::size_t kPrefix = sizeof(std::uint32_t);
constexpr std::size_t kTail = 4;
constexpr std::size_t kMaxBytes = 0x7FFFFFF0u; // larger texts are refused (null), as the 32-bit count requires

BSTR Allocate(const void* source, std::size_t byteCount) noexcept
{
    if (byteCount > kMaxBytes)
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + byteCount + kTail));
    if (!block)
        return nullptr;
    const auto count = static_cast<std::uint32_t>(byteCount);
    std::memcpy(block, &count, kPrefix);
    if (source)
        std::memcpy(block + kPrefix, source, byteCount);
    else
        std::memset(block + kPrefix, 0, byteCount);
    std::memset(block + kPrefix + byteCount, 0, kTail);
    return reinterpret_cast<BSTR>(block + kPrefix);
}

unsigned char* BlockOf(BSTR text) noexcept { return reinterpret_cast<unsigned char*>(text) - kPrefix; }

std::size_t LengthOf(const OLECHAR* text) noexcept
{
    std::size_t n = 0;
    while (text[n])
        ++n;
    return n;
}
} // namespace

BSTR SysAllocString(const OLECHAR* text) noexcept
{
    if (!text)
        return nullptr;
    return Allocate(text, LengthOf(text) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) noexcept
{
    return Allocate(text, static_cast<std::size_t>(length) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* bytes, UINT byteCount) noexcept { return Allocate(bytes, byteCount); }

INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) noexcept
{
    if (!target)
        return FALSE;
    // The new text may lie inside the old one: copy before freeing.
    const BSTR fresh = SysAllocStringLen(text, length);
    if (!fresh)
        return FALSE;
    SysFreeString(*target);
    *target = fresh;
    return TRUE;
}

INT SysReAllocString(BSTR* target, const OLECHAR* text) noexcept
{
    if (!target)
        return FALSE;
    const BSTR fresh = SysAllocString(text);
    if (!fresh && text)
        return FALSE;
    SysFreeString(*target);
    *target = fresh;
    return TRUE;
}

void SysFreeString(BSTR text) noexcept
{
    if (text)
        std::free(BlockOf(text));
}

UINT SysStringByteLen(BSTR text) noexcept
{
    if (!text)
        return 0;
    std::uint32_t count;
    std::memcpy(&count, BlockOf(text), kPrefix);
    return count;
}

UINT SysStringLen(BSTR text) noexcept { return SysStringByteLen(text) / sizeof(OLECHAR); }
