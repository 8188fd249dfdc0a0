// Packed ASCII, ASCII and bit strings; enumerations and bit enumerations;
// dates: their texts in both directions, the stored bytes and the failures.
#include "ParameterTestSupport.h"

#include "DeviceModel/Parameters/CheckedFormat.h"
#include "DeviceModel/Parameters/DateParameter.h"
#include "DeviceModel/Parameters/EnumParameters.h"
#include "DeviceModel/Parameters/NumericParameter.h"
#include "DeviceModel/Parameters/ParameterFactory.h"
#include "DeviceModel/Parameters/StringParameters.h"
#include "support/DateTexts.h"

#include <stdexcept>

using namespace paramtest;

namespace
{

// Counts forward evaluations in an int that belongs to the test body. EvaluateReverse leaves the
// count alone, so a test sees only the notifications that a changed value sends out. The
// parameters live in the fixture's memory and outlast that local int, so nothing may evaluate the
// relation once the body has ended.
class CountingRelation : public IParameterRelation
{
public:
    explicit CountingRelation(int& count) : m_count(count) {}
    void Evaluate() override { ++m_count; }
    void EvaluateReverse() override {}

private:
    int& m_count;
};

class TextParameterTest : public ParameterTest
{
protected:
    // The factory is handed the address of the memory, so m_memory has to stay declared before
    // m_factory: members are built in that order and destroyed in reverse.
    TextParameterTest() : m_memory(nullptr, &m_services, _bstr_t(u"OfflineParameters"), false), m_factory(&m_memory, &m_services) {}
    std::string Bytes(CPrimitiveParameter& parameter) { return Hex(parameter.GetRawData(), parameter.GetSize()); }
    std::string Shown(CPrimitiveParameter& parameter) { return Utf8(parameter.GetEngineeringValue()); }
    // Builds the expected message from the translated text and the allowed length, so the tests do
    // not depend on the wording.
    std::string LengthExceeded(LONG length)
    {
        return Utf8(FormatText(GetText(_bstr_t(u"EDMERROR_ENGINEERING_VALUE_STRING_LENGTH_EXCEEDED")), {length}));
    }
    // Sets the text; the error text when refused, "" when accepted.
    std::string Enter(CPrimitiveParameter& parameter, const char16_t* text)
    {
        _bstr_t error(u"");
        const bool accepted = parameter.SetFromEngineeringValue(_bstr_t(text), error);
        // A refusal without a text would come back as "" and pass for an acceptance in every
        // caller; this check rules that out, and also a text left behind by an accepted value.
        EXPECT_EQ(accepted, error.length() == 0) << Utf8(error);
        return accepted ? std::string() : Utf8(error);
    }

    CVirtualMemory m_memory;
    CParameterFactory m_factory;
};

} // namespace

TEST_F(TextParameterTest, PackedAsciiEncodesFourCharactersInThreeBytesAndChecksTheText)
{
    // Six bits a character: 8 * 6 = 48 bits, which makes six bytes.
    CStringParameter& tag = *m_factory.CreateStringParameter(1, _bstr_t(u"tag"), 80, 8);
    EXPECT_EQ(6u, tag.GetSize());
    // In packed ASCII '?' is six one bits, so eight of them are what six FF bytes read as.
    EXPECT_EQ("????????", Shown(tag)); // never written
    int notified = 0;
    tag.AddRelation(new CountingRelation(notified));

    EXPECT_EQ("", Enter(tag, u"ab"));
    // The text is raised to capitals and padded with blanks to eight characters. A, B and two
    // blanks are 000001 000010 100000 100000, regrouped into the bytes 04 28 20; four more blanks
    // give 82 08 20.
    EXPECT_EQ("04 28 20 82 08 20", Bytes(tag));
    EXPECT_EQ("AB      ", Shown(tag));
    EXPECT_EQ(1, notified);
    EXPECT_EQ("", Enter(tag, u"AB      ")); // the stored text: nothing written or notified
    EXPECT_EQ(1, notified);
    // '@' and '_' are edge cases of the six-bit code: '@' packs to 000000 and '_', the highest
    // character it can hold, to 011111.
    EXPECT_EQ("", Enter(tag, u"PT-101_@"));
    EXPECT_EQ("PT-101_@", Shown(tag));

    const std::string invalid = Text(u"EDMERROR_INVALID_PACKED_ASCII_STRING");
    // '`' and '{' are the direct neighbours of 'a' and 'z'. They show that only real letters are
    // raised to capitals and that what lies around them is refused, not folded into the six bits.
    for (const char16_t* text : {u"a`b", u"x~", u"\u00e4", u"{"})
        EXPECT_EQ(invalid, Enter(tag, text)) << WideToUtf8(text);
    EXPECT_EQ(LengthExceeded(8), Enter(tag, u"ABCDEFGHI")); // nine characters pad to twelve
    EXPECT_EQ("PT-101_@", Shown(tag));

    // Construction and defaults refuse what the coding cannot hold; failures are thrown by value.
    try
    {
        // Six characters would need 36 bits, which is no whole number of bytes; the length has to
        // be a multiple of four. The message is compared as well as the type, hence the try block
        // in place of EXPECT_THROW.
        m_factory.CreateStringParameter(2, _bstr_t(u"odd"), 80, 6);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::range_error& error)
    {
        EXPECT_EQ(Text(u"EDMERROR_INVALID_PACKED_ASCII_STRING_LENGTH"), error.what());
    }
    // The failed creation must not leave a parameter registered under its id.
    EXPECT_FALSE(m_memory.HasParameter(2));
    // A default is held to a stricter rule than an entry: entering "ab" above was accepted and
    // raised to capitals, while this text is refused, and by an exception instead of an error
    // text.
    EXPECT_THROW(tag.SetDefaultValue(_bstr_t(u"lower")), std::invalid_argument);
    tag.SetDefaultValue(_bstr_t(u"KR70"));
    tag.ResetToDefault();
    EXPECT_EQ("KR70    ", Shown(tag));
}

