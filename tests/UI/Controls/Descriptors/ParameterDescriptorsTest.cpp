// The parameter descriptors and their factory, against a DTM whose
// _GetParameterDescription answers from a table.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Platform/ObjBase.h"
#include "Platform/WideText.h"
#include "UI/Controls/Descriptors/BitEnumParameterDescriptor.h"
#include "UI/Controls/Descriptors/DateOrTimeParameterDescriptor.h"
#include "UI/Controls/Descriptors/EnumParameterDescriptor.h"
#include "UI/Controls/Descriptors/FFValueArrayParameterDescriptor.h"
#include "UI/Controls/Descriptors/NumericParameterDescriptor.h"
#include "UI/Controls/Descriptors/ParameterDescriptionFactory.h"
#include "UI/Controls/Descriptors/StringParameterDescriptor.h"
#include "UI/support/FakeParameterAccess.h"

namespace
{
using uitest::FakeParameterAccess;

// Feeds ControlData texts to the parameter descriptors, either through their constructors or
// through CParameterDescriptionFactory, and checks what the getters make of them.
// FakeParameterAccess plays the DTM: Answer stores a kind and a text under a parameter id, the
// factory and Refresh fetch them from there, and the fake records requests, references and written
// values. The kind number chooses the descriptor class, and the attributes in the text fill it.
// Much of the checking concerns bad input, because the descriptors differ in what they do with it:
// some throw, some keep defaults and some give null.
constexpr LONG kOnline = 2;
// 14:05:59.000 as the DTM writes it: four right-aligned fields of four characters.
constexpr char16_t kTimestamp[] = u"  14   5  59   0";

// A document text that converts to the _bstr_t the descriptors take.
struct Text : std::u16string
{
    // Both constructors are implicit, so the tests can pass literals and joined strings wherever a
    // Text is expected. The conversion below then gives the descriptors their _bstr_t.
    Text(const std::u16string& text) : std::u16string(text) {}
    Text(const char16_t* text) : std::u16string(text) {}
    operator _bstr_t() const { return _bstr_t(c_str()); }
};

// The attributes are pasted in as raw XML behind a tag and a valid time stamp. They must not
// repeat either name, since a duplicate attribute makes the text malformed. Tests that need
// another time stamp write the element themselves.
Text ControlData(const std::u16string& attributes, const std::u16string& children = u"")
{
    return u"<ControlData tag='t' timestamp='" + std::u16string(kTimestamp) + u"' " + attributes + u">" + children +
           u"</ControlData>";
}

std::string Narrow(const _bstr_t& text)
{
    return WideToUtf8(static_cast<const WCHAR*>(text));
}

class ParameterDescriptors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // COM is initialized before anything is created and closed last in TearDown, after the
        // fixture has given up its reference.
        CoInitialize(nullptr);
        access = new FakeParameterAccess;
    }
    void TearDown() override
    {
        // The fake is reference counted and starts with the fixture's single reference, so it is
        // released and not deleted.
        access->Release();
        CoUninitialize();
    }
    // The stored result is S_OK. A test that needs a failing request writes its entry into answers
    // directly.
    void Answer(LONG id, LONG kind, const std::u16string& text) { access->answers[id] = {kind, text, S_OK}; }

    FakeParameterAccess* access = nullptr;
};

TEST_F(ParameterDescriptors, TheFactoryCachesOneDescriptorPerParameterAndRefreshesItOnEveryRequest)
{
    Answer(7, 0, ControlData(u"label='Damping' value='1.5' unit='s' valueType='EFloat' parameterType='EPrimitive'"));
    {
        // The block ends the factory's life before the last check, because the reference count can
        // only return to 1 once the factory and its descriptors are gone. The pointers it hands
        // out stay its own and are not deleted here.
        CParameterDescriptionFactory factory(access);
        IParameterDescription* first = factory.GetParameterDescription(kOnline, 7);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(Narrow(first->GetValue()), "1.5");

        Answer(7, 0, ControlData(u"label='Damping' value='2.5' unit='s' valueType='EFloat'"));
        IParameterDescription* second = factory.GetParameterDescription(kOnline, 7);
        // The cached object is updated in place: the pointer stays the same while its value
        // changes from 1.5 to 2.5. A caller that kept the first pointer sees the new value too.
        EXPECT_EQ(second, first);
        EXPECT_EQ(Narrow(second->GetValue()), "2.5");
        EXPECT_EQ(access->descriptionRequests.size(), 2u);
        EXPECT_GT(access->References(), 1u);
    }
    // Every descriptor and the factory gave its reference back.
    EXPECT_EQ(access->References(), 1u);
}

