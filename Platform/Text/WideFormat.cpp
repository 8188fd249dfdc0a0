// swprintf_s and friends of Platform/WideText.h. The output is what the
// Windows C runtime writes for the same format: three-digit exponents,
// "(null)" for null texts, %S as the narrow text, 16 upper-case digits for %p.
#include "Platform/WideText.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace
{
// Holds the va_list in a struct so that Format can take it by reference. On some platforms va_list
// is an array type that turns into a pointer when passed as a parameter.
struct ArgList
{
    va_list ap;
};

// Decides which type Format reads from the argument list. Default and Long share the 32-bit branch
// there, so %ld reads an int even where the platform's long has 64 bits.
enum class Size
{
    Default,
    Char,  // hh
    Short, // h
    Long,  // l (32 bits, as LONG)
    Wide64 // ll, I64, L (integers), z, j, t, I
};

// What Format has parsed of one conversion. The formatting functions take it read-only and append
// to the output through AppendPadded.
struct Field
{
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    int width = 0;
    // -1 means no precision was given, which differs from 0: %d of 0 prints "0", while %.0d of 0
    // prints nothing.
    int precision = -1;
    Size size = Size::Default;
    // Used by %c and %s, which are wide without it. %C and %S are narrow by default and look at
    // wideText instead.
    bool narrowText = false; // h prefix for %c/%s
    bool wideText = false;   // l/w prefix for %c/%s
};

void Pad(std::u16string& out, std::size_t count, char16_t c) { out.append(count, c); }

// Appends `body` (which may start with a sign or 0x prefix of `prefixLength`
// units) with the width of the field.
void AppendPadded(std::u16string& out, const Field& field, const std::u16string& body, std::size_t prefixLength,
                  bool zeroAllowed)
{
    // A width is a minimum: a longer body is written whole, never cut.
    const std::size_t width = field.width > 0 ? static_cast<std::size_t>(field.width) : 0;
    if (body.size() >= width)
    {
        out += body;
        return;
    }
    const std::size_t fill = width - body.size();
    // Left alignment is tested first, so '-' overrides '0' and the fill is spaces on the right.
    if (field.left)
    {
        out += body;
        Pad(out, fill, u' ');
    }
    else if (field.zero && zeroAllowed)
    {
        // Zeros go between prefix and digits: "-5" with prefixLength 1 and width 5 becomes
        // "-0005". With spaces the fill stands before the sign instead.
        out.append(body, 0, prefixLength);
        Pad(out, fill, u'0');
        out.append(body, prefixLength, std::u16string::npos);
    }
    else
    {
        Pad(out, fill, u' ');
        out += body;
    }
}

// The cast to unsigned char keeps a byte above 0x7F from being sign-extended into a wrong UTF-16
// unit.
std::u16string Ascii(const char* s)
{
    std::u16string r;
    for (; *s; ++s)
        r.push_back(static_cast<unsigned char>(*s));
    return r;
}

void FormatInteger(std::u16string& out, const Field& field, char conv, ULONGLONG magnitude, bool negative)
{
    const unsigned base = (conv == 'x' || conv == 'X' || conv == 'p') ? 16 : (conv == 'o') ? 8 : 10;
    const char* digitsOf = (conv == 'X' || conv == 'p') ? "0123456789ABCDEF" : "0123456789abcdef";
    std::u16string digits;
    // A magnitude of 0 leaves `digits` empty; the default precision of 1 then supplies the single
    // "0".
    for (ULONGLONG v = magnitude; v != 0; v /= base)
        digits.insert(digits.begin(), static_cast<char16_t>(digitsOf[v % base]));
    const int precision = field.precision < 0 ? 1 : field.precision;
    if (digits.size() < static_cast<std::size_t>(precision))
        digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), u'0');
    std::u16string prefix;
    // Sign flags count only for the signed conversions, and '+' wins over a space.
    if (conv == 'd' || conv == 'i')
    {
        if (negative)
            prefix = u"-";
        else if (field.plus)
            prefix = u"+";
        else if (field.space)
            prefix = u" ";
    }
    else if (field.alt && magnitude != 0 && (conv == 'x' || conv == 'X'))
        prefix = conv == 'x' ? u"0x" : u"0X";
    else if (field.alt && conv == 'o' && (digits.empty() || digits[0] != u'0'))
        digits.insert(digits.begin(), u'0');
    // An explicit precision switches the zero flag off: %05.3d of 7 gives "  007", not "00007".
    AppendPadded(out, field, prefix + digits, prefix.size(), field.precision < 0);
}