TEST_F(TextParameterTest, AsciiKeepsOneByteACharacterWithoutNotification)
{
    CStringParameter& code = *m_factory.CreateStringParameter(1, _bstr_t(u"code"), 81, 4);
    int notified = 0;
    code.AddRelation(new CountingRelation(notified));
    EXPECT_EQ("", Enter(code, u"AB"));
    // The unused places are filled with zero bytes, not with blanks as in packed ASCII.
    EXPECT_EQ("41 42 00 00", Bytes(code));
    EXPECT_EQ(0, notified);
    EXPECT_EQ(LengthExceeded(4), Enter(code, u"ABCDE"));
    EXPECT_EQ("41 42 00 00", Bytes(code));

    // An FF byte is skipped on reading and the characters after it move up: 41 42 FF 43 reads as
    // "ABC".
    const BYTE withFF[4] = {0x41, 0x42, 0xFF, 0x43};
    code.GetValueWrapper()->SetData(withFF, kWholeValue);
    EXPECT_EQ("ABC", Shown(code));
    const BYTE withZeros[4] = {0x41, 0x42, 0x00, 0x00};
    code.GetValueWrapper()->SetData(withZeros, kWholeValue);
    // Zero bytes, unlike FF, stay in the text as characters. Both strings are built with an
    // explicit length, because one built from the pointer alone would end at the first zero and
    // lose the two that matter here.
    EXPECT_EQ(std::u16string(u"AB\0\0", 4),
              std::u16string(static_cast<const WCHAR*>(code.GetEngineeringValue()), code.GetEngineeringValue().length()));
}

TEST_F(TextParameterTest, BitStringsHoldWholeBytesOfBitsMostSignificantFirst)
{
    // The length counts bits here, so eight of them take one byte.
    CStringParameter& flags = *m_factory.CreateStringParameter(1, _bstr_t(u"flags"), 82, 8);
    EXPECT_EQ("00000000", Utf8(flags.GetDefaultValue()));
    EXPECT_EQ("", Enter(flags, u"10100000"));
    // The first character is the highest bit: 1010 0000 is A0.
    EXPECT_EQ("A0", Bytes(flags));
    EXPECT_EQ("10100000", Shown(flags));
    // A bit string is not padded as the character strings are: seven digits for eight bits are
    // refused, and with the text for an exceeded length.
    EXPECT_EQ(LengthExceeded(8), Enter(flags, u"1010000"));
    // Eight characters pass the length check, so this one fails on the 'x'.
    EXPECT_EQ(Text(u"EDMERROR_INVALID_BIT_STRING_FORMAT"), Enter(flags, u"1010000x"));
    EXPECT_EQ("A0", Bytes(flags));
    try
    {
        // Writing through the value wrapper throws where an entry returns false, and it reports
        // the wrong length under a text of its own.
        flags.GetValueWrapper()->SetString(_bstr_t(u"101"), kWholeValue);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::exception& error) // by value, with the translated text
    {
        EXPECT_EQ(Text(u"EDMERROR_ENGINEERING_VALUE_STRING_LENGTH_MISMATCH"), error.what());
    }
    EXPECT_THROW(flags.SetDefaultValue(_bstr_t(u"12")), std::invalid_argument);

    // Twelve bits keep one byte: the text read back has eight characters.
    CStringParameter& twelve = *m_factory.CreateStringParameter(2, _bstr_t(u"twelve"), 82, 12);
    EXPECT_EQ(1u, twelve.GetSize());
    // An entry still needs all twelve digits. The first eight, 11000000, fill the byte and the
    // last four, 1111, are dropped.
    EXPECT_EQ("", Enter(twelve, u"110000001111"));
    EXPECT_EQ("11000000", Shown(twelve));
}