TEST_F(ParameterDescriptors, KindsWithoutADescriptorClassGiveNullAndAreAskedOnce)
{
    for (LONG kind : {4, 5, 8, -1})
    {
        SCOPED_TRACE(kind);
        // The fake is shared by all rounds, so the requests of the previous kind have to be
        // dropped before counting.
        access->descriptionRequests.clear();
        Answer(30, kind, ControlData(u"valueType='EUInt8'"));
        CParameterDescriptionFactory factory(access);
        EXPECT_EQ(factory.GetParameterDescription(kOnline, 30), nullptr);
        EXPECT_EQ(factory.GetParameterDescription(kOnline, 30), nullptr);
        // Two calls but one request: the null result is remembered too, and the second call is
        // answered without the DTM.
        EXPECT_EQ(access->descriptionRequests.size(), 1u);
    }
}

TEST_F(ParameterDescriptors, AFailedRequestCachesNothingAndTheNextOneAsksAgain)
{
    access->answers[9] = {0, u"", E_FAIL};
    CParameterDescriptionFactory factory(access);
    // The failing HRESULT surfaces as a _com_error, not as a null pointer, which is the answer for
    // a kind without a class.
    EXPECT_THROW(factory.GetParameterDescription(kOnline, 9), _com_error);

    // Control data without a time stamp cannot become a numeric descriptor.
    Answer(9, 0, u"<ControlData value='1' valueType='EFloat'/>");
    // The message matters as well as the type, so the exception is caught by hand. ADD_FAILURE is
    // reached only if nothing was thrown.
    try
    {
        factory.GetParameterDescription(kOnline, 9);
        ADD_FAILURE() << "no conversion error";
    }
    catch (const std::invalid_argument& error)
    {
        EXPECT_STREQ(error.what(), "Input is empty");
    }

    Answer(9, 0, ControlData(u"value='1' valueType='EFloat'"));
    EXPECT_NE(factory.GetParameterDescription(kOnline, 9), nullptr);
    // One request for the failed call, one for the text without a time stamp and one for the good
    // answer. A remembered failure would have left the count lower.
    EXPECT_EQ(access->descriptionRequests.size(), 3u);
}

TEST_F(ParameterDescriptors, ValueAndParameterTypesAreReadWithoutRegardToCase)
{
    // The two attributes are read independently: EUInt64 is an unknown value type, yet
    // EReferenceStruct in the same row is still recognized. Unknown and empty texts give the
    // fallback value of their enumeration.
    const struct
    {
        const char16_t* valueType;
        const char16_t* parameterType;
        EValueType expectedValue;
        eParameterType expectedParameter;
    } cases[] = {
        {u"EUInt8", u"EPrimitive", EUInt8, EPrimitive},
        {u"euint8", u"eprimitive", EUInt8, EPrimitive},
        {u"EPackedAscii", u"EReferenceArray", EPackedAscii, EReferenceArray},
        {u"EBoolean", u"EValueStruct", EBoolean, EValueStruct},
        {u"EUInt64", u"EReferenceStruct", EUnknownValueType, EReferenceStruct},
        {u"EIndex8", u"ESomethingElse", EUnknownValueType, EUnspecifiedParameterType},
        {u"", u"", EUnknownValueType, EUnspecifiedParameterType},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(WideToUtf8(c.valueType));
        // The numeric class serves for every row, including EPackedAscii, since it does not refuse
        // value types that are not numeric.
        CNumericParameterDescriptor descriptor(
            kOnline, 1, access,
            ControlData(u"valueType='" + std::u16string(c.valueType) + u"' parameterType='" + c.parameterType + u"'"));
        EXPECT_EQ(descriptor.GetValueType(), c.expectedValue);
        EXPECT_EQ(descriptor.GetParameterType(), c.expectedParameter);
    }
}

