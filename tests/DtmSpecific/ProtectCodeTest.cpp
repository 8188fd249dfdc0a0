// The protect code as the user types it: which entries pass the format check,
// and the 32-bit value and wire bytes an accepted entry gives.
#include "DtmSpecific/ProtectCode.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace
{
struct FormatCase
{
    const char16_t* text;
    bool valid;
};

TEST(ProtectCodeText, AcceptsFourHexadecimalPairsJoinedByHyphensOnly)
{
    const FormatCase cases[] = {
        {u"00-00-00-00", true},
        {u"12-AB-CD-EF", true},
        {u"12-ab-cd-ef", true},  // lower case
        {u"Ff-0a-9B-c1", true},  // mixed case
        {u"12-AB-CD-EFxyz", true}, // nothing after position 10 is examined
        {u"12-AB-CD-E", false},  // one character short
        {u"", false},
        {u"12-AG-CD-EF", false}, // a letter beyond F
        {u"G2-AB-CD-EF", false},
        {u"12-AB-CD-Eg", false},
        {u"12 AB-CD-EF", false}, // a blank instead of a hyphen
        {u"12-AB CD-EF", false},
        {u"12-AB-CD EF", false},
        {u"12:AB:CD:EF", false},
        {u"-12-AB-CD-E", false},
        {u"1-2AB-CD-EF", false},
    };
    for (const FormatCase& row : cases)
        EXPECT_EQ(IsValidProtectCodeText(_bstr_t(row.text)), row.valid) << static_cast<const char*>(_bstr_t(row.text));
}

struct ValueCase
{
    const char16_t* text;
    std::array<BYTE, 4> bytes;
    LONG value;
};

TEST(ProtectCodeText, TheFirstPairIsTheMostSignificantByte)
{
    const ValueCase cases[] = {
        {u"00-00-00-00", {0x00, 0x00, 0x00, 0x00}, 0},
        {u"12-34-56-78", {0x12, 0x34, 0x56, 0x78}, 0x12345678},
        {u"00-00-00-01", {0x00, 0x00, 0x00, 0x01}, 1},
        {u"7f-ff-ff-ff", {0x7F, 0xFF, 0xFF, 0xFF}, 0x7FFFFFFF},
        // A first pair from 80 on gives a negative signed value.
        {u"80-00-00-00", {0x80, 0x00, 0x00, 0x00}, static_cast<LONG>(0x80000000u)},
        {u"FF-FF-FF-FE", {0xFF, 0xFF, 0xFF, 0xFE}, -2},
        {u"aB-cD-eF-01", {0xAB, 0xCD, 0xEF, 0x01}, static_cast<LONG>(0xABCDEF01u)},
    };
    for (const ValueCase& row : cases)
    {
        const _bstr_t text(row.text);
        std::array<BYTE, 4> bytes{};
        ParseProtectCodeBytes(text, bytes.data());
        EXPECT_EQ(bytes, row.bytes) << static_cast<const char*>(text);
        EXPECT_EQ(ProtectCodeTextToValue(text), row.value) << static_cast<const char*>(text);
    }
}

TEST(ProtectCodeText, AShortTextIsRefusedByTheParserInsteadOfReadBeyondItsEnd)
{
    std::array<BYTE, 4> bytes{};
    try
    {
        ParseProtectCodeBytes(_bstr_t(u"12-34-56-7"), bytes.data());
        FAIL() << "no error for a text one character short";
    }
    catch (const _com_error& error)
    {
        EXPECT_EQ(error.Error(), E_INVALIDARG);
    }
}
} // namespace
