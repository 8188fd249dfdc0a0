/*
 * Implements the text helpers and the counted stream string. The helpers view their texts as
 * UTF-16 ranges, work on positions or on a std::u16string copy, and return a new text, so of the
 * texts passed in only the target of Append changes. WriteToStream and ReadFromStream are a pair
 * that must keep the same layout: a byte count, then that many bytes. Their failures pass through
 * StreamError, which itself uses ReplaceFirst to build the message.
 */
#include "Common/StringUtilities.h"

#include "Common/BstrText.h"
#include "Common/Conversions.h"
#include "Platform/WideText.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>
#include <vector>

using kr70_common_detail::MakeBstr;
using kr70_common_detail::TextView;

// Only the text units depend on this; the four count bytes are built and read by shifts, whatever
// the host order.
static_assert(std::endian::native == std::endian::little,
              "counted stream strings are written as the host's UTF-16 units; the host must be little-endian");

namespace
{
// Texts longer than this are read in pieces of this size, so that memory grows
// only with the bytes the stream really delivers.
constexpr ULONG kReadChunk = 64 * 1024;

// The HRESULT appears as a signed decimal: STG_E_READFAULT (0x8003001E) is shown as -2147287010.
std::runtime_error StreamError(const WCHAR* message, HRESULT hr)
{
    const _bstr_t text = CStringUtilities::ReplaceFirst(_bstr_t(message), _bstr_t(u"{0}"),
                                                        CConversions::to_string(static_cast<LONG>(hr)));
    return std::runtime_error(WideToUtf8(TextView(text)));
}

std::runtime_error WriteError(HRESULT hr)
{
    return StreamError(u"CStringUtilities::WriteToStream: Failed writing to stream. HRESULT={0}", hr);
}

std::runtime_error ReadError(HRESULT hr)
{
    return StreamError(u"CStringUtilities::ReadFromStream: Failed reading from stream. HRESULT={0}", hr);
}

// Reads exactly `count` bytes or fails with the reader's error.
void ReadExactly(IStream* stream, void* target, ULONG count)
{
    ULONG got = 0;
    const HRESULT hr = stream->Read(target, count, &got);
    // Compared with S_OK rather than tested by FAILED, because S_FALSE is a success code and would
    // otherwise pass as a complete read.
    if (hr != S_OK)
        throw ReadError(hr);
    if (got != count)
        throw ReadError(STG_E_READFAULT);
}

// The caller owns the returned BSTR; both callers attach it to a _bstr_t with `false`, which takes
// it over without a copy. With null `bytes` the content is uninitialised and must be filled before
// use.
BSTR AllocateBytes(const char* bytes, ULONG count)
{
    BSTR text = ::SysAllocStringByteLen(bytes, count);
    if (!text)
        throw std::runtime_error("CStringUtilities::ReadFromStream: Out of memory");
    return text;
}

// A `from` equal to the length is allowed and finds nothing; Split needs this after a separator in
// last place.
std::u16string_view::size_type FindAnyOf(std::u16string_view text, std::u16string_view characters,
                                         std::u16string_view::size_type from)
{
    if (characters.empty())
        return std::u16string_view::npos;
    return text.find_first_of(characters, from);
}
} // namespace

void CStringUtilities::Append(_bstr_t& target, const WCHAR* text)
{
    target += _bstr_t(text);
}

void CStringUtilities::Append(_bstr_t& target, const _bstr_t& text)
{
    target += text;
}

void CStringUtilities::Append(_bstr_t& target, LONG number)
{
    target += CConversions::to_string(number);
}

_bstr_t CStringUtilities::GetAfterLastOf(const _bstr_t& text, const _bstr_t& separators)
{
    const std::u16string_view view = TextView(text);
    const std::u16string_view chars = TextView(separators);
    const auto pos = chars.empty() ? std::u16string_view::npos : view.find_last_of(chars);
    if (pos == std::u16string_view::npos)
        return MakeBstr(view);
    // A separator in last place makes pos + 1 equal to the length, which substr accepts: "a." with
    // "." gives an empty text.
    return MakeBstr(view.substr(pos + 1));
}