TEST_F(ParameterDescriptors, TheTimeStampIsReadFromFourFieldsOfFourCharacters)
{
    // Characters 0 to 3 hold the hour, 4 to 7 the minute, 8 to 11 the second and 12 to 15 the
    // millisecond. Padding with blanks or zeros reads the same. Twelve characters leave the fourth
    // field empty, and a sign or a letter, as in the minute fields '  -5' and ' 5x ', makes the
    // format invalid. A null error marks a text that must be accepted.
    const struct
    {
        const char16_t* text;
        USHORT hour, minute, second;
        ULONG millisecond;
        const char* error;
    } cases[] = {
        {u"  14   5  59   0", 14, 5, 59, 0, nullptr},
        {u"0014000500590000", 14, 5, 59, 0, nullptr},
        {u"  23  59  59 999", 23, 59, 59, 999, nullptr},
        {u"  14   5  59", 0, 0, 0, 0, "Input is empty"},
        {u"  14  -5  59   0", 0, 0, 0, 0, "Input format is not valid"},
        {u"  14 5x   59   0", 0, 0, 0, 0, "Input format is not valid"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(WideToUtf8(c.text));
        // Written out by hand because ControlData would add its own time stamp next to this one.
        const Text text = u"<ControlData valueType='EFloat' timestamp='" + std::u16string(c.text) + u"'/>";
        if (c.error == nullptr)
        {
            CNumericParameterDescriptor descriptor(kOnline, 1, access, text);
            EXPECT_EQ(descriptor.GetTimestamp().hour, c.hour);
            EXPECT_EQ(descriptor.GetTimestamp().minute, c.minute);
            EXPECT_EQ(descriptor.GetTimestamp().second, c.second);
            EXPECT_EQ(descriptor.GetTimestamp().millisecond, c.millisecond);
        }
        else
        {
            try
            {
                // The constructor itself parses the text, so creating the descriptor is the call
                // that has to throw.
                CNumericParameterDescriptor descriptor(kOnline, 1, access, text);
                ADD_FAILURE() << "accepted";
            }
            catch (const std::exception& error)
            {
                EXPECT_STREQ(error.what(), c.error);
            }
        }
    }
}

TEST_F(ParameterDescriptors, ATextWithoutControlDataLeavesTheDescriptorEmptyAndARefreshKeepsWhatItHad)
{
    // The XML is well formed but has no ControlData element, so the members keep their defaults
    // and the missing time stamp is not reported. A string length of -1 means that none is known.
    CStringParameterDescriptor empty(kOnline, 3, access, u"<Other label='x'/>");
    EXPECT_EQ(empty.GetLabel().length(), 0u);
    EXPECT_EQ(empty.GetValueType(), EUnknownValueType);
    EXPECT_EQ(empty.GetTimestamp().hour, 0);
    EXPECT_EQ(empty.GetStringLength(), -1);

    CStringParameterDescriptor descriptor(kOnline, 3, access,
                                          ControlData(u"label='Tag' value='PT-101' valueType='EPackedAscii' stringLength='8'"));
    // The refreshed text does not parse at all. Refresh must neither throw nor clear the label,
    // length and type read at construction.
    Answer(3, 1, u"not xml <");
    descriptor.Refresh(kOnline);
    EXPECT_EQ(Narrow(descriptor.GetLabel()), "Tag");
    EXPECT_EQ(descriptor.GetStringLength(), 8);
    EXPECT_TRUE(descriptor.IsPackedAscii());
}

TEST_F(ParameterDescriptors, NumericDescriptorsKeepTheRangeTextsAndKnowTheirValueSize)
{
    // The limits stay as written: '0x7F' is not turned into 127, so whoever uses them has to parse
    // both notations.
    CNumericParameterDescriptor ranged(kOnline, 1, access, ControlData(u"valueType='EInt8' min='-10' max='0x7F'"));
    EXPECT_EQ(Narrow(ranged.GetMin()), "-10");
    EXPECT_EQ(Narrow(ranged.GetMax()), "0x7F");
    CNumericParameterDescriptor open(kOnline, 1, access, ControlData(u"valueType='EDouble'"));
    EXPECT_EQ(open.GetMin().length(), 0u);
    EXPECT_EQ(open.GetMax().length(), 0u);

    // Sizes are in bytes, and -1 marks a type without a numeric size. EInt24 gives 3, its own
    // width, and not the 4 of the next larger integer.
    const struct
    {
        const char16_t* valueType;
        int size;
    } sizes[] = {{u"EUInt8", 1}, {u"EInt8", 1}, {u"EUInt16", 2}, {u"EInt24", 3}, {u"EUInt32", 4},
                 {u"EFloat", 4}, {u"EDouble", 8}, {u"EBoolean", -1}, {u"EAscii", -1}};
    for (const auto& s : sizes)
    {
        CNumericParameterDescriptor descriptor(kOnline, 1, access,
                                               ControlData(u"valueType='" + std::u16string(s.valueType) + u"'"));
        EXPECT_EQ(descriptor.GetValueSize(), s.size) << WideToUtf8(s.valueType);
    }
}

TEST_F(ParameterDescriptors, StringDescriptorsReadTheLengthOnlyWhenItIsADecimalNumber)
{
    // Each row holds the whole attribute, so the last one can leave it out. A blank before the
    // number is accepted and one after it is not: ' 32' gives 32, but '32 ' gives -1. Absent,
    // empty and unreadable lengths cannot be told apart afterwards.
    const struct
    {
        const char16_t* attribute;
        LONG length;
    } cases[] = {{u"stringLength='32'", 32}, {u"stringLength=' 32'", 32}, {u"stringLength='32 '", -1},
                 {u"stringLength=''", -1},   {u"stringLength='x'", -1},  {u"", -1}};
    for (const auto& c : cases)
    {
        CStringParameterDescriptor descriptor(kOnline, 2, access,
                                              ControlData(u"valueType='EAscii' " + std::u16string(c.attribute)));
        EXPECT_EQ(descriptor.GetStringLength(), c.length) << WideToUtf8(c.attribute);
        EXPECT_FALSE(descriptor.IsPackedAscii());
    }
}

TEST_F(ParameterDescriptors, EnumerationsKeepEveryChoiceInOrderAndTheLatestTextPerTag)
{
    // Tag 2 occurs twice. The list keeps all four choices, while the texts are stored by tag and
    // so have only the three keys 0, 2 and 4, where the later 'PSI' replaces 'psi'.
    CEnumParameterDescriptor descriptor(
        kOnline, 14, access,
        ControlData(u"value='2' valueType='EEnum8'",
                    u"<ChoiceCollection><Choice caption='bar' tag='0'/><Choice caption='psi' tag='2' tooltip='p'/>"
                    u"<Choice caption='kPa' tag='4'/><Choice caption='PSI' tag='2' tooltip='P'/></ChoiceCollection>"));
    ASSERT_EQ(descriptor.GetChoiceCount(), 4u);
    EXPECT_EQ(Narrow(descriptor.GetChoices()[1].caption), "psi");
    EXPECT_EQ(descriptor.GetCaptions().size(), 3u);
    EXPECT_EQ(Narrow(descriptor.GetChoiceCaption(2)), "PSI");
    EXPECT_EQ(Narrow(descriptor.GetChoiceTooltip(2)), "P");
    // The value 2 selects the first entry with that tag, index 1 and not 3, although the caption
    // stored for tag 2 comes from the later one.
    EXPECT_EQ(descriptor.GetSelectedIndex(), 1u);
    // An unknown tag reads as an empty text and stays in the table.
    EXPECT_EQ(descriptor.GetChoiceCaption(99).length(), 0u);
    // The keys are now 0, 2, 4 and 99. Looking up a caption can thus enlarge the table, and its
    // size is no measure of the number of choices.
    EXPECT_EQ(descriptor.GetCaptions().size(), 4u);

    // A refresh replaces the list; the text given at construction stays.
    const _bstr_t constructed = descriptor.GetControlData();
    Answer(14, 2, ControlData(u"value='3' valueType='EEnum8'",
                              u"<ChoiceCollection><Choice caption='mbar' tag='1'/></ChoiceCollection>"));
    descriptor.Refresh(kOnline);
    EXPECT_EQ(descriptor.GetChoiceCount(), 1u);
    // No choice carries the value 3, and the index is 0. An index of 0 can therefore mean the
    // first choice or no match at all.
    EXPECT_EQ(descriptor.GetSelectedIndex(), 0u);
    EXPECT_EQ(Narrow(descriptor.GetControlData()), Narrow(constructed));
}

TEST_F(ParameterDescriptors, AnEnumerationStopsQuietlyAtAChoiceWithoutATag)
{
    // Reading ends at the middle choice, which has no tag. The first one is kept and the third is
    // never reached, hence a count of 1, while the attributes of ControlData itself are still
    // available.
    CEnumParameterDescriptor descriptor(
        kOnline, 14, access,
        ControlData(u"value='1' valueType='EEnum8' parameterType='EPrimitive'",
                    u"<ChoiceCollection><Choice caption='a' tag='0'/><Choice caption='b'/><Choice caption='c' "
                    u"tag='2'/></ChoiceCollection>"));
    EXPECT_EQ(descriptor.GetChoiceCount(), 1u);
    EXPECT_EQ(descriptor.GetValueType(), EEnum8);
    EXPECT_EQ(descriptor.GetParameterType(), EPrimitive);
    EXPECT_EQ(descriptor.GetTimestamp().hour, 14);

    // Even a bad time stamp does not stop its creation.
    Answer(15, 2, u"<ControlData timestamp='bad' label='x'/>");
    CParameterDescriptionFactory factory(access);
    // Kind 2 gives an enumeration, which swallows the conversion error that made the numeric
    // descriptor's creation throw. The caller gets a partly filled descriptor and no sign of the
    // failure.
    IParameterDescription* created = factory.GetParameterDescription(kOnline, 15);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(Narrow(created->GetLabel()), "x");
}

TEST_F(ParameterDescriptors, BitEnumerationsReadTheirBitsAndRefuseABadValue)
{
    CBitEnumParameterDescriptor descriptor(
        kOnline, 48, access,
        ControlData(u"valueType='EBitEnum8'",
                    u"<BitEnumeratorList><BitEnumerator value='1' label='PV out of limits'/>"
                    u"<BitEnumerator value='128' label='Malfunction' tooltip='device'/></BitEnumeratorList>"));
    ASSERT_EQ(descriptor.GetBitEnumeratorCount(), 2u);
    EXPECT_EQ(descriptor.GetBitEnumerators()[1].GetValue(), 128);
    // Labels and tooltips are looked up by the bit's value, 128, and not by its position in the
    // list, 1.
    EXPECT_EQ(Narrow(descriptor.GetBitLabel(128)), "Malfunction");
    EXPECT_EQ(Narrow(descriptor.GetBitTooltip(128)), "device");

    // A value without digits throws here, whereas CBitEnumerator::ListFromXml reads such a value
    // as 0.
    EXPECT_ANY_THROW(CBitEnumParameterDescriptor(
        kOnline, 48, access,
        ControlData(u"", u"<BitEnumeratorList><BitEnumerator value='x' label='bad'/></BitEnumeratorList>")));
}

TEST_F(ParameterDescriptors, DateAndTimeFieldsAreReadWithTheFormOfTheValueType)
{
    // The value type decides which fields are filled; the others keep year 0, month 1, day 1 and
    // zeros. '5000-3' gives 5000 milliseconds and the second number 3. Dates in another order or
    // with a five-digit year do not fit the form and leave the defaults. A time value takes its
    // leading digits, so '123abc' gives 123, and too large a number stops at the largest LONGLONG.
    const struct
    {
        const char16_t* valueType;
        const char16_t* value;
        int year, month, day;
        LONG first, secondNumber;
        LONGLONG timeValue;
    } cases[] = {
        {u"EDate", u"2011-08-11", 2011, 8, 11, 0, 0, 0},
        {u"EDate", u"2011-8-11", 2011, 8, 11, 0, 0, 0},
        {u"EDate", u"11.08.2011", 0, 1, 1, 0, 0, 0},
        {u"EDate", u"20110-08-11", 0, 1, 1, 0, 0, 0},
        {u"ETime", u"5000-3", 0, 1, 1, 5000, 3, 0},
        {u"EFFDuration", u"7-9", 0, 1, 1, 7, 9, 0},
        {u"EFFTimeValue", u"123abc", 0, 1, 1, 0, 0, 123},
        {u"EFFTimeValue", u"", 0, 1, 1, 0, 0, 0},
        {u"EFFTimeValue", u"99999999999999999999", 0, 1, 1, 0, 0, 9223372036854775807LL},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(WideToUtf8(c.value));
        // Create returns a raw pointer that the caller owns, so it goes straight into a
        // unique_ptr.
        std::unique_ptr<CDateOrTimeParameterDescriptor> descriptor(CDateOrTimeParameterDescriptor::Create(
            kOnline, 5, access,
            ControlData(u"valueType='" + std::u16string(c.valueType) + u"' value='" + c.value + u"'")));
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(descriptor->GetYear(), c.year);
        EXPECT_EQ(descriptor->GetMonth(), c.month);
        EXPECT_EQ(descriptor->GetDay(), c.day);
        EXPECT_EQ(descriptor->GetMillisecond(), c.first);
        EXPECT_EQ(descriptor->GetSecondNumber(), c.secondNumber);
        EXPECT_EQ(descriptor->GetTimeValue(), c.timeValue);
    }
}

TEST_F(ParameterDescriptors, DateAndTimeNeedAllNineFieldsAndAValueTypeOfTheirOwn)
{
    // The nine fields are year, month, day, hour, minute, second, millisecond and two single
    // digits at the end.
    std::unique_ptr<CDateOrTimeParameterDescriptor> full(CDateOrTimeParameterDescriptor::Create(
        kOnline, 5, access, ControlData(u"valueType='EFFDateAndTime' value='2024-02-29 13:45:07.250 1 0'")));
    ASSERT_NE(full, nullptr);
    EXPECT_NE(dynamic_cast<CFFDateTimeParameterDescriptor*>(full.get()), nullptr);
    EXPECT_EQ(full->GetYear(), 2024);
    EXPECT_EQ(full->GetDay(), 29);
    EXPECT_EQ(full->GetHour(), 13);
    EXPECT_EQ(full->GetMinute(), 45);
    EXPECT_EQ(full->GetSecond(), 7);
    EXPECT_EQ(full->GetMillisecond(), 250);
    EXPECT_EQ(full->GetFirstDigitField(), 1);
    EXPECT_EQ(full->GetSecondDigitField(), 0);

    // Without the two digits at the end only seven fields match, and none of them is kept: the
    // year reads 0 and not 2024. The descriptor is still created, so a caller cannot detect this
    // by checking for null.
    std::unique_ptr<CDateOrTimeParameterDescriptor> partial(CDateOrTimeParameterDescriptor::Create(
        kOnline, 5, access, ControlData(u"valueType='EFFDateAndTime' value='2024-02-29 13:45:07.250'")));
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->GetYear(), 0);
    EXPECT_EQ(partial->GetHour(), 0);

    // Kind 6 with a value type that is not a date or time gives no descriptor.
    Answer(6, 6, ControlData(u"valueType='EFloat' value='1'"));
    CParameterDescriptionFactory factory(access);
    EXPECT_EQ(factory.GetParameterDescription(kOnline, 6), nullptr);
    // A text without ControlData has no value type to choose a class by, so Create answers null
    // and does not throw.
    EXPECT_EQ(CDateOrTimeParameterDescriptor::Create(kOnline, 6, access, u"<x/>"), nullptr);
}

