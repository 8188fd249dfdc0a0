// Conversions between numbers, booleans, dates, byte arrays and texts, shared
// by the DTM library and both control libraries.
//
// Texts are BSTR texts held by `_bstr_t` or zero-terminated WCHAR strings.
// Numbers are formatted and parsed with the Windows runtime's rules (through
// Platform/WideText.h), so that texts stored or shown by one deliverable read
// back identically in another.
//
// Failure behaviour: parsers refuse bad input with standard exceptions whose
// texts are fixed and which callers compare or show:
//   std::invalid_argument "Input is empty"                 null or empty text, null date record
//   std::runtime_error    "Input format is not valid"      not a number in the required form,
//                                                          not an accepted boolean word
//   std::runtime_error    "Value is out of range"          overflow, or outside the target type
//   std::invalid_argument "Input values are inconsistent"  to_hex_string with bytes xor length
//   std::invalid_argument "Invalid argument at CConversions::to_byte_array"  odd hex text
// Conversions to text fail only for the null date record and inconsistent byte
// arguments (and with _com_error(E_OUTOFMEMORY) when no BSTR can be allocated).
//
// Whole form: the parser must use up the whole text. Prefix form (the overloads
// with an end position): the caller receives the position where parsing stopped;
// only a text without any number is refused.
//
// Unsigned parsers refuse a minus sign, also one after leading white space, and
// a hexadecimal byte pair must be two hexadecimal digits: the runtime's parsers
// would otherwise negate in unsigned arithmetic (" -5" as 4294967291) or read
// " 7" and "-1" as bytes.
//
// All operations are static and thread-safe (the runtime's error number is per thread).
#pragma once

#include "Platform/ComDef.h"
#include "Platform/OleAuto.h"
#include "Platform/WinTypes.h"

class CConversions
{
public:
    // ---- To text ----------------------------------------------------------------------------
    static _bstr_t to_string(const _bstr_t& value);
    // A raw text would otherwise be taken as a bool; pass a _bstr_t instead.
    static _bstr_t to_string(const WCHAR* value) = delete;
    static _bstr_t to_string(char value);          // "%d" of the signed byte: 0xFF gives -1
    static _bstr_t to_string(unsigned char value); // "%d": 0xFF gives 255
    static _bstr_t to_string(bool value);          // "1" or "0"
    static _bstr_t to_string(VARIANT_BOOL value);  // "VARIANT_TRUE" for -1, else "VARIANT_FALSE"
    static _bstr_t to_string(int value);           // also LONG: "%d" / "%ld"
    static _bstr_t to_string(unsigned int value);  // also ULONG: "%u" / "%lu"
    static _bstr_t to_string(long value);          // 64-bit here: "%I64d"
    static _bstr_t to_string(unsigned long value); // 64-bit here: "%I64u"
    static _bstr_t to_string(long long value);     // "%I64d"
    static _bstr_t to_string(unsigned long long value); // "%I64u"
    // "%.18g"; exponents carry a sign and at least three digits (1e+021).
    static _bstr_t to_string(double value);
    // Fixed-point text with `decimals` digits after the point (2.5, 3 gives "2.500").
    static _bstr_t to_string(double value, int decimals);
    // "YYYY-MM-DDThh:mm:ss.mmm"; the day of the week is not used.
    static _bstr_t to_string(const SYSTEMTIME* value);

    // Two upper-case hexadecimal digits per byte; no bytes and length 0 give "".
    static _bstr_t to_hex_string(const BYTE* bytes, UINT length);
    // "a.b.c.d", most significant byte first.
    static _bstr_t to_ip_string(ULONG address);
    static VARIANT_BOOL to_variant_bool(bool value);
    static bool to_bool(VARIANT_BOOL value); // true only for VARIANT_TRUE (-1)
    // A copy without the space character U+0020 (tabs and other white space stay).
    static _bstr_t remove_blanks(const _bstr_t& text);

    // ---- Text to boolean (exact, case-sensitive; a null text matches nothing) -------------------
    static bool to_bool(const _bstr_t& text); // "0", "1", "true", "false", ""
    static BOOL to_BOOL(const _bstr_t& text); // "0", "1", "TRUE", "FALSE", ""

    // ---- Text to number ------------------------------------------------------------------------
    // Base as the runtime's wcstol: 0 detects "0x" (hex) and a leading 0 (octal);
    // 16 accepts an optional "0x".
    static LONG to_long(const WCHAR* text, int base = 10);
    static LONG to_long(const WCHAR* text, WCHAR** end, int base = 10); // prefix form
    static int to_int(const WCHAR* text, int base = 10);
    static short to_short(const WCHAR* text, int base = 10); // -32768 to 32767
    static char to_char(const WCHAR* text, int base = 10);   // -128 to 127
    static char to_char(const _bstr_t& text, int base = 10);
    static ULONG to_ulong(const WCHAR* text, int base = 10);
    static UINT to_uint(const WCHAR* text, int base = 10);
    static USHORT to_ushort(const WCHAR* text, int base = 10); // below 65536
    static UCHAR to_uchar(const WCHAR* text, int base = 10);   // below 256
    static UCHAR to_uchar(const _bstr_t& text, int base = 10);
    static LONGLONG to_int64(const WCHAR* text);   // base 10
    static ULONGLONG to_uint64(const WCHAR* text); // base 10
    static double to_double(const WCHAR* text);
    static double to_double(const WCHAR* text, WCHAR** end); // prefix form

    // ---- Text to bytes -------------------------------------------------------------------------
    // Decodes pairs of hexadecimal digits (either case). Returns a new array that
    // the caller frees with delete[], or null for an empty text (length 0).
    // With removeBlanks the spaces are dropped first.
    static BYTE* to_byte_array(const _bstr_t& text, UINT& length, bool removeBlanks);
};
