// Internal helpers of the common library: viewing a `_bstr_t` as a UTF-16
// string view (its full length, a null text as empty) and making a `_bstr_t`
// from a view. Not part of the library's public surface.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/OleAuto.h"

#include <string_view>

namespace kr70_common_detail
{
inline std::u16string_view TextView(const _bstr_t& text)
{
    const WCHAR* chars = static_cast<const WCHAR*>(text);
    return chars ? std::u16string_view(chars, text.length()) : std::u16string_view();
}

// A non-null BSTR holding exactly `text` (an empty view gives an empty, non-null
// text). Raises _com_error(E_OUTOFMEMORY) when no BSTR can be allocated.
inline _bstr_t MakeBstr(std::u16string_view text)
{
    BSTR raw = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!raw)
        throw _com_error(E_OUTOFMEMORY);
    return _bstr_t(raw, false);
}
} // namespace kr70_common_detail