TEST_F(ParameterDescriptors, ValueArraysWriteTheirElementsAsOneValueText)
{
    const Text array = ControlData(
        u"valueType='EFFValueArray'",
        u"<FFValueArray elementType='octet' valueType='EFFOctet'><ArrayElement index='0' value='0A0B'/>"
        u"<ArrayElement index='1' value='0C0D' description='second'/><ArrayElement index='2' value='0E0F'/></FFValueArray>");
    CFFValueArrayParameterDescriptor descriptor(kOnline, 70, access, array);
    ASSERT_EQ(descriptor.GetElementCount(), 3u);
    EXPECT_EQ(Narrow(descriptor.GetElements()[1].description), "second");
    EXPECT_EQ(Narrow(descriptor.GetElementType()), "octet");
    EXPECT_EQ(Narrow(descriptor.GetArrayValueType()), "EFFOctet");

    const BYTE byte = 0x1A;
    // The valid indexes are 0 to 2, so 3 is the first one to be refused.
    EXPECT_FALSE(descriptor.SetElement(3, &byte, 1));
    // Five bytes cannot be shared evenly among three elements.
    EXPECT_FALSE(descriptor.SetAllElementsFromHex(u"AABBCCDDEE"));
    EXPECT_FALSE(descriptor.SetElementFromHex(0, u"ZZZZ"));
    // One bad index refuses the whole call. Element 0 is valid but is not written on its own
    // either, as the empty record below shows.
    EXPECT_FALSE(descriptor.SetElements({0, 5}, {&byte, &byte}, 1));
    EXPECT_TRUE(access->writtenValues.empty());

    // Six bytes over three elements make two bytes each: AABB, CCDD and EEFF.
    EXPECT_TRUE(descriptor.SetAllElementsFromHex(u"AABBCCDDEEFF"));
    const BYTE ff = 0xFF;
    EXPECT_TRUE(descriptor.SetElements({0, 2}, {&byte, &ff}, 1));
    // From here on the DTM refuses writes. The value is still sent and recorded, so the call
    // returns false and yet counts as the third written text.
    access->writeErrorText = u"refused";
    EXPECT_FALSE(descriptor.SetElement(1, &byte, 1));
    ASSERT_EQ(access->writtenValues.size(), 3u);
    // The text starts with the number of elements it lists, followed by an index and hex bytes for
    // each. A partial write names only its own elements: indexes 0 and 2 give a count of 2, and
    // element 1 is not mentioned.
    EXPECT_EQ(WideToUtf8(access->writtenValues[0]), "3;0:AABB;1:CCDD;2:EEFF;");
    EXPECT_EQ(WideToUtf8(access->writtenValues[1]), "2;0:1A;2:FF;");
    EXPECT_EQ(WideToUtf8(access->writtenValues[2]), "1;1:1A;");

    access->writeErrorText.clear();
    // Without an FFValueArray there are no elements. Setting all of them still succeeds and sends
    // a text with the count 0.
    CFFValueArrayParameterDescriptor empty(kOnline, 71, access, ControlData(u"valueType='EFFValueArray'"));
    EXPECT_TRUE(empty.SetAllElements(&byte, 1));
    EXPECT_EQ(WideToUtf8(access->writtenValues.back()), "0;");
}

