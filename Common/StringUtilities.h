// Text helpers over BSTR texts (`_bstr_t`; a null and an empty text both have
// length 0) and the counted stream string of the persisted data set.
//
// Counted stream string, little-endian:
//   offset 0, 4 bytes   n = number of bytes of the text (2 per UTF-16 unit)
//   offset 4, n bytes   the UTF-16LE code units, no terminator
//
// The search operations (GetAfterLastOf, GetBeforeFirstOf, SubString,
// ReplaceFirst, Contains, StartsWith, EndsWith, Split) work on the text's full
// length; callers pass non-null texts.
//
// Failure behaviour of the stream operations (whatever was written before a
// failure stays in the stream):
//   std::invalid_argument "CStringUtilities::WriteToStream: Stream is null" (and ReadFromStream)
//   std::runtime_error "CStringUtilities::WriteToStream: Failed writing to stream. HRESULT=<n>"
//       when a write answers anything but S_OK, or writes fewer bytes than asked
//       (then n is STG_E_MEDIUMFULL): a silently dropped text would be data loss.
//   std::runtime_error "CStringUtilities::ReadFromStream: Failed reading from stream. HRESULT=<n>"
//       when a read answers anything but S_OK, or the stream ends before the
//       count or the text is complete (then n is STG_E_READFAULT). The text is
//       read in bounded chunks, so a count larger than the stream holds fails
//       with this error instead of allocating that count up front.
//   std::runtime_error "CStringUtilities::ReadFromStream: Out of memory"
// All operations are static and thread-safe.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/ObjIdl.h"
#include "Platform/WinTypes.h"

#include <list>

class CStringUtilities
{
public:
    virtual ~CStringUtilities() = default;

    static void Append(_bstr_t& target, const WCHAR* text);
    static void Append(_bstr_t& target, const _bstr_t& text);
    static void Append(_bstr_t& target, LONG number); // decimal, "%ld"

    // The part after the last / before the first of any separator character;
    // the whole text when none occurs.
    static _bstr_t GetAfterLastOf(const _bstr_t& text, const _bstr_t& separators);
    static _bstr_t GetBeforeFirstOf(const _bstr_t& text, const _bstr_t& separators);
    // `count` characters from `start`; an empty text when start + count exceeds the length.
    static _bstr_t SubString(const _bstr_t& text, UINT start, UINT count);
    // A copy with the first occurrence of `pattern` replaced; an empty pattern
    // occurs at position 0. Fills "{0}"-style placeholders of messages.
    static _bstr_t ReplaceFirst(const _bstr_t& text, const _bstr_t& pattern, const _bstr_t& replacement);
    // Lengths differ: false. Otherwise an exact comparison, or `_wcsicmp` when ignoreCase.
    static bool IsEqual(const _bstr_t& a, const _bstr_t& b, bool ignoreCase);

    static void WriteToStream(const _bstr_t& text, IStream* stream);
    static _bstr_t ReadFromStream(IStream* stream);
    static UINT GetByteLength(const _bstr_t& text); // length times 2

    static bool Contains(const _bstr_t& text, const _bstr_t& pattern); // an empty pattern always occurs
    static bool StartsWith(const _bstr_t& text, const _bstr_t& pattern);
    // True when the text's last characters are the pattern (an empty pattern ends every text).
    static bool EndsWith(const _bstr_t& text, const _bstr_t& pattern);
    static _bstr_t ToLower(const _bstr_t& text); // CharLowerBuffW over a copy
    static _bstr_t ToUpper(const _bstr_t& text); // CharUpperBuffW over a copy
    static _bstr_t Concat(const _bstr_t& a, const _bstr_t& b);
    // Without leading and trailing tab, line feed, carriage return and space.
    static _bstr_t Trim(const _bstr_t& text);
    static bool IsWhiteSpace(WCHAR c); // tab, line feed, carriage return, space
    // Appends the pieces between separator characters to `pieces` (not cleared).
    // Empty pieces stay: "a;;b;" gives "a", "", "b", ""; an empty text gives one
    // empty piece; no separators give the whole text.
    static void Split(const _bstr_t& text, std::list<_bstr_t>& pieces, const _bstr_t& separators);
};