// Widens every exponent of a C library number text to at least three digits.
std::string WidenExponent(const std::string& s)
{
    // Texts without an exponent, such as those of %f, come back unchanged.
    const std::size_t e = s.find_first_of("eE");
    if (e == std::string::npos || e + 1 >= s.size() || (s[e + 1] != '+' && s[e + 1] != '-'))
        return s;
    const std::size_t digitsStart = e + 2;
    const std::size_t digitCount = s.size() - digitsStart;
    if (digitCount >= 3)
        return s;
    // For "1e+05" the digits start at index 3 and there are two, so one zero goes in after the
    // sign: "1e+005".
    std::string r = s.substr(0, digitsStart);
    r.append(3 - digitCount, '0');
    r.append(s, digitsStart, std::string::npos);
    return r;
}

// Lets the C library produce the digits, then adjusts the text. Width, '-' and '0' are not passed
// to snprintf, because the exponent may still grow; AppendPadded applies them to the final length.
void FormatFloat(std::u16string& out, const Field& field, char conv, double value)
{
    std::u16string body;
    std::size_t prefixLength = 0;
    bool zeroAllowed = true;
    const bool upper = conv == 'E' || conv == 'G' || conv == 'F' || conv == 'A';
    if (std::isnan(value) || std::isinf(value))
    {
        // Infinity and NaN are filled with spaces even under the zero flag.
        zeroAllowed = false;
        std::string s;
        const bool negative = std::signbit(value);
        if (std::isinf(value))
            s = upper ? "INF" : "inf";
        else
        {
            std::uint64_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            // The mask takes the 52 mantissa bits. A negative NaN with only the top one set is the
            // default NaN of x86 arithmetic, which gets its own text, "-nan(ind)".
            const bool indeterminate = negative && (bits & 0x000FFFFFFFFFFFFFull) == 0x0008000000000000ull;
            s = upper ? (indeterminate ? "NAN(IND)" : "NAN") : (indeterminate ? "nan(ind)" : "nan");
        }
        const char* sign = negative ? "-" : field.plus ? "+" : field.space ? " " : "";
        body = Ascii((sign + s).c_str());
    }
    else
    {
        // The longest format is '%', three flags, ".*", the conversion and the terminator: 8 of
        // the 16 characters.
        char format[16];
        char* f = format;
        *f++ = '%';
        if (field.plus)
            *f++ = '+';
        if (field.space)
            *f++ = ' ';
        if (field.alt)
            *f++ = '#';
        *f++ = '.';
        *f++ = '*';
        *f++ = conv;
        *f = 0;
        // A negative precision passed through ".*" counts as omitted, so %a without one prints as
        // many digits as the value needs. The other conversions get the usual default of 6.
        int precision = field.precision;
        if (precision < 0)
            precision = (conv == 'a' || conv == 'A') ? -1 : 6;
        if (precision > 1100)
            precision = 1100; // beyond this every digit of a double is 0
        std::string text(128, '\0');
        int n = std::snprintf(text.data(), text.size(), format, precision, value);
        if (n < 0)
            n = 0;
        // snprintf returns the full length without the terminator, so n equal to the buffer size
        // already means a cut text. The largest double under %f needs 309 + 1 + 6 = 316 characters
        // and takes the second call.
        if (static_cast<std::size_t>(n) >= text.size())
        {
            text.resize(static_cast<std::size_t>(n) + 1);
            std::snprintf(text.data(), text.size(), format, precision, value);
        }
        text.resize(static_cast<std::size_t>(n));
        // Hexadecimal texts are left out: there 'e' is a digit and the exponent follows 'p'.
        if (conv != 'a' && conv != 'A')
            text = WidenExponent(text);
        body = Ascii(text.c_str());
        // The sign and a following "0x" both count as prefix, so zero fill lands after them:
        // "0x1.8p+1" at width 10 becomes "0x001.8p+1".
        if (!body.empty() && (body[0] == u'-' || body[0] == u'+' || body[0] == u' '))
            prefixLength = 1;
        if (body.size() > prefixLength + 1 && body[prefixLength] == u'0' &&
            (body[prefixLength + 1] == u'x' || body[prefixLength + 1] == u'X'))
            prefixLength += 2;
    }
    AppendPadded(out, field, body, prefixLength, zeroAllowed);
}

// Reads the decimal digits at `p` on into `value` and leaves `p` after them;
// false for a number beyond what a field may ask for.
bool ReadFieldNumber(const WCHAR*& p, int& value)
{
    // `value` must be preset by the caller; without digits it keeps that value and the call
    // succeeds. The limit is tested before multiplying, so the result is at most 1000009 and
    // cannot overflow an int.
    for (; *p >= u'0' && *p <= u'9'; ++p)
    {
        if (value > 100000)
            return false;
        value = value * 10 + (*p - u'0');
    }
    return true;
}

