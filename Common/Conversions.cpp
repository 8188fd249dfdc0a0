/*
 * Converts values to BSTR texts and texts back to numbers, booleans and bytes. Integer and plain
 * double output goes through FormatNumber. The numeric parsers meet in Parse, which runs a runtime
 * parser, checks where it stopped and turns the outcome into one of the fixed exceptions; the
 * narrower types then check their range on the wider result. The only state shared between steps
 * is errno, which has to be cleared before a parser runs and read right after it.
 */
#include "Common/Conversions.h"

#include "Common/BstrText.h"
#include "Platform/WideText.h"

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string>

using kr70_common_detail::MakeBstr;
using kr70_common_detail::TextView;

namespace
{
constexpr const char* kInputEmpty = "Input is empty";
constexpr const char* kFormatInvalid = "Input format is not valid";
constexpr const char* kOutOfRange = "Value is out of range";

// Every number is formatted into a buffer of 32 wide characters, as the
// runtime's secure formatter is given it.
constexpr std::size_t kNumberBuffer = 32;

// The format must match the promoted argument types, since nothing converts them afterwards. The
// longest results fit the buffer with its terminator: 20 characters for a 64-bit integer, 25 for a
// negative double with 18 digits and a three-digit exponent.
template <class... Args>
_bstr_t FormatNumber(const WCHAR* format, Args... args)
{
    WCHAR buffer[kNumberBuffer] = {};
    swprintf_s(buffer, kNumberBuffer, format, args...);
    return MakeBstr(buffer);
}

// Has to run before anything that reads through the pointer, RefuseMinus included.
void RequireText(const WCHAR* text)
{
    if (!text || text[0] == 0)
        throw std::invalid_argument(kInputEmpty);
}

// The unsigned parsers accept a sign after leading white space and negate in
// unsigned arithmetic; a minus anywhere before the digits is refused here.
void RefuseMinus(const WCHAR* text)
{
    const WCHAR* p = text;
    while (*p != 0 && iswspace(*p))
        ++p;
    if (*p == u'-')
        throw std::runtime_error(kFormatInvalid);
}

// Runs one of the runtime's parsers in the whole or the prefix form and maps
// its outcome to the fixed exceptions. `end` null means the whole form.
template <class T, class Parser>
T Parse(const WCHAR* text, WCHAR** end, Parser parser)
{
    // The runtime parsers set ERANGE on overflow but do not reset errno on success, so a value
    // left by earlier code would look like an overflow here.
    errno = 0;
    RequireText(text);
    WCHAR* stop = nullptr;
    const T value = parser(text, &stop);
    // For "12ab" in base 10 the parser stops at "a". The prefix form returns 12 with that
    // position, while the whole form refuses the text.
    if (end)
    {
        if (stop == text)
            throw std::runtime_error(kFormatInvalid);
        *end = stop;
    }
    else if (stop == text || *stop != 0)
    {
        throw std::runtime_error(kFormatInvalid);
    }
    // Tested after the format, so in the whole form a number that is both too large and followed
    // by other characters is reported as invalid format, not as out of range.
    if (errno == ERANGE)
    {
        errno = 0;
        throw std::runtime_error(kOutOfRange);
    }
    return value;
}

LONG ParseLong(const WCHAR* text, WCHAR** end, int base)
{
    return Parse<LONG>(text, end, [base](const WCHAR* t, WCHAR** e) { return wcstol(t, e, base); });
}

ULONG ParseUnsignedLong(const WCHAR* text, int base)
{
    // Cleared ahead of the two checks as well, so a stale error number does not survive when one
    // of them throws before Parse is reached.
    errno = 0;
    RequireText(text);
    RefuseMinus(text);
    return Parse<ULONG>(text, nullptr, [base](const WCHAR* t, WCHAR** e) { return wcstoul(t, e, base); });
}

// Length of the decimal number at the start of `text`: white space, a sign,
// digits with at most one decimal point (at least one digit) and an exponent
// with at least one digit. 0 when no number begins there. The platform's
// text-to-double would also read "inf", "nan" and hexadecimal forms; the
// conversions accept only this decimal form.
std::size_t DecimalNumberLength(const WCHAR* text)
{
    const WCHAR* p = text;
    while (*p != 0 && iswspace(*p))
        ++p;
    if (*p == u'+' || *p == u'-')
        ++p;
    std::size_t digits = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p)
        ++digits;
    // Digits on both sides of the point share one count, so "5." and ".5" are numbers of length 2,
    // while "." alone has no digit and gives 0.
    if (*p == u'.')
        for (++p; *p >= u'0' && *p <= u'9'; ++p)
            ++digits;
    if (digits == 0)
        return 0;
    if (*p == u'e' || *p == u'E')
    {
        // The exponent is scanned with a second pointer and taken over only once a digit is found.
        // For "1e+" the length stays 1, so the prefix form stops at "e" and the whole form refuses
        // the text.
        const WCHAR* q = p + 1;
        if (*q == u'+' || *q == u'-')
            ++q;
        if (*q >= u'0' && *q <= u'9')
        {
            while (*q >= u'0' && *q <= u'9')
                ++q;
            p = q;
        }
    }
    return static_cast<std::size_t>(p - text);
}