_bstr_t CStringUtilities::GetBeforeFirstOf(const _bstr_t& text, const _bstr_t& separators)
{
    const std::u16string_view view = TextView(text);
    const auto pos = FindAnyOf(view, TextView(separators), 0);
    if (pos == std::u16string_view::npos)
        return MakeBstr(view);
    return MakeBstr(view.substr(0, pos));
}

_bstr_t CStringUtilities::SubString(const _bstr_t& text, UINT start, UINT count)
{
    const std::u16string_view view = TextView(text);
    // The sum is made in 64 bits: in 32 bits, start 0xFFFFFFFF and count 2 would wrap to 1, pass
    // the check and make substr throw.
    if (static_cast<unsigned long long>(start) + count > view.size())
        return MakeBstr(u"");
    return MakeBstr(view.substr(start, count));
}

_bstr_t CStringUtilities::ReplaceFirst(const _bstr_t& text, const _bstr_t& pattern, const _bstr_t& replacement)
{
    const std::u16string_view view = TextView(text);
    const std::u16string_view find = TextView(pattern);
    const auto pos = view.find(find);
    if (pos == std::u16string_view::npos)
        return MakeBstr(view);
    // The replacement is not searched again, so a pattern inside it stays as it is. An empty
    // pattern puts the replacement in front of the whole text.
    std::u16string result(view.substr(0, pos));
    result += TextView(replacement);
    result += view.substr(pos + find.size());
    return MakeBstr(result);
}

bool CStringUtilities::IsEqual(const _bstr_t& a, const _bstr_t& b, bool ignoreCase)
{
    const std::u16string_view left = TextView(a);
    const std::u16string_view right = TextView(b);
    if (left.size() != right.size())
        return false;
    // Makes a null and an empty text equal, and keeps the null pointer a null _bstr_t converts to
    // away from _wcsicmp.
    if (left.empty())
        return true;
    if (ignoreCase)
        return _wcsicmp(static_cast<const WCHAR*>(a), static_cast<const WCHAR*>(b)) == 0;
    return left == right;
}

void CStringUtilities::WriteToStream(const _bstr_t& text, IStream* stream)
{
    if (!stream)
        throw std::invalid_argument("CStringUtilities::WriteToStream: Stream is null");

    const ULONG byteCount = GetByteLength(text);
    // Lowest byte first: a text of 150 units has 300 bytes (0x12C), written as 2C 01 00 00.
    const BYTE count[4] = {static_cast<BYTE>(byteCount), static_cast<BYTE>(byteCount >> 8),
                           static_cast<BYTE>(byteCount >> 16), static_cast<BYTE>(byteCount >> 24)};
    ULONG written = 0;
    HRESULT hr = stream->Write(count, sizeof count, &written);
    if (hr != S_OK)
        throw WriteError(hr);
    if (written != sizeof count)
        throw WriteError(STG_E_MEDIUMFULL);
    // An empty text consists of its count alone; ReadFromStream stops at the same point, so the
    // next item in the stream stays aligned.
    if (byteCount == 0)
        return;

    written = 0;
    hr = stream->Write(static_cast<const WCHAR*>(text), byteCount, &written);
    if (hr != S_OK)
        throw WriteError(hr);
    if (written != byteCount)
        throw WriteError(STG_E_MEDIUMFULL);
}