// Returns false for an invalid or unsupported format.
bool Format(std::u16string& out, const WCHAR* format, ArgList& args)
{
    // One pass over the format. Arguments are consumed strictly in order: a '*' width, a '*'
    // precision, then the value. On false, `out` may hold part of the text, which the callers
    // discard.
    for (const WCHAR* p = format; *p; ++p)
    {
        if (*p != u'%')
        {
            out.push_back(*p);
            continue;
        }
        ++p;
        // Only a '%' directly after the first one is a literal; "%5%" reaches the default case and
        // fails.
        if (*p == u'%')
        {
            out.push_back(u'%');
            continue;
        }
        Field field;
        // Flags may come in any order and repeat. A '0' here is a flag, so in "%05d" only the 5 is
        // read as the width.
        for (;; ++p)
        {
            if (*p == u'-')
                field.left = true;
            else if (*p == u'+')
                field.plus = true;
            else if (*p == u' ')
                field.space = true;
            else if (*p == u'#')
                field.alt = true;
            else if (*p == u'0')
                field.zero = true;
            else
                break;
        }
        if (*p == u'*')
        {
            field.width = va_arg(args.ap, int);
            // A negative '*' width means left alignment with its absolute value: -8 acts like
            // "%-8d".
            if (field.width < 0)
            {
                field.left = true;
                field.width = -field.width;
            }
            ++p;
        }
        else if (!ReadFieldNumber(p, field.width))
            return false;
        if (*p == u'.')
        {
            ++p;
            // A bare '.' counts as precision 0, so it is set before digits are looked for.
            field.precision = 0;
            if (*p == u'*')
            {
                field.precision = va_arg(args.ap, int);
                // A negative '*' precision acts as if none had been given.
                if (field.precision < 0)
                    field.precision = -1;
                ++p;
            }
            else if (!ReadFieldNumber(p, field.precision))
                return false;
        }
        // Size prefixes.
        if (p[0] == u'h' && p[1] == u'h')
            field.size = Size::Char, field.narrowText = true, p += 2;
        else if (p[0] == u'h')
            field.size = Size::Short, field.narrowText = true, p += 1;
        else if (p[0] == u'l' && p[1] == u'l')
            field.size = Size::Wide64, p += 2;
        else if (p[0] == u'l')
            field.size = Size::Long, field.wideText = true, p += 1;
        else if (p[0] == u'w')
            field.wideText = true, p += 1;
        else if (p[0] == u'L' || p[0] == u'z' || p[0] == u'j' || p[0] == u't')
            field.size = Size::Wide64, p += 1;
        else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4')
            field.size = Size::Wide64, p += 3;
        else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2')
            field.size = Size::Long, p += 3;
        else if (p[0] == u'I')
            field.size = Size::Wide64, p += 1;

        // The chain above tests longer prefixes first (hh before h, ll before l, I64 and I32
        // before I); otherwise the rest of the prefix would be taken for the conversion letter.
        const WCHAR conv = *p;
        switch (conv)
        {
        case u'd':
        case u'i':
        {
            LONGLONG v;
            switch (field.size)
            {
            case Size::Wide64:
                v = va_arg(args.ap, long long);
                break;
            // Small integers reach a variadic function as int, so they are read as int and then
            // narrowed: %hhd with 255 prints -1.
            case Size::Char:
                v = static_cast<signed char>(va_arg(args.ap, int));
                break;
            case Size::Short:
                v = static_cast<short>(va_arg(args.ap, int));
                break;
            default:
                v = va_arg(args.ap, int);
                break;
            }
            // Negating as unsigned also works for the lowest 64-bit value, whose magnitude 2^63
            // does not fit a signed one.
            const ULONGLONG magnitude = v < 0 ? ULONGLONG(0) - static_cast<ULONGLONG>(v) : static_cast<ULONGLONG>(v);
            FormatInteger(out, field, static_cast<char>(conv), magnitude, v < 0);
            break;
        }
        case u'u':
        case u'x':
        case u'X':
        case u'o':
        {
            ULONGLONG v;
            switch (field.size)
            {
            case Size::Wide64:
                v = va_arg(args.ap, unsigned long long);
                break;
            // Narrowing drops the upper bits of the promoted value: %hhx with -1 prints "ff".
            case Size::Char:
                v = static_cast<unsigned char>(va_arg(args.ap, unsigned int));
                break;
            case Size::Short:
                v = static_cast<unsigned short>(va_arg(args.ap, unsigned int));
                break;
            default:
                v = va_arg(args.ap, unsigned int);
                break;
            }
            FormatInteger(out, field, static_cast<char>(conv), v, false);
            break;
        }
        case u'p':
        {
            Field pointerField = field;
            // Two digits per byte, given as precision, bring the leading zeros, so a null pointer
            // prints as all zeros. Because a precision is set, a wider field is filled with
            // spaces.
            pointerField.precision = 2 * static_cast<int>(sizeof(void*));
            FormatInteger(out, pointerField, 'p', reinterpret_cast<std::uintptr_t>(va_arg(args.ap, void*)), false);
            break;
        }
        case u'c':
        case u'C':
        {
            const int v = va_arg(args.ap, int);
            const bool narrow = conv == u'C' ? !field.wideText : field.narrowText;
            // A narrow character keeps just its low byte and maps to the code of the same number.
            // A value of 0 is appended too and counts in the returned length.
            std::u16string body(1, narrow ? static_cast<char16_t>(static_cast<unsigned char>(v))
                                           : static_cast<char16_t>(v));
            AppendPadded(out, field, body, 0, true);
            break;
        }
        case u's':
        case u'S':
        {
            // An h prefix makes %s narrow, an l or w prefix makes %S wide.
            const bool narrow = conv == u'S' ? !field.wideText : field.narrowText;
            std::u16string body;
            if (narrow)
            {
                const char* s = va_arg(args.ap, const char*);
                // Narrow text is decoded as UTF-8 before the precision is applied, so the
                // precision counts UTF-16 units, not bytes.
                body = s ? Utf8ToWide(s) : std::u16string(u"(null)");
            }
            else
            {
                const WCHAR* s = va_arg(args.ap, const WCHAR*);
                // The whole length is measured first, so the text needs its terminator even when a
                // precision is given.
                body = s ? std::u16string(s, wcslen(s)) : std::u16string(u"(null)");
            }
            // The cut applies to the null text as well: %.3s of a null pointer prints "(nu".
            if (field.precision >= 0 && body.size() > static_cast<std::size_t>(field.precision))
                body.resize(static_cast<std::size_t>(field.precision));
            // Texts obey the zero flag too: %05s of "ab" gives "000ab".
            AppendPadded(out, field, body, 0, true);
            break;
        }
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
            FormatFloat(out, field, static_cast<char>(conv), va_arg(args.ap, double));
            break;
        default: // %n, unknown conversions and a format ending in '%'
            return false;
        }
    }
    return true;
}
// Format over a copy of the caller's argument list (which stays unread).
bool FormatList(std::u16string& out, const WCHAR* format, va_list args)
{
    ArgList list;
    va_copy(list.ap, args);
    const bool ok = Format(out, format, list);
    va_end(list.ap);
    return ok;
}
} // namespace