// The platform's text-to-double on the decimal number that begins the text only.
double ParseDecimal(const WCHAR* text, WCHAR** end)
{
    const std::size_t length = DecimalNumberLength(text);
    *end = const_cast<WCHAR*>(text);
    // With the end still at the start of the text, Parse sees that nothing was used up and reports
    // an invalid format; the 0.0 is never returned to a caller.
    if (length == 0)
        return 0.0;
    // The copy ends where the decimal number ends, so the runtime cannot read further. For "0x10"
    // it sees just "0" and not a hexadecimal 16. The stop position is then carried back from the
    // copy to the original text.
    const std::u16string number(text, length);
    WCHAR* stop = nullptr;
    const double value = wcstod(number.c_str(), &stop);
    *end = const_cast<WCHAR*>(text) + (stop - number.c_str());
    return value;
}

// Takes long long so that both LONG and ULONG arguments keep their value; 4294967295 stays
// positive and fails an upper bound of 65535.
void RequireRange(long long value, long long low, long long high)
{
    if (value < low || value > high)
        throw std::runtime_error(kOutOfRange);
}

int HexDigitValue(WCHAR c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    // Outside 0 to 15, so callers can tell a bad character from a digit. They must test for it
    // before shifting.
    return -1;
}
} // namespace

// ---- To text ----------------------------------------------------------------------------------

_bstr_t CConversions::to_string(const _bstr_t& value)
{
    return value;
}

_bstr_t CConversions::to_string(char value)
{
    // Going through signed char fixes the result whether or not plain char is signed on the
    // platform.
    return FormatNumber(u"%d", static_cast<int>(static_cast<signed char>(value)));
}

_bstr_t CConversions::to_string(unsigned char value)
{
    return FormatNumber(u"%d", static_cast<int>(value));
}

_bstr_t CConversions::to_string(bool value)
{
    return MakeBstr(value ? u"1" : u"0");
}

_bstr_t CConversions::to_string(VARIANT_BOOL value)
{
    return MakeBstr(value == VARIANT_TRUE ? u"VARIANT_TRUE" : u"VARIANT_FALSE");
}

_bstr_t CConversions::to_string(int value)
{
    return FormatNumber(u"%d", value);
}

_bstr_t CConversions::to_string(unsigned int value)
{
    return FormatNumber(u"%u", value);
}

_bstr_t CConversions::to_string(long value)
{
    return FormatNumber(u"%I64d", static_cast<LONGLONG>(value));
}

_bstr_t CConversions::to_string(unsigned long value)
{
    return FormatNumber(u"%I64u", static_cast<ULONGLONG>(value));
}

_bstr_t CConversions::to_string(long long value)
{
    return FormatNumber(u"%I64d", static_cast<LONGLONG>(value));
}

_bstr_t CConversions::to_string(unsigned long long value)
{
    return FormatNumber(u"%I64u", static_cast<ULONGLONG>(value));
}

_bstr_t CConversions::to_string(double value)
{
    // 17 significant digits are enough to read a double back unchanged; 18 also make rounding
    // visible, so 0.1 gives 0.100000000000000006.
    return FormatNumber(u"%.18g", value);
}

