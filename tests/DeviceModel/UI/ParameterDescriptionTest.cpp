// ControlData of the transmitter's parameters, one kind of parameter each,
// built on the two memories of a device model with the real dictionary; the
// online availability rule against an injected clock.
#include "UITestSupport.h"

#include "DeviceModel/Parameters/EnumParameters.h"
#include "DeviceModel/Parameters/NumericParameters.h"
#include "DeviceModel/UI/ParameterDescriptionBuilder.h"
#include "DeviceModel/Parameters/ParameterFactory.h"
#include "DtmSpecific/TransmitterModelFixture.h"
#include "Framework/LanguageSupport.h"

#include <gtest/gtest.h>

using namespace uitest;

namespace
{
using Strings = std::vector<std::string>;

// The fixture builds both memories afresh for each test. Describe and KindOf each create a new
// builder per call, so an interval or clock set in one description cannot reach the next, while
// changes made to a parameter in the memory do.
class ParameterDescription : public transmittertest::TransmitterMemories
{
protected:
    void SetUp() override
    {
        // Overriding SetUp hides the base's version, so it is called explicitly, and before
        // BuildBoth.
        TransmitterMemories::SetUp();
        BuildBoth();
    }
    // The builder over the memory with a clock standing `age` seconds after
    // the parameter's last change.
    _bstr_t Describe(CVirtualMemory& memory, ULONG id, bool enabled = true, LONGLONG age = 0)
    {
        CParameterDescriptionBuilder builder(&memory);
        // An id without a parameter has no time of last change; 0 takes its place, so the helper
        // also works for ids that cannot be described.
        const LONGLONG stamp = memory.GetParameter(id) ? memory.GetParameter(id)->GetTimeOfLastChange() : 0;
        // The clock returns a fixed time captured by value, not the real one. An age of 11
        // therefore stays exactly 11 however slowly the test runs.
        builder.SetClock([stamp, age] { return stamp + age; });
        return builder.GetParameterDescription(id, enabled);
    }
    LONG KindOf(CVirtualMemory& memory, ULONG id)
    {
        CParameterDescriptionBuilder builder(&memory);
        // No test expects -1, so a result other than -1 proves that the builder wrote the kind
        // through its reference argument.
        LONG kind = -1;
        builder.GetParameterDescription(id, kind);
        return kind;
    }
    // Expected texts are looked up in the same language support as the described ones, so the
    // tests do not depend on the wording of the dictionary.
    static std::string T(const char* key) { return Utf8(GetText(Text(key))); }
};
} // namespace