_bstr_t CStringUtilities::ReadFromStream(IStream* stream)
{
    if (!stream)
        throw std::invalid_argument("CStringUtilities::ReadFromStream: Stream is null");

    BYTE count[4] = {};
    ReadExactly(stream, count, sizeof count);
    // Each byte is widened to ULONG before its shift; as a promoted int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    const ULONG byteCount = static_cast<ULONG>(count[0]) | (static_cast<ULONG>(count[1]) << 8) |
                            (static_cast<ULONG>(count[2]) << 16) | (static_cast<ULONG>(count[3]) << 24);
    if (byteCount == 0)
        return MakeBstr(u"");

    if (byteCount <= kReadChunk)
    {
        // Reads straight into the BSTR's own buffer. The _bstr_t owns it before the read starts,
        // so it is freed if ReadExactly throws.
        _bstr_t result(AllocateBytes(nullptr, byteCount), false);
        ReadExactly(stream, static_cast<WCHAR*>(result), byteCount);
        return result;
    }

    // A large count is trusted only as far as the stream delivers.
    std::vector<char> bytes;
    ULONG total = 0;
    while (total < byteCount)
    {
        // A count of 150000 is read as 65536, 65536 and 18928 bytes. The last piece is cut to the
        // remainder, so bytes that follow the text stay in the stream.
        const ULONG piece = std::min(kReadChunk, byteCount - total);
        bytes.resize(static_cast<std::size_t>(total) + piece);
        // The target address is taken anew each round because resize may have moved the buffer.
        ReadExactly(stream, bytes.data() + total, piece);
        total += piece;
    }
    return _bstr_t(AllocateBytes(bytes.data(), byteCount), false);
}

UINT CStringUtilities::GetByteLength(const _bstr_t& text)
{
    return text.length() * 2;
}

bool CStringUtilities::Contains(const _bstr_t& text, const _bstr_t& pattern)
{
    return TextView(text).find(TextView(pattern)) != std::u16string_view::npos;
}

bool CStringUtilities::StartsWith(const _bstr_t& text, const _bstr_t& pattern)
{
    // An empty pattern is found at position 0 and so starts every text.
    return TextView(text).find(TextView(pattern)) == 0;
}

bool CStringUtilities::EndsWith(const _bstr_t& text, const _bstr_t& pattern)
{
    return TextView(text).ends_with(TextView(pattern));
}

_bstr_t CStringUtilities::ToLower(const _bstr_t& text)
{
    std::u16string copy(TextView(text));
    // The length is passed explicitly and the mapping is done in place, unit by unit, so the text
    // keeps its length.
    CharLowerBuffW(copy.data(), static_cast<DWORD>(copy.size()));
    return MakeBstr(copy);
}

_bstr_t CStringUtilities::ToUpper(const _bstr_t& text)
{
    std::u16string copy(TextView(text));
    CharUpperBuffW(copy.data(), static_cast<DWORD>(copy.size()));
    return MakeBstr(copy);
}

_bstr_t CStringUtilities::Concat(const _bstr_t& a, const _bstr_t& b)
{
    std::u16string result(TextView(a));
    result += TextView(b);
    return MakeBstr(result);
}

_bstr_t CStringUtilities::Trim(const _bstr_t& text)
{
    const std::u16string_view view = TextView(text);
    // The end is cut first and then bounds the start, so a text of white space only ends with both
    // at 0 and gives an empty text. For " a b " the end becomes 4 and the start 1, leaving "a b".
    std::size_t end = view.size();
    while (end > 0 && IsWhiteSpace(view[end - 1]))
        --end;
    std::size_t start = 0;
    while (start < end && IsWhiteSpace(view[start]))
        ++start;
    return MakeBstr(view.substr(start, end - start));
}

bool CStringUtilities::IsWhiteSpace(WCHAR c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

void CStringUtilities::Split(const _bstr_t& text, std::list<_bstr_t>& pieces, const _bstr_t& separators)
{
    const std::u16string_view view = TextView(text);
    const std::u16string_view chars = TextView(separators);
    std::size_t start = 0;
    for (;;)
    {
        // For "a;;b;" the separators are found at 1, 2 and 4, with starts 0, 2, 3 and 5. The last
        // start equals the length, so the final substr is empty and still valid.
        const auto pos = FindAnyOf(view, chars, start);
        if (pos == std::u16string_view::npos)
        {
            pieces.push_back(MakeBstr(view.substr(start)));
            return;
        }
        pieces.push_back(MakeBstr(view.substr(start, pos - start)));
        start = pos + 1;
    }
}