_bstr_t CConversions::to_string(double value, int decimals)
{
    // Does not use FormatNumber: the fixed-point text of 1e300 has 301 digits before the point,
    // far beyond that buffer.
    return MakeBstr(FormatFixed(value, decimals));
}

_bstr_t CConversions::to_string(const SYSTEMTIME* value)
{
    if (!value)
        throw std::invalid_argument(kInputEmpty);
    WCHAR buffer[kNumberBuffer] = {};
    // Fields are padded with zeros to a fixed width, so 7 milliseconds appear as 007.
    swprintf_s(buffer, kNumberBuffer, u"%04d-%02d-%02dT%02d:%02d:%02d.%03d", static_cast<int>(value->wYear),
               static_cast<int>(value->wMonth), static_cast<int>(value->wDay), static_cast<int>(value->wHour),
               static_cast<int>(value->wMinute), static_cast<int>(value->wSecond),
               static_cast<int>(value->wMilliseconds));
    return MakeBstr(buffer);
}

_bstr_t CConversions::to_hex_string(const BYTE* bytes, UINT length)
{
    // Throws when exactly one of the two says "no bytes": a null pointer with a length, or a
    // pointer with length 0.
    if ((bytes == nullptr) != (length == 0))
        throw std::invalid_argument("Input values are inconsistent");
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string text;
    text.reserve(static_cast<std::size_t>(length) * 2);
    for (UINT i = 0; i < length; ++i)
    {
        // The high half of the byte comes first: 0x3F gives "3" and then "F".
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return MakeBstr(text);
}

_bstr_t CConversions::to_ip_string(ULONG address)
{
    // Shifts the value instead of reading its memory, so the result does not depend on byte order:
    // 0xC0A80001 gives 192.168.0.1.
    return FormatNumber(u"%lu.%lu.%lu.%lu", (address >> 24) & 0xFFu, (address >> 16) & 0xFFu, (address >> 8) & 0xFFu,
                        address & 0xFFu);
}

VARIANT_BOOL CConversions::to_variant_bool(bool value)
{
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

bool CConversions::to_bool(VARIANT_BOOL value)
{
    return value == VARIANT_TRUE;
}

_bstr_t CConversions::remove_blanks(const _bstr_t& text)
{
    std::u16string result;
    for (WCHAR c : TextView(text))
        if (c != u' ')
            result.push_back(c);
    return MakeBstr(result);
}

// ---- Text to boolean ---------------------------------------------------------------------------

bool CConversions::to_bool(const _bstr_t& text)
{
    // TextView shows a null text as an empty one, which counts as false below. This test keeps the
    // two apart, so null ends in the exception.
    if (static_cast<const WCHAR*>(text) != nullptr)
    {
        const std::u16string_view view = TextView(text);
        if (view == u"1" || view == u"true")
            return true;
        if (view == u"0" || view == u"false" || view.empty())
            return false;
    }
    throw std::runtime_error(kFormatInvalid);
}

BOOL CConversions::to_BOOL(const _bstr_t& text)
{
    if (static_cast<const WCHAR*>(text) != nullptr)
    {
        const std::u16string_view view = TextView(text);
        // Accepts upper-case words only; "true" is valid for to_bool but refused here.
        if (view == u"1" || view == u"TRUE")
            return TRUE;
        if (view == u"0" || view == u"FALSE" || view.empty())
            return FALSE;
    }
    throw std::runtime_error(kFormatInvalid);
}

// ---- Text to number ----------------------------------------------------------------------------

LONG CConversions::to_long(const WCHAR* text, int base)
{
    return ParseLong(text, nullptr, base);
}

LONG CConversions::to_long(const WCHAR* text, WCHAR** end, int base)
{
    // A local position is always passed, because a null one would switch Parse to the whole form.
    // The caller may therefore pass null and still get prefix parsing, and its position is left
    // untouched when parsing throws.
    WCHAR* stop = nullptr;
    const LONG value = ParseLong(text, &stop, base);
    if (end)
        *end = stop;
    return value;
}

int CConversions::to_int(const WCHAR* text, int base)
{
    return ParseLong(text, nullptr, base);
}

short CConversions::to_short(const WCHAR* text, int base)
{
    const LONG value = ParseLong(text, nullptr, base);
    RequireRange(value, -32768, 32767);
    return static_cast<short>(value);
}

char CConversions::to_char(const WCHAR* text, int base)
{
    const LONG value = ParseLong(text, nullptr, base);
    // The limit applies to the number, not to the bit pattern: "FF" in base 16 is 255 and is
    // refused, as is "80" with 128.
    RequireRange(value, -128, 127);
    return static_cast<char>(value);
}

char CConversions::to_char(const _bstr_t& text, int base)
{
    return to_char(static_cast<const WCHAR*>(text), base);
}

ULONG CConversions::to_ulong(const WCHAR* text, int base)
{
    return ParseUnsignedLong(text, base);
}

UINT CConversions::to_uint(const WCHAR* text, int base)
{
    return ParseUnsignedLong(text, base);
}

USHORT CConversions::to_ushort(const WCHAR* text, int base)
{
    const ULONG value = ParseUnsignedLong(text, base);
    RequireRange(value, 0, 65535);
    return static_cast<USHORT>(value);
}

UCHAR CConversions::to_uchar(const WCHAR* text, int base)
{
    const ULONG value = ParseUnsignedLong(text, base);
    RequireRange(value, 0, 255);
    return static_cast<UCHAR>(value);
}

UCHAR CConversions::to_uchar(const _bstr_t& text, int base)
{
    return to_uchar(static_cast<const WCHAR*>(text), base);
}

LONGLONG CConversions::to_int64(const WCHAR* text)
{
    return Parse<LONGLONG>(text, nullptr, [](const WCHAR* t, WCHAR** e) { return _wcstoi64(t, e, 10); });
}

ULONGLONG CConversions::to_uint64(const WCHAR* text)
{
    errno = 0;
    RequireText(text);
    // Must come before Parse, since the runtime would accept the sign and return a large positive
    // number.
    RefuseMinus(text);
    return Parse<ULONGLONG>(text, nullptr, [](const WCHAR* t, WCHAR** e) { return _wcstoui64(t, e, 10); });
}

double CConversions::to_double(const WCHAR* text)
{
    return Parse<double>(text, nullptr, ParseDecimal);
}

double CConversions::to_double(const WCHAR* text, WCHAR** end)
{
    WCHAR* stop = nullptr;
    const double value = Parse<double>(text, &stop, ParseDecimal);
    if (end)
        *end = stop;
    return value;
}

// ---- Text to bytes -----------------------------------------------------------------------------

BYTE* CConversions::to_byte_array(const _bstr_t& text, UINT& length, bool removeBlanks)
{
    // The view below points into this text, so it has to live until the decoding is done.
    const _bstr_t source = removeBlanks ? remove_blanks(text) : text;
    const std::u16string_view chars = TextView(source);
    if (chars.empty())
    {
        length = 0;
        return nullptr;
    }
    // An odd count cannot form pairs. "1A FF" has five characters and fails here unless blanks are
    // removed; "1A  FF" with two spaces has six and fails at the digit check instead.
    if (chars.size() % 2 != 0)
        throw std::invalid_argument("Invalid argument at CConversions::to_byte_array");

    const std::size_t count = chars.size() / 2;
    // Owns the array while decoding, so a bad digit that throws frees it; release at the end hands
    // it to the caller.
    std::unique_ptr<BYTE[]> bytes(new BYTE[count]);
    for (std::size_t i = 0; i < count; ++i)
    {
        const int high = HexDigitValue(chars[2 * i]);
        const int low = HexDigitValue(chars[2 * i + 1]);
        if (high < 0 || low < 0)
            throw std::runtime_error(kFormatInvalid);
        // "1aFF" becomes the bytes 0x1A and 0xFF.
        bytes[i] = static_cast<BYTE>((high << 4) | low);
    }
    // Written only after the whole text has decoded, so an exception leaves the caller's length
    // unchanged.
    length = static_cast<UINT>(count);
    return bytes.release();
}