TEST_F(TextParameterTest, EnumerationsAcceptOnlyDefinedValuesThatFitTheirWidth)
{
    CEnumParameter& unit = *m_factory.CreateEnumParameter(1, _bstr_t(u"unit"), 60);
    CEnumParameter& wide = *m_factory.CreateEnumParameter(2, _bstr_t(u"wide"), 62);
    CEnumParameter& medium = *m_factory.CreateEnumParameter(3, _bstr_t(u"medium"), 61);
    for (CEnumParameter* enumeration : {&unit, &wide, &medium})
    {
        enumeration->AddPossibleValue(1, _bstr_t(u"one_EnumDescr"), _bstr_t(u"one_Help"));
        enumeration->AddPossibleValue(2, _bstr_t(u"two_EnumDescr"), _bstr_t(u"two_Help"));
    }
    // The rows build on each other: a refused text must leave the value of the row before, so "2"
    // stays after each failure of the first enumeration, while the second still shows "0" until
    // its "1" is taken. A number too large for the type is answered differently by width: 300 is
    // invalid for 8 bits, but 16777216, which is 2 to the power of 24, counts as not defined for
    // 24.
    const struct
    {
        CEnumParameter* parameter;
        const char16_t* text;
        const char16_t* error; // null: accepted
        const char* shown;
    } rows[] = {
        {&unit, u"2", nullptr, "2"},
        {&unit, u"3", u"ENUMPARAMETER_VALUE_NOT_DEFINED", "2"},
        {&unit, u"x", u"ENUMPARAMETER_INVALID_VALUE", "2"},
        {&unit, u"-1", u"ENUMPARAMETER_INVALID_VALUE", "2"},
        {&unit, u"300", u"ENUMPARAMETER_INVALID_VALUE", "2"}, // does not fit the width
        {&unit, u"", u"ENUMPARAMETER_EMPTY_STRING", "2"},
        {&wide, u"16777216", u"ENUMPARAMETER_VALUE_NOT_DEFINED", "0"},
        {&wide, u"1", nullptr, "1"},
        {&medium, u"2", nullptr, "2"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(WideToUtf8(row.text));
        EXPECT_EQ(row.error == nullptr ? std::string() : Text(row.error), Enter(*row.parameter, row.text));
        EXPECT_EQ(row.shown, Shown(*row.parameter));
    }
    EXPECT_EQ(ParameterValueState_SetFromText, unit.m_valueState); // the 8-bit kind only
    // This enumeration took "2" in the last row, yet its state does not move.
    EXPECT_EQ(ParameterValueState_Initial, medium.m_valueState);

    // Looking up a label or an entry by value belongs to the class of each width, so the casts
    // rely on the type codes used at creation above.
    auto& unit8 = static_cast<CEnum8Parameter&>(unit);
    auto& wide24 = static_cast<CEnum24Parameter&>(wide);
    // 257 is 0x101. Cut to eight bits it is 1, which has an entry; in 24 bits it stays 257, which
    // has none.
    EXPECT_EQ("one_EnumDescr", Utf8(unit8.GetValueLabel(257))); // the low byte counts
    EXPECT_EQ("UNKNOWN_VALUE", Utf8(wide24.GetValueLabel(257)));
    EXPECT_EQ("two_Help", Utf8(unit.GetCurrentValueHelp()));
    EXPECT_EQ(1, unit.GetCurrentValueIndex());
    EXPECT_EQ(0, medium.GetCurrentValueIndex() - 1); // value 2 is the second entry
    BYTE value = 0;
    EXPECT_TRUE(unit8.GetPossibleValueAt(1, value));
    EXPECT_EQ(2, value);
    // Index 2 is one past the last entry; the false result is what ends a loop over the entries.
    EXPECT_FALSE(unit8.GetPossibleValueAt(2, value));

    // Without a default the first entry; without entries nothing.
    CEnumParameter& empty = *m_factory.CreateEnumParameter(4, _bstr_t(u"empty"), 60);
    const BYTE nine = 9;
    // Raw data is not checked against the entries, which is how a value without an entry gets in.
    empty.GetValueWrapper()->SetData(&nine, kWholeValue);
    empty.ResetToDefault();
    EXPECT_EQ("9", Shown(empty));
    // Index 0 is therefore also the answer when nothing matches, and does not prove that the first
    // entry is the current one.
    EXPECT_EQ(0, empty.GetCurrentValueIndex()); // no entry holds it
    empty.AddPossibleValue(5, _bstr_t(u"five"), _bstr_t(u""));
    empty.AddPossibleValue(7, _bstr_t(u"seven"), _bstr_t(u""));
    empty.ResetToDefault();
    EXPECT_EQ("5", Shown(empty));
    // An explicit default goes before the first entry: 7, not 5.
    empty.SetDefaultValue(7);
    empty.ResetToDefault();
    EXPECT_EQ("7", Shown(empty));
}

TEST_F(TextParameterTest, BitEnumerationsAcceptEveryNumberOfTheirWidth)
{
    CBitEnumParameter& status = *m_factory.CreateBitEnumParameter(1, _bstr_t(u"status"), 70);
    status.AddPossibleValue(0x01, _bstr_t(u"bit0"), _bstr_t(u"bit0_Help"));
    status.AddPossibleValue(0x02, _bstr_t(u"bit1"), _bstr_t(u"bit1_Help"));
    // Only two bits have entries, yet all eight may be set, unlike an enumeration, which takes
    // just its defined values.
    EXPECT_EQ("", Enter(status, u"255"));
    EXPECT_EQ("255", Shown(status));
    EXPECT_EQ(Text(u"ENUMPARAMETER_INVALID_VALUE"), Enter(status, u"256"));
    EXPECT_EQ(Text(u"ENUMPARAMETER_EMPTY_STRING"), Enter(status, u""));
    // The value is still 255, so this bit is set; the 2 says that it has no entry, where 1 means
    // set.
    EXPECT_EQ(2, status.GetBitStatus(0x04));
    status.SetBitStatus(0x02, 1);
    EXPECT_EQ(1, status.GetBitStatus(0x02));
    EXPECT_EQ("UNKNOWN_VALUE", Utf8(status.GetBitLabel(0x80)));
    // The result is the mask of the second entry, not its position.
    EXPECT_EQ(2, status.GetBitValueAt(1));
    try
    {
        // The count is one past the last index. Here that throws, with a fixed text that is not
        // translated.
        status.GetBitValueAt(status.GetBitCount());
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ("Invalid index", error.what());
    }
    // Without a default all bits are cleared; the first entry is not used, as it would be for an
    // enumeration.
    status.ResetToDefault();
    EXPECT_EQ("0", Shown(status));

    CBitEnumParameter& wide = *m_factory.CreateBitEnumParameter(2, _bstr_t(u"wide"), 72);
    // The first number beyond 24 bits is invalid here, where the 24-bit enumeration calls it not
    // defined. The one below it sets every bit.
    EXPECT_EQ(Text(u"ENUMPARAMETER_INVALID_VALUE"), Enter(wide, u"16777216"));
    EXPECT_EQ("", Enter(wide, u"16777215"));
    EXPECT_EQ("FF FF FF", Bytes(wide));
}

TEST_F(TextParameterTest, UnitTextComesFromTheFixedUnitOrTheUnitParametersValue)
{
    CEnumParameter& unit = *m_factory.CreateEnumParameter(1, _bstr_t(u"unit"), 60);
    unit.AddPossibleValue(7, _bstr_t(u"UNKNOWN_VIRTUAL_MEMORY"), _bstr_t(u"")); // any key with a text
    // Puts the unit on its only entry, so that the numeric parameter has a current label to show
    // as its unit.
    unit.ResetToDefault();
    CNumericParameter& pressure = *m_factory.CreateNumericParameter(2, _bstr_t(u"pressure"), 50);
    pressure.SetUnitParameter(&unit);
    EXPECT_EQ(Text(u"UNKNOWN_VIRTUAL_MEMORY"), Utf8(pressure.GetUnitText()));
    pressure.SetUnit(_bstr_t(u"mA"));
    // The fixed unit is expected to go through the translation too.
    EXPECT_EQ(Text(u"mA"), Utf8(pressure.GetUnitText())); // the fixed unit wins
    EXPECT_EQ("", Utf8(unit.GetUnitText()));
}

TEST_F(TextParameterTest, DatesAreThreeBytesWithEachFieldCheckedOnItsOwn)
{
    CDateParameter& date = *m_factory.CreateDateParameter(1, _bstr_t(u"date"));
    EXPECT_EQ("2000-01-01", Shown(date));
    int notified = 0;
    date.AddRelation(new CountingRelation(notified));
    const std::string invalid = Text(u"DATEPARAMETER_INVALID_DATE_FORMAT");
    // The bytes are day, month and year less 1900: 2024 is 124, or 7C. The year byte runs from 1
    // to 255, hence 1901 to 2155. Fields are written in that order, each after its own check, so a
    // refused text can still change the date, and each row starts from what the row before left.
    const struct
    {
        const char16_t* text;
        bool accepted;
        const char* shown;
        const char* bytes;
    } rows[] = {
        {u"2024-03-05", true, "2024-03-05", "05 03 7C"},
        {u"2024-3-5", true, "2024-03-05", "05 03 7C"},
        {u"2155-12-31 23:59", true, "2155-12-31", "1F 0C FF"},
        {u"1901-01-01", true, "1901-01-01", "01 01 01"},
        {u"2021-02-31", true, "2021-02-31", "1F 02 79"}, // days of the month are not checked
        {u"2024-13-01", false, "2021-02-01", "01 02 79"}, // the day was written before the month failed
        {u"2024-03", false, "2021-02-01", "01 02 79"},
        {u"1900-05-07", false, "2021-05-07", "07 05 79"}, // day and month set before the year failed
        {u"2156-01-01", false, "2021-01-01", "01 01 79"},
        {u"abc", false, "2021-01-01", "01 01 79"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(WideToUtf8(row.text));
        EXPECT_EQ(row.accepted ? std::string() : invalid, Enter(date, row.text));
        EXPECT_EQ(row.shown, Shown(date));
        EXPECT_EQ(row.bytes, Bytes(date));
    }
    // Each field's own range error (the year after day and month).
    try
    {
        // The wrapper names the field that failed, while an entry gives the same general text for
        // every failure. 2156 less 1900 is 256, one more than the byte holds.
        date.GetValueWrapper()->SetString(_bstr_t(u"2156-04-02"), kWholeValue);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::range_error& error)
    {
        EXPECT_EQ(Text(u"DATETIME_PARAMETER_INVALID_FORMAT_YEAR"), error.what());
    }
    EXPECT_EQ("2021-04-02", Shown(date));
    // The rows above have already notified, so only the difference counts.
    const int before = notified;
    EXPECT_EQ("", Enter(date, u"2021-04-02"));
    EXPECT_EQ(before, notified); // the stored date: nothing notified
    EXPECT_EQ(4, date.GetValueWrapper()->GetMonth(kWholeValue));
    EXPECT_EQ(2021, date.GetValueWrapper()->GetYear(kWholeValue));
    date.ResetToDefault();
    EXPECT_EQ("2000-01-01", Shown(date));
}

// The same texts as the date picker control reads (blanks, signs, widths).
TEST_F(TextParameterTest, DateTextsReadAsTheDatePickerReadsThem)
{
    CDateParameter& date = *m_factory.CreateDateParameter(1, _bstr_t(u"date"));
    const std::string invalid = Text(u"DATEPARAMETER_INVALID_DATE_FORMAT");
    for (const testsupport::DateTextCase& row : testsupport::kDateTexts)
    {
        SCOPED_TRACE(WideToUtf8(row.text));
        // Each row starts from the same known date. It is an ASSERT because the checks below mean
        // nothing if this entry fails.
        ASSERT_EQ("", Enter(date, u"1999-09-09"));
        EXPECT_EQ(row.date != nullptr ? std::string() : invalid, Enter(date, row.text));
        // A refused text must leave the whole date alone here, so the shared table can only list
        // refusals that come before the day is written; one like "2024-13-01" would fail this
        // check.
        EXPECT_EQ(WideToUtf8(row.date != nullptr ? row.date : u"1999-09-09"), Shown(date));
    }
}