// Bytes that do not go with their length, and a text too short to give each element a
// byte, are bad arguments: false, nothing sent, nothing thrown.
TEST_F(ParameterDescriptors, ValueArraysAnswerFalseToBytesThatDoNotFitTheirLength)
{
    CFFValueArrayParameterDescriptor descriptor(
        kOnline, 70, access,
        ControlData(u"valueType='EFFValueArray'",
                    u"<FFValueArray><ArrayElement index='0' value='A'/><ArrayElement index='1' value='B'/></FFValueArray>"));
    ASSERT_EQ(descriptor.GetElementCount(), 2u);
    const BYTE byte = 0x1A;
    // The lambdas only refer to the descriptor and the byte, and run later in the loop, so both
    // must stay alive until then. In the last row one byte divided between two elements leaves
    // none for either.
    const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
        {"all: null with a length", [&] { return descriptor.SetAllElements(nullptr, 2); }},
        {"all: bytes without a length", [&] { return descriptor.SetAllElements(&byte, 0); }},
        {"one: null with a length", [&] { return descriptor.SetElement(1, nullptr, 4); }},
        {"one: bytes without a length", [&] { return descriptor.SetElement(0, &byte, 0); }},
        {"listed: one null", [&] { return descriptor.SetElements({0, 1}, {&byte, nullptr}, 1); }},
        {"all from a text of one byte for two elements", [&] { return descriptor.SetAllElementsFromHex(u"AB"); }},
    };
    for (const auto& [name, call] : calls)
    {
        SCOPED_TRACE(name);
        // Starts as true so that a call that throws before it answers also fails the second check.
        bool answer = true;
        EXPECT_NO_THROW(answer = call());
        EXPECT_FALSE(answer);
    }
    // Checked once after all the calls, so a single value sent by any of them fails the test.
    EXPECT_TRUE(access->writtenValues.empty());
}

} // namespace
