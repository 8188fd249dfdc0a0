// UTF-16 text runtime: the wide-string functions of the Windows C runtime and
// of the user library, as overloads on WCHAR (char16_t) texts.
//
// The libraries above were written for a runtime whose wide character is
// 16 bits; here `wchar_t` is 32 bits, so every function below takes WCHAR.
// The functions keep the Windows names and the observable behaviour the
// callers depend on: number parsing with 32-bit LONG results and the runtime's
// error numbers, `swprintf_s` with the runtime's three-digit exponents, and the
// secure copy functions that report errors instead of writing past a buffer.
//
// Case mapping covers ASCII, Latin-1, Latin Extended-A, basic Greek and
// Cyrillic; other characters map to themselves.
//
// All functions are thread-safe (no shared state except `errno`, which is per thread).
#pragma once

#include "Platform/WinTypes.h"

#include <cstdarg>
#include <string>
#include <string_view>

using errno_t = int;
inline constexpr errno_t STRUNCATE = 80;           // the secure copy truncated, as asked with _TRUNCATE
inline constexpr std::size_t _TRUNCATE = static_cast<std::size_t>(-1);

// ---- Length, comparison, search ---------------------------------------------------------------
// A null text has length 0 here (the Windows runtime would stop the process).
std::size_t wcslen(const WCHAR* s) noexcept;
std::size_t wcsnlen(const WCHAR* s, std::size_t maxCount) noexcept;
int wcscmp(const WCHAR* a, const WCHAR* b) noexcept;                       // code-unit order
int wcsncmp(const WCHAR* a, const WCHAR* b, std::size_t count) noexcept;
int _wcsicmp(const WCHAR* a, const WCHAR* b) noexcept;                     // compares towlower of each unit
int _wcsnicmp(const WCHAR* a, const WCHAR* b, std::size_t count) noexcept;

const WCHAR* wcschr(const WCHAR* s, WCHAR c) noexcept; // finds the terminator too when c == 0
WCHAR* wcschr(WCHAR* s, WCHAR c) noexcept;
const WCHAR* wcsrchr(const WCHAR* s, WCHAR c) noexcept;
WCHAR* wcsrchr(WCHAR* s, WCHAR c) noexcept;
const WCHAR* wcsstr(const WCHAR* s, const WCHAR* pattern) noexcept; // an empty pattern is found at s
WCHAR* wcsstr(WCHAR* s, const WCHAR* pattern) noexcept;
std::size_t wcsspn(const WCHAR* s, const WCHAR* accept) noexcept;
std::size_t wcscspn(const WCHAR* s, const WCHAR* reject) noexcept;
const WCHAR* wcspbrk(const WCHAR* s, const WCHAR* accept) noexcept;
WCHAR* wcspbrk(WCHAR* s, const WCHAR* accept) noexcept;

// ---- Secure copies --------------------------------------------------------------------------
// Result 0 on success. A null destination or size 0: EINVAL. A null source:
// EINVAL with the destination emptied. Too small a destination: ERANGE with the
// destination emptied, unless wcsncpy_s is asked to truncate (_TRUNCATE), which
// copies what fits and answers STRUNCATE. Never writes beyond `size` units.
errno_t wcscpy_s(WCHAR* dst, std::size_t size, const WCHAR* src) noexcept;
errno_t wcsncpy_s(WCHAR* dst, std::size_t size, const WCHAR* src, std::size_t count) noexcept;
errno_t wcscat_s(WCHAR* dst, std::size_t size, const WCHAR* src) noexcept;
template <std::size_t N>
errno_t wcscpy_s(WCHAR (&dst)[N], const WCHAR* src) noexcept { return wcscpy_s(dst, N, src); }
template <std::size_t N>
errno_t wcsncpy_s(WCHAR (&dst)[N], const WCHAR* src, std::size_t count) noexcept { return wcsncpy_s(dst, N, src, count); }
template <std::size_t N>
errno_t wcscat_s(WCHAR (&dst)[N], const WCHAR* src) noexcept { return wcscat_s(dst, N, src); }

// ---- Characters -------------------------------------------------------------------------------
WCHAR towlower(WCHAR c) noexcept;
WCHAR towupper(WCHAR c) noexcept;
int iswspace(WCHAR c) noexcept;  // 9-13, 32, 0x85, 0xA0 and the Unicode spaces
int iswdigit(WCHAR c) noexcept;  // '0'-'9' only
int iswxdigit(WCHAR c) noexcept;
int iswalpha(WCHAR c) noexcept;  // letters of the case-mapped ranges above

// User-library text functions. The buffer forms map `length` units in place
// and return that count; a null buffer maps nothing.
DWORD CharLowerBuffW(WCHAR* text, DWORD length) noexcept;
DWORD CharUpperBuffW(WCHAR* text, DWORD length) noexcept;
WCHAR* CharLowerW(WCHAR* text) noexcept; // whole zero-terminated text; returns it
WCHAR* CharUpperW(WCHAR* text) noexcept;
// One UTF-16 unit per step: CharNextW stays on the terminator, CharPrevW stays on start.
WCHAR* CharNextW(const WCHAR* current) noexcept;
WCHAR* CharPrevW(const WCHAR* start, const WCHAR* current) noexcept;