// Returns the length without the terminator, or -1. A text that does not fit is not shortened: the
// buffer ends up empty.
int vswprintf_s(WCHAR* buffer, std::size_t count, const WCHAR* format, va_list args) noexcept
{
    if (!buffer || count == 0)
        return -1;
    // Emptied before formatting so that later failures leave an empty text. A caller therefore
    // cannot pass the buffer as one of its own text arguments: it would read as empty.
    buffer[0] = 0;
    if (!format)
        return -1;
    try
    {
        std::u16string out;
        // `count` includes the terminator: a buffer of 4 takes "abc", while "abcd" returns -1.
        if (!FormatList(out, format, args) || out.size() + 1 > count)
            return -1;
        out.copy(buffer, out.size());
        buffer[out.size()] = 0;
        return static_cast<int>(out.size());
    }
    catch (const std::bad_alloc&)
    {
        buffer[0] = 0;
        return -1;
    }
}

int swprintf_s(WCHAR* buffer, std::size_t count, const WCHAR* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    const int n = vswprintf_s(buffer, count, format, args);
    va_end(args);
    return n;
}

// Failure gives an empty text, so the caller cannot tell an invalid format from one that produced
// nothing.
std::u16string VFormatWide(const WCHAR* format, va_list args) noexcept
{
    if (!format)
        return {};
    try
    {
        std::u16string out;
        return FormatList(out, format, args) ? out : std::u16string();
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

std::u16string FormatWide(const WCHAR* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    std::u16string out = VFormatWide(format, args);
    va_end(args);
    return out;
}

// Calls FormatFloat directly, without a format string. The width stays 0, so nothing is padded:
// 3.14159 with 2 decimals gives "3.14".
std::u16string FormatFixed(double value, int decimals)
{
    if (decimals < 0)
        decimals = 0;
    std::u16string out;
    Field field;
    field.precision = decimals;
    FormatFloat(out, field, 'f', value);
    return out;
}