TEST_F(ParameterDescription, EveryKindOfTransmitterParameterIsDescribed)
{
    struct Case
    {
        ULONG id;
        const char* name;
        const char* valueType;
        LONG kind;
        // Attribute -> expected text of kind-specific attributes.
        std::vector<std::pair<const char*, std::string>> attributes;
    };
    // The kind groups the value types: 0 for numbers, 1 for text, 2 for an enumeration, 3 for a
    // bit enumeration and 6 for a date. Attributes that belong to some types only, such as
    // stringLength for text, stand in the last column.
    const std::vector<Case> cases = {
        {97, "startpoint_rad", "EFloat", 0, {{"unit", T("Percent")}, {"handling", "ParameterHandlingBoth"}}},
        {22, "pressureSerialNumber", "EUInt24", 0, {{"min", "      0"}, {"max", "16777215"}}},
        {14, "pressureUnits", "EEnum8", 2, {{"handling", "ParameterHandlingWrite"}}},
        {12, "device_flags", "EBitEnum8", 3, {{"enabled", "0"}, {"handling", "ParameterHandlingRead"}}},
        {31, "descriptor", "EPackedAscii", 1, {{"stringLength", "16"}}},
        {96, "long_tag", "EAscii", 1, {{"stringLength", "24"}}},
        {32, "date", "EDate", 6, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const _bstr_t xml = Describe(m_offline, c.id);
        IXMLDOMNodePtr data = Parse(xml)->GetdocumentElement();
        ASSERT_EQ("ControlData", Utf8(data->GetnodeName()));
        const std::string id = std::to_string(c.id);
        EXPECT_EQ(id, Attribute(data, ".", "tag"));
        EXPECT_EQ(id, Attribute(data, ".", "parameterID"));
        EXPECT_EQ(c.name, Attribute(data, ".", "name"));
        EXPECT_EQ(Utf8(GetText(m_offline.GetParameter(c.id)->GetLabel())), Attribute(data, ".", "label"));
        EXPECT_EQ(Utf8(GetText(m_offline.GetParameter(c.id)->GetHelp())), Attribute(data, ".", "tooltip"));
        EXPECT_EQ("", Attribute(data, ".", "type"));
        EXPECT_EQ("0", Attribute(data, ".", "dynamic"));
        // The offline memory is described here, at age 0, so the interval rule plays no part.
        EXPECT_EQ("1", Attribute(data, ".", "available"));
        EXPECT_EQ("EPrimitive", Attribute(data, ".", "parameterType"));
        EXPECT_EQ(c.valueType, Attribute(data, ".", "valueType"));
        EXPECT_EQ("1", Attribute(data, ".", "visible"));
        // Four columns of four characters give 16.
        EXPECT_EQ(16u, Attribute(data, ".", "timestamp").size());
        for (const auto& [name, value] : c.attributes)
            EXPECT_EQ(value, Attribute(data, ".", name)) << name;
        // The kind comes from a second description, made through the overload that returns it; the
        // text above came from the overload with the enabled flag.
        EXPECT_EQ(c.kind, KindOf(m_offline, c.id));
    }
    // The common attributes lead, in the order the controls' template gives.
    const Strings leading = {"tag", "name", "label", "type", "value", "unit", "dynamic", "available", "enabled",
                             "modified", "parameterID", "tooltip", "timestamp", "parameterType"};
    // Only the first fourteen names are compared, so kind-specific attributes may follow them in
    // whatever order they have.
    const Strings names = AttributeNames(Parse(Describe(m_offline, 97))->GetdocumentElement());
    EXPECT_EQ(leading, Strings(names.begin(), names.begin() + static_cast<long>(leading.size())));
}

TEST_F(ParameterDescription, NumbersCarryTheirRangeAndValidatorKind)
{
    // A floating-point range, an integer range, and an integer shown with a
    // fixed-point format.
    CParameterFactory factory(&m_offline, nullptr);
    // The parameter is created in the offline memory, which is why Describe finds it by its id 900
    // below.
    CNumericParameter* fixedPoint = factory.CreateNumericParameter(900, _bstr_t(u"scaled"), 21);
    // The three decimals of this format decide the validator: 900 gets numericRange_double
    // although it is an integer, while 901, for which no format is set here, gets numericRange.
    fixedPoint->SetDisplayFormat(_bstr_t(u"%6.3f"));
    ASSERT_NE(nullptr, factory.CreateNumericParameter(901, _bstr_t(u"count"), 11));
    struct Case
    {
        ULONG id;
        const char* validator;
        std::string min, max;
    };
    // The texts are formatted, not bare numbers. With "%7d" the minimum 0 is padded to seven
    // characters, whereas 16777215 has eight digits and is written in full, since a width never
    // cuts a number.
    const std::vector<Case> cases = {
        {97, "numericRange_double", Utf8(m_offline.GetNumericParameter(97)->GetMinimumText()),
         Utf8(m_offline.GetNumericParameter(97)->GetMaximumText())},
        {22, "numericRange", "      0", "16777215"}, // display format "%7d"
        {900, "numericRange_double", Utf8(fixedPoint->GetMinimumText()), Utf8(fixedPoint->GetMaximumText())},
        {901, "numericRange", "0", "65535"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        const _bstr_t xml = Describe(m_offline, c.id);
        EXPECT_EQ(c.min, Attribute(xml, "/ControlData", "min"));
        EXPECT_EQ(c.max, Attribute(xml, "/ControlData", "max"));
        // The range is written twice, on the element itself and on its one validator, and both
        // places must carry the same texts.
        EXPECT_EQ(1, Count(xml, "/ControlData/Validator"));
        EXPECT_EQ(c.validator, Attribute(xml, "/ControlData/Validator", "type"));
        EXPECT_EQ(c.min, Attribute(xml, "/ControlData/Validator", "min"));
        EXPECT_EQ(c.max, Attribute(xml, "/ControlData/Validator", "max"));
    }
    // The table compares parameter 97 with its own texts, which would also pass if both were
    // wrong. Converting to numbers pins the range to 0 through 100, whatever the padding or
    // decimals.
    EXPECT_EQ(0.0, std::stod(Attribute(Describe(m_offline, 97), "/ControlData", "min")));
    EXPECT_EQ(100.0, std::stod(Attribute(Describe(m_offline, 97), "/ControlData", "max")));
}

TEST_F(ParameterDescription, EnumerationsListTheirChoicesAndTheSelectedIndex)
{
    auto* units = dynamic_cast<CEnumParameter*>(m_offline.GetParameter(14));
    // The pointer is used on the next lines, so a wrong parameter type has to end the test here.
    ASSERT_NE(nullptr, units);
    const auto& values = units->GetPossibleValues();
    const _bstr_t xml = Describe(m_offline, 14);
    const Strings tags = Values(xml, "/ControlData/ChoiceCollection/Choice", "tag");
    // Equal sizes are asserted first because the loop indexes both lists in parallel, which also
    // checks that choices keep the order of the possible values.
    ASSERT_EQ(values.size(), tags.size());
    // The tag is the low byte of the value in decimal: masking turns both 200 and -56 into 200.
    for (size_t n = 0; n < values.size(); ++n)
        EXPECT_EQ(std::to_string(values[n]->m_value & 0xFF), tags[n]);
    EXPECT_EQ(Utf8(GetText(values[0]->m_label)), Values(xml, "//Choice", "caption")[0]);
    // A choice has the text of its help key as tooltip, and none when the key
    // is empty (the dictionary's units have none).
    const Strings tooltips = Values(xml, "//Choice", "tooltip");
    ASSERT_EQ(values.size(), tooltips.size());
    for (size_t n = 0; n < values.size(); ++n)
    {
        const _bstr_t help = values[n]->m_help;
        EXPECT_EQ(help.length() > 0 ? Utf8(GetText(help)) : "<none>", tooltips[n]) << tags[n];
    }
    EXPECT_EQ(0, Count(xml, "//Choice[@tooltip='##']"));
    // The default unit (12) is selected by its position in the list.
    EXPECT_EQ(std::to_string(units->GetCurrentValueIndex()), Attribute(xml, "/ControlData", "selectedIndex"));
    // Position 0 is also the answer for a value that is not in the list, so the default unit must
    // sit elsewhere for the check above to mean anything.
    EXPECT_NE("0", Attribute(xml, "/ControlData", "selectedIndex"));
    // The value attribute holds the code, 12, and selectedIndex the position of that code in the
    // list.
    EXPECT_EQ("12", Attribute(xml, "/ControlData", "value"));

    // A value outside the list selects the first entry.
    units->GetValueWrapper()->SetUInt8(200, kWholeValue);
    // The 200 went in through the value wrapper, past the engineering-value call. Describing it
    // must still yield a usable index, 0, instead of a missing attribute.
    EXPECT_EQ("0", Attribute(Describe(m_offline, 14), "/ControlData", "selectedIndex"));
}

TEST_F(ParameterDescription, BitEnumerationsListTheirBitsWithTheirStates)
{
    auto* flags = dynamic_cast<CBitEnumParameter*>(m_offline.GetParameter(12));
    ASSERT_NE(nullptr, flags);
    // Positions 0, 1 and 2 are all needed: the first stays untouched, the other two receive a
    // status.
    ASSERT_GE(flags->GetBitCount(), 3);
    // SetBitStatus and GetBitLabel address a bit by its value, not by its position, so the values
    // at positions 1 and 2 are fetched first.
    const ULONG warning = static_cast<ULONG>(flags->GetBitValueAt(1));
    const ULONG error = static_cast<ULONG>(flags->GetBitValueAt(2));
    flags->SetBitStatus(warning, 1);
    flags->SetBitStatus(error, 2);
    const _bstr_t xml = Describe(m_offline, 12);
    const Strings statuses = Values(xml, "/ControlData/BitEnumeratorList/BitEnumerator", "status");
    // The statuses are indexed next. Their order follows the bit positions, so entry 1 belongs to
    // the bit set to status 1.
    ASSERT_EQ(static_cast<size_t>(flags->GetBitCount()), statuses.size());
    // An untouched bit reads "ok", status 1 "warning" and status 2 "error".
    EXPECT_EQ("ok", statuses[0]);
    EXPECT_EQ("warning", statuses[1]);
    EXPECT_EQ("error", statuses[2]);
    EXPECT_EQ(std::to_string(warning), Values(xml, "//BitEnumerator", "value")[1]);
    EXPECT_EQ(Utf8(GetText(flags->GetBitLabel(warning))), Values(xml, "//BitEnumerator", "label")[1]);
    // The dictionary's bits have no help keys: an empty tooltip, not a missing-key text.
    EXPECT_EQ("", Values(xml, "//BitEnumerator", "tooltip")[0]);
}

TEST_F(ParameterDescription, DatesAreWrittenAsYearMonthDay)
{
    // The bytes are day, month and year counted from 1900, so 111 means 2011. Day and month
    // differ, so swapping them would show, and both are padded to two digits in the text.
    const BYTE secondOfMarch2011[3] = {2, 3, 111};
    m_offline.GetPrimitiveParameter(32)->GetValueWrapper()->SetData(secondOfMarch2011, kWholeValue);
    EXPECT_EQ("2011-03-02", Attribute(Describe(m_offline, 32), "/ControlData", "value"));
    EXPECT_EQ(6, KindOf(m_offline, 32));
}

TEST_F(ParameterDescription, AccessFollowsHandlingAndTheCallersFlag)
{
    struct Case
    {
        ULONG id;
        bool enabled;
        const char* expectEnabled;
        const char* handling;
    };
    // The flag can only take access away: true does not enable the read-only parameter 27, while
    // false disables 21. Handling is reported from the parameter alone and stays the same for both
    // rows of 21.
    const std::vector<Case> cases = {
        {27, true, "0", "ParameterHandlingRead"},  // read-only stays disabled
        {21, false, "0", "ParameterHandlingBoth"}, // the caller disables
        {21, true, "1", "ParameterHandlingBoth"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        const _bstr_t xml = Describe(m_offline, c.id, c.enabled);
        EXPECT_EQ(c.expectEnabled, Attribute(xml, "/ControlData", "enabled"));
        EXPECT_EQ(c.handling, Attribute(xml, "/ControlData", "handling"));
    }
    // Without a help key there is no tooltip.
    EXPECT_EQ("<none>", Attribute(Describe(m_offline, 145), "/ControlData", "tooltip"));
}

TEST_F(ParameterDescription, OnlineValuesOlderThanTheIntervalAreNotAvailable)
{
    struct Case
    {
        bool online;
        LONGLONG age;
        const char* available;
    };
    // The default interval is 10 and its end still counts: age 10 is available, age 11 is not. A
    // clock behind the last change, age -5, does not make a value stale, and offline values never
    // age.
    const std::vector<Case> cases = {
        {true, 10, "1"}, {true, 11, "0"}, {true, -5, "1"}, {false, 11, "1"}, {false, 100000, "1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.online) + " " + std::to_string(c.age));
        const _bstr_t xml = Describe(c.online ? m_online : m_offline, 15, true, c.age);
        EXPECT_EQ(c.available, Attribute(xml, "/ControlData", "available"));
        // pressureValue is refreshed cyclically, online only.
        EXPECT_EQ(c.online ? "1" : "<none>", Attribute(xml, "/ControlData", "refreshing"));
    }
    // A value the device did not deliver is not available online.
    m_online.GetPrimitiveParameter(15)->m_available = false;
    m_offline.GetPrimitiveParameter(15)->m_available = false;
    // Both values are described at age 0, so only the cleared m_available flag can cause the "0";
    // offline the same flag has no effect.
    EXPECT_EQ("0", Attribute(Describe(m_online, 15), "/ControlData", "available"));
    EXPECT_EQ("1", Attribute(Describe(m_offline, 15), "/ControlData", "available"));

    // The interval is the builder's own.
    CParameterDescriptionBuilder builder(&m_online);
    const LONGLONG stamp = m_online.GetParameter(21)->GetTimeOfLastChange();
    // The clock stays 30 past the last change while the interval moves from 30 to 29, so the same
    // builder has to apply the new limit to its next description.
    builder.SetClock([stamp] { return stamp + 30; });
    builder.SetCyclicInterval(30);
    EXPECT_EQ("1", Attribute(builder.GetParameterDescription(21, true), "/ControlData", "available"));
    builder.SetCyclicInterval(29);
    EXPECT_EQ("0", Attribute(builder.GetParameterDescription(21, true), "/ControlData", "available"));
}

TEST_F(ParameterDescription, TheTimestampIsTheTimeOfDayInFourColumns)
{
    // The input is 50709 seconds: 14 hours take 50400, 5 minutes 300, and 9 seconds remain. Each
    // number is right-aligned in four characters.
    EXPECT_EQ("  14   5   9   0", Utf8(CParameterDescriptionBuilder::TimestampText(14 * 3600 + 5 * 60 + 9)));
    // A whole number of days leaves no remainder, so the date drops out. The zeros also show that
    // no time-zone offset is added.
    EXPECT_EQ("   0   0   0   0", Utf8(CParameterDescriptionBuilder::TimestampText(86400 * 365)));
}

TEST_F(ParameterDescription, AnEditedValueIsModifiedUntilCommitted)
{
    IParameterBufferAdministration* edit = m_offline.GetBufferAdministration();
    edit->BeginEdit();
    // Opening an edit does not by itself mark a parameter as modified.
    EXPECT_EQ("0", Attribute(Describe(m_offline, 21), "/ControlData", "modified"));
    _bstr_t error;
    // A refused value would leave nothing to commit and make the checks below pointless, hence the
    // assertion.
    ASSERT_TRUE(m_offline.GetParameter(21)->SetFromEngineeringValue(_bstr_t(u"2.5"), error));
    EXPECT_EQ("1", Attribute(Describe(m_offline, 21), "/ControlData", "modified"));
    // After the commit the typed value is the stored one, and the mark goes away without the value
    // being set back.
    edit->CommitWholeWorkingCopy();
    EXPECT_EQ("0", Attribute(Describe(m_offline, 21), "/ControlData", "modified"));
}

TEST_F(ParameterDescription, WhatCannotBeDescribedIsTheEmptyElement)
{
    struct Case
    {
        const char* what;
        ULONG id;
        LONG kind;
        bool logsError;
    };
    // The answer is the same empty element in each case, so only the kind tells them apart: 5 for
    // a collection, 4 for an unknown id or an index array. A false last column makes no statement
    // about the log.
    const std::vector<Case> cases = {
        {"unknown id", 3, 4, false},
        {"collection", 41000, 5, true},
        {"HART index array", 42000, 4, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Taking the count before the calls keeps errors logged by set-up or by earlier rows from
        // satisfying the check.
        const size_t errorsBefore = m_log.Errors().size();
        EXPECT_EQ("<ControlData />", Utf8(Describe(m_offline, c.id)));
        EXPECT_EQ(c.kind, KindOf(m_offline, c.id));
        if (c.logsError)
        {
            EXPECT_GT(m_log.Errors().size(), errorsBefore);
        }
    }
    // A builder without a memory answers like one asked for an unknown id, with the empty element
    // and kind 4.
    CParameterDescriptionBuilder withoutMemory(nullptr);
    LONG kind = -1;
    EXPECT_EQ("<ControlData />", Utf8(withoutMemory.GetParameterDescription(21, kind)));
    EXPECT_EQ(4, kind);
}