// ---- Number parsing ----------------------------------------------------------------------------
// As the Windows runtime: leading white space, an optional sign, then digits
// of the base (2-36; base 0 detects a 0x prefix for 16 and a leading 0 for 8;
// base 16 accepts an optional 0x). `*end` receives the position after the last
// digit used, or `text` itself when no number was found (result 0).
// Overflow sets errno to ERANGE and clamps: wcstol to LONG_MIN/LONG_MAX of a
// 32-bit LONG, wcstoul/_wcstoui64 to their maximum. The unsigned parsers
// accept a minus sign and negate in unsigned arithmetic (" -5" gives 4294967291).
// An invalid base gives 0 with errno EINVAL.
LONG wcstol(const WCHAR* text, WCHAR** end, int base) noexcept;
ULONG wcstoul(const WCHAR* text, WCHAR** end, int base) noexcept;
LONGLONG _wcstoi64(const WCHAR* text, WCHAR** end, int base) noexcept;
ULONGLONG _wcstoui64(const WCHAR* text, WCHAR** end, int base) noexcept;
// Decimal floating point (digits, one '.', exponent), also "inf", "infinity",
// "nan" and hexadecimal "0x1.8p3"; independent of the process locale. Overflow
// gives +-HUGE_VAL and an underflowing result gives the nearest value (0 or a
// denormal); both set errno to ERANGE.
double wcstod(const WCHAR* text, WCHAR** end) noexcept;
int _wtoi(const WCHAR* text) noexcept; // wcstol base 10 without an end position
LONG _wtol(const WCHAR* text) noexcept;

// ---- Scanning ------------------------------------------------------------------------------------
// swscanf over UTF-16 texts, for the field forms "%04d-%02d-%02d", "%d-%d" and
// "%I64d". The form is matched from the start of the text:
//   %d          skips white space, then reads an optional sign and decimal
//               digits (at least one), at most `width` characters of sign and
//               digits when a width is given ("%04d": the leading 0 is
//               accepted and means nothing; "%01d" reads one character);
//               size prefixes (h, l, ll, I64) are accepted; the value goes
//               into the target's type and saturates at its limits;
//   a blank     (space, tab, line breaks) matches any run of white space, also none;
//   %%          matches "%"; any other character must be the text's next one.
// Matching stops at the first mismatch. The result is the count of converted
// fields, or -1 when the text ends before the first conversion (an empty or
// blank text). Any other directive stops the scan; so does a form with more
// conversions than targets. Targets: short, int (LONG), long or long long
// (LONGLONG). Thread-safe; never reads past either terminator.
enum class Kr70ScanType
{
    Int16,
    Int32,
    Int64,
};
struct Kr70ScanTarget
{
    Kr70ScanType type;
    void* where;
};
int Kr70ScanWide(const WCHAR* text, const WCHAR* form, const Kr70ScanTarget* targets, std::size_t count) noexcept;

inline Kr70ScanTarget Kr70ScanTargetOf(short* p) noexcept { return {Kr70ScanType::Int16, p}; }
inline Kr70ScanTarget Kr70ScanTargetOf(int* p) noexcept { return {Kr70ScanType::Int32, p}; }
inline Kr70ScanTarget Kr70ScanTargetOf(long* p) noexcept
{
    static_assert(sizeof(long) == 8, "long is 64 bits on this platform");
    return {Kr70ScanType::Int64, p};
}
inline Kr70ScanTarget Kr70ScanTargetOf(long long* p) noexcept { return {Kr70ScanType::Int64, p}; }

template <class... Targets>
int swscanf(const WCHAR* text, const WCHAR* form, Targets*... targets) noexcept
{
    const Kr70ScanTarget list[sizeof...(Targets) + 1] = {Kr70ScanTargetOf(targets)..., {Kr70ScanType::Int32, nullptr}};
    return Kr70ScanWide(text, form, list, sizeof...(Targets));
}

// ---- Formatting ---------------------------------------------------------------------------------
// Writes into `buffer` (capacity `count` units, terminator included) and
// returns the number of units written without the terminator. When the text
// does not fit, or the format is invalid, the result is -1 and the buffer
// holds an empty text (count > 0).
//
// Conversions: %d %i %u %x %X %o %c %s %S %f %F %e %E %g %G %a %A %p %n(unsupported: -1) %%,
// flags - + space # 0, width and precision (numbers or *), size prefixes
// h hh l ll I32 I64 z j t L w. Argument types: %d with no prefix or `l` takes
// an int/LONG, `ll`/`I64` a LONGLONG, `z` a size_t; %s and %ls take a
// `const WCHAR*`; %S and %hs take a narrow UTF-8 `const char*`; %c takes a
// WCHAR (promoted to int), %hc a char. A null text prints "(null)".
// Exponents of %e/%g have a sign and at least three digits ("1e+021").
int swprintf_s(WCHAR* buffer, std::size_t count, const WCHAR* format, ...) noexcept;
int vswprintf_s(WCHAR* buffer, std::size_t count, const WCHAR* format, va_list args) noexcept;
template <std::size_t N, class... Args>
int swprintf_s(WCHAR (&buffer)[N], const WCHAR* format, Args... args) noexcept
{
    return swprintf_s(buffer, N, format, args...);
}
// Same conversions, into a growing string (for the platform's own texts).
std::u16string FormatWide(const WCHAR* format, ...) noexcept;
std::u16string VFormatWide(const WCHAR* format, va_list args) noexcept;

// Fixed-point text with `decimals` digits after the point (rounded to
// nearest, ties as the exact binary value decides), as a wide stream with
// `std::fixed` and that precision writes it. Negative decimals count as 0.
std::u16string FormatFixed(double value, int decimals);

// ---- UTF conversions (file names, logs, console) --------------------------------------------------
// Unpaired surrogates and malformed UTF-8 become U+FFFD. A null text gives "".
std::string WideToUtf8(const WCHAR* text);
std::string WideToUtf8(std::u16string_view text);
std::u16string Utf8ToWide(std::string_view text);
std::u16string Utf8ToWide(const char* text); // null gives ""
