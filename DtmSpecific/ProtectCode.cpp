/*
 * Checks a typed protect code and turns it into four bytes or one signed 32-bit number. Checking
 * and converting are separate: the conversion does not run the check, so a caller validates the
 * text first. Both read characters through At, which raises an error past the end of the text
 * instead of reading beyond it.
 */
#include "DtmSpecific/ProtectCode.h"

namespace
{
constexpr unsigned int kCodeLength = 11;
constexpr unsigned int kHyphens[] = {2, 5, 8};
constexpr unsigned int kDigits[] = {0, 1, 3, 4, 6, 7, 9, 10};

bool IsUpperHexDigit(WCHAR c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
}

WCHAR Upper(WCHAR c)
{
    return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - u'a' + u'A') : c;
}

BYTE DigitValue(WCHAR c)
{
    if (c >= u'0' && c <= u'9')
        return static_cast<BYTE>(c - u'0');
    if (c >= u'A' && c <= u'F')
        return static_cast<BYTE>(c - u'A' + 10);
    if (c >= u'a' && c <= u'f')
        return static_cast<BYTE>(c - u'a' + 10);
    return 0;
}

// The character at the position; beyond the end raises E_INVALIDARG as the
// text class does for an index out of range.
WCHAR At(const _bstr_t& text, unsigned int position)
{
    if (position >= text.length())
        throw _com_error(E_INVALIDARG);
    return static_cast<const WCHAR*>(text)[position];
}
} // namespace

bool IsValidProtectCodeText(_bstr_t text)
{
    if (text.length() < kCodeLength)
        return false;
    for (unsigned int position : kHyphens)
        if (At(text, position) != u'-')
            return false;
    for (unsigned int position : kDigits)
        if (!IsUpperHexDigit(Upper(At(text, position))))
            return false;
    return true;
}

// On a text that ends early, the pairs before the missing character are already written when the
// error leaves.
void ParseProtectCodeBytes(_bstr_t text, BYTE* bytes)
{
    for (unsigned int pair = 0; pair < 4; ++pair)
    {
        // A pair and its hyphen take three characters, so pairs start at 0, 3, 6 and 9. In
        // "12-AB-0f-FF" pair 1 reads A and B at 3 and 4, giving 10 * 16 + 11 = 171.
        const unsigned int position = pair * 3;
        bytes[pair] = static_cast<BYTE>(DigitValue(At(text, position)) * 16 + DigitValue(At(text, position + 1)));
    }
}

LONG ProtectCodeTextToValue(_bstr_t text)
{
    BYTE bytes[4] = {};
    ParseProtectCodeBytes(text, bytes);
    // Widened to unsigned before the shift, because a first byte of 128 or more shifted by 24 does
    // not fit a signed int.
    const ULONG value = (static_cast<ULONG>(bytes[0]) << 24) | (static_cast<ULONG>(bytes[1]) << 16) |
                        (static_cast<ULONG>(bytes[2]) << 8) | static_cast<ULONG>(bytes[3]);
    return static_cast<LONG>(value);
}
