// The parameter dictionary against the figures and rows it is transcribed
// from: counts by type, the id plan, the value-buffer layout behind the
// standard HART parameters, start values, enumeration lists and the
// structures built over the primitive parameters.
#include "DtmSpecific/DictionaryTable.h"
#include "DtmSpecific/EnumerationTable.h"
#include "TransmitterTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace kr70::transmitter;
using namespace transmittertest;

// The same parameters are counted twice, by raw type code and by the creation kind that
// CreationKindOf derives from it, so a wrong type code and a wrong mapping show up separately.
TEST(ParameterDictionary, CountsByTypeAndKind)
{
    const std::vector<PrimitiveParameter>& parameters = PrimitiveParameters();
    ASSERT_EQ(parameters.size(), 145u);
    // 145 primitive parameters, 9 collections and 2 index arrays make 156 dictionary items.
    EXPECT_EQ(parameters.size() + Collections().size() + IndexArrays().size(), 156u);
    EXPECT_EQ(Collections().size(), 9u);
    EXPECT_EQ(IndexArrays().size(), 2u);

    std::map<std::uint32_t, int> byType;
    std::map<CreationKind, int> byKind;
    for (const PrimitiveParameter& parameter : parameters)
    {
        ++byType[parameter.typeCode];
        ++byKind[CreationKindOf(parameter.typeCode)];
    }
    // Comparing whole maps also rejects a type code that is not listed. The counts tie in with the
    // kinds below: codes 10, 12, 21 and 50 are the numeric ones, 7 + 3 + 4 + 62 = 76, and the
    // string codes 80 and 81 give 2 + 4 = 6.
    const std::map<std::uint32_t, int> expected = {{10, 7}, {12, 3}, {21, 4},  {50, 62}, {60, 44},
                                                   {70, 18}, {80, 2}, {81, 4}, {90, 1}};
    EXPECT_EQ(byType, expected);
    EXPECT_EQ(byKind[CreationKind::Numeric], 76);
    EXPECT_EQ(byKind[CreationKind::Enumeration], 44);
    EXPECT_EQ(byKind[CreationKind::BitEnumeration], 18);
    EXPECT_EQ(byKind[CreationKind::String], 6);
    EXPECT_EQ(byKind[CreationKind::Date], 1);
    EXPECT_EQ(byKind.count(CreationKind::Unsupported), 0u);
}

TEST(ParameterDictionary, IdsAndNamesAreUniqueAndFollowTheIdPlan)
{
    // The sets start with the three standard HART parameters, which are not in the dictionary, so
    // an entry that reuses one of their ids or names counts as a duplicate.
    std::set<std::uint32_t> ids = {0, 1, 2};
    std::set<std::string> names = {"device_status", "polling_address", "tag"};
    // Ids and names share one space across parameters, collections and index arrays, so all three
    // loops feed the same two sets. insert() returns false in second when the value was already
    // taken.
    auto add = [&](std::uint32_t id, const std::string& name) {
        EXPECT_TRUE(ids.insert(id).second) << "id " << id << " twice";
        EXPECT_TRUE(names.insert(name).second) << "name " << name << " twice";
    };
    for (const PrimitiveParameter& parameter : PrimitiveParameters())
        add(parameter.id, parameter.name);
    for (const Collection& collection : Collections())
        add(collection.id, collection.name);
    for (const IndexArray& array : IndexArrays())
        add(array.id, array.name);

    std::set<std::uint32_t> expected = {0, 1, 2, 41006, 41007, 41008, 41009, 42000, 42001};
    // The ranges 4 to 79 and 82 to 150 hold 76 + 69 = 145 ids, as many as there are primitive
    // parameters. Ids 3, 80 and 81 stay unused, and adding one of them would fail the comparison
    // below.
    for (std::uint32_t id = 4; id <= 79; ++id)
        expected.insert(id);
    for (std::uint32_t id = 82; id <= 150; ++id)
        expected.insert(id);
    // 41000 to 41004 together with 41006 to 41009 are nine ids, one per collection; 41005 is left
    // out.
    for (std::uint32_t id = 41000; id <= 41004; ++id)
        expected.insert(id);
    EXPECT_EQ(ids, expected);
}

// The value buffer of one memory: the standard HART parameters in their
// creation order, then the dictionary in creation order.
TEST(ParameterDictionary, ValueBufferLayoutPerMemory)
{
    const std::map<std::uint32_t, Slot> layout = BufferLayout();
    EXPECT_EQ(BufferSize(), 461u);
    // The layout covers the 145 dictionary parameters and the 3 standard ones, 148 slots in all.
    // Collections and index arrays take no room in the buffer.
    EXPECT_EQ(layout.size(), 148u);

    for (const GoldenSlot& row : GoldenSlots())
    {
        // A missing id has to stop the test here, because at() in the next lines would throw for
        // it.
        ASSERT_EQ(layout.count(row.id), 1u) << row.id;
        // An offset depends on the widths of all the slots before it, so one changed width or one
        // moved parameter shifts every later row.
        EXPECT_EQ(layout.at(row.id).offset, row.offset) << "id " << row.id;
        EXPECT_EQ(layout.at(row.id).width, row.width) << "id " << row.id;
    }
}

TEST(ParameterDictionary, ValueWidthsOfTheTypeCodes)
{
    struct Case
    {
        std::uint32_t typeCode;
        std::uint32_t length;
        std::uint32_t width;
    };
    // The length matters for the string codes 80 and 81 and is 0 in the rows that do not need it.
    // Code 80 packs four characters into three bytes, so 32 characters take 24 bytes and 8 take 6;
    // a length of 10 would need 7.5 bytes and gives 0. Code 81 uses one byte per character, and
    // code 82 expects 2 for a length of 20. Codes 40 and 100 have no width and give 0.
    const Case cases[] = {{10, 0, 1}, {11, 0, 2}, {12, 0, 3}, {13, 0, 4}, {18, 0, 1}, {19, 0, 2}, {20, 0, 3},
                          {21, 0, 4}, {50, 0, 4}, {51, 0, 8}, {60, 0, 1}, {63, 0, 4}, {70, 0, 1}, {73, 0, 4},
                          {80, 32, 24}, {80, 16, 12}, {80, 8, 6}, {80, 10, 0}, {81, 24, 24}, {82, 20, 2},
                          {90, 0, 3}, {40, 0, 0}, {100, 0, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(ValueWidth(c.typeCode, c.length), c.width) << c.typeCode << "/" << c.length;
    }
}

// Start values after reset to default, before the device is read: numeric
// defaults are written while the factor is still 1, enumerations without a
// default take their first entry, bit enumerations 0.
TEST(ParameterDictionary, StartValuesOfRepresentativeParameters)
{
    for (const GoldenStart& c : GoldenStartValues())
    {
        const PrimitiveParameter* parameter = FindPrimitiveParameter(c.id);
        ASSERT_NE(parameter, nullptr) << c.id;
        EXPECT_EQ(StartValue(*parameter), c.stored) << parameter->name;
        // Parameters without a numeric part have no factor, so 1 makes their shown value equal to
        // the stored one.
        const double factor = parameter->numeric ? parameter->numeric->factor : 1.0;
        // The shown value is the stored value times the factor. Parameter 130, for example, has
        // factor 100, so a stored 1 is shown as 100. The comparison is exact, without a tolerance.
        EXPECT_EQ(StartValue(*parameter) * factor, c.shown) << parameter->name;
    }
    // Every other numeric parameter starts at 0.
    const std::set<std::uint32_t> withDefault = {7, 102, 98, 99, 100, 145};
    // The sweep stops below 103, where the ids of the linearisation points begin, so it makes no
    // statement about the start values of those points.
    for (const PrimitiveParameter& parameter : PrimitiveParameters())
        if (parameter.numeric && parameter.id < 103 && withDefault.count(parameter.id) == 0)
        {
            // The check is that no default is set at all, which is stricter than a start value of
            // 0, since an explicit default of 0 would fail too.
            EXPECT_FALSE(parameter.numeric->defaultValue.has_value()) << parameter.name;
        }
}

// A key that is not set and a key that is set to an empty text are different states. Parameter 101
// has one of each, an unset label and an empty help, and code that treats them alike loses the
// distinction.
TEST(ParameterDictionary, KeysThatAreNotSetOrEmpty)
{
    const PrimitiveParameter* codes = FindPrimitiveParameter(101);
    ASSERT_NE(codes, nullptr);
    EXPECT_FALSE(codes->label.has_value());
    // The optional must hold a value before it is dereferenced in the next line.
    ASSERT_TRUE(codes->help.has_value());
    EXPECT_EQ(*codes->help, "");
    const PrimitiveParameter* dummy = FindPrimitiveParameter(145);
    ASSERT_NE(dummy, nullptr);
    // The fallback "?" makes an unset label fail with a visible text.
    EXPECT_EQ(dummy->label.value_or("?"), "dummy_integer_Label");
    EXPECT_FALSE(dummy->help.has_value());
    int unset = 0;
    // Each missing key adds 1. The total of 2 is used up by the label of 101 and the help of 145
    // checked above, so every other parameter has both keys set.
    for (const PrimitiveParameter& parameter : PrimitiveParameters())
        unset += !parameter.label.has_value() + !parameter.help.has_value();
    EXPECT_EQ(unset, 2);
    // The point number counts against the id: 123 - 110 = 13 gives x13, and 144 - 144 = 0 gives
    // y0.
    EXPECT_EQ(FindPrimitiveParameter(110)->label.value_or(""), "x13_Label");
    EXPECT_EQ(FindPrimitiveParameter(144)->help.value_or(""), "y0_Help");
}

TEST(ParameterDictionary, FlagsUnitsRangesAndFormats)
{
    int dynamic = 0;
    int input = 0;
    int numeric = 0;
    for (const PrimitiveParameter& parameter : PrimitiveParameters())
    {
        // The flag is added as 0 or 1, so the sum is the number of dynamic parameters.
        dynamic += parameter.dynamic;
        input += parameter.signalType == SignalType::Input;
        const bool isNumeric = CreationKindOf(parameter.typeCode) == CreationKind::Numeric;
        // The numeric details exist for exactly the parameters whose type code creates a numeric
        // one. Other code can therefore test the optional instead of the type code, as the checks
        // here do.
        EXPECT_EQ(parameter.numeric.has_value(), isNumeric) << parameter.name;
        numeric += isNumeric;
        if (parameter.numeric)
        {
            // The bounds must differ, so a range that was left at 0 to 0 is caught.
            EXPECT_LT(parameter.numeric->rangeMinimum, parameter.numeric->rangeMaximum) << parameter.name;
        }
        // A unit is either a fixed text or the current value of another parameter, and a parameter
        // may not have both. Having neither is allowed.
        EXPECT_FALSE(!parameter.unitText.empty() && parameter.unitParameter.has_value()) << parameter.name;
    }
    EXPECT_EQ(dynamic, 22);
    EXPECT_EQ(input, 52);
    EXPECT_EQ(numeric, 76);

    struct Case
    {
        std::uint32_t id;
        const char* format; // "" = none of its own
        const char* unitText;
        std::uint32_t unitParameter; // 0 = none
        double minimum;
        double maximum;
        double factor;
    };
    // This is the largest finite 32-bit float written as a double. The ranges are compared for
    // equality, so the digits must not be shortened.
    const double F = 3.4028234663852886e38;
    // The ranges apply to the stored value, before the factor. Parameter 97 stores 0 to 100 with
    // factor 1, while 130 stores 0 to 1 with factor 100, and both show 0 to 100 percent.
    const Case cases[] = {
        {6, "", "", 0, 0, 255, 1},         {86, "%2d", "", 0, 68, 255, 1},
        {22, "%7d", "", 0, 0, 16777215, 1}, {100, "", "", 0, -2147483648.0, 2147483647.0, 1},
        {15, "%6.3f", "", 14, -F, F, 1},   {35, "%.3f", "", 14, -F, F, 1},
        {73, "", "", 14, -F, F, 1},        {16, "%.3f", "mA", 0, -F, F, 1},
        {21, "%.3f", "sec", 0, -F, F, 1},  {26, "%.1f", "", 24, -F, F, 1},
        {91, "%6.2f", "", 90, -F, F, 1},   {93, "%6.2f", "", 0, -F, F, 1},
        {77, "", "current_upper_trim_point_ConstantUnit", 0, -F, F, 1},
        {97, "%5.2f", "Percent", 0, 0, 100, 1}, {130, "%3.1f", "Percent", 0, 0, 1, 100},
    };
    for (const Case& c : cases)
    {
        const PrimitiveParameter* parameter = FindPrimitiveParameter(c.id);
        ASSERT_NE(parameter, nullptr);
        ASSERT_TRUE(parameter->numeric.has_value()) << c.id;
        EXPECT_EQ(parameter->numeric->displayFormat.value_or(""), c.format) << c.id;
        EXPECT_EQ(parameter->unitText, c.unitText) << c.id;
        // 0 can stand for "no unit parameter" because id 0 is device_status, which is not a unit.
        EXPECT_EQ(parameter->unitParameter.value_or(0), c.unitParameter) << c.id;
        EXPECT_EQ(parameter->numeric->rangeMinimum, c.minimum) << c.id;
        EXPECT_EQ(parameter->numeric->rangeMaximum, c.maximum) << c.id;
        EXPECT_EQ(parameter->numeric->factor, c.factor) << c.id;
    }
}

TEST(ParameterDictionary, EnumerationEntries)
{
    // Entry lists: ascending, no value twice, every value fits one byte, bit
    // entries are single bits; enumerations have entries, others none.
    for (const PrimitiveParameter& parameter : PrimitiveParameters())
    {
        const CreationKind kind = CreationKindOf(parameter.typeCode);
        const bool listed = kind == CreationKind::Enumeration || kind == CreationKind::BitEnumeration;
        // This is an equivalence: a list that is missing from an enumeration fails, and so does a
        // list on a number, string or date.
        EXPECT_EQ(!parameter.entries.empty(), listed) << parameter.name;
        for (std::size_t i = 0; i < parameter.entries.size(); ++i)
        {
            const EnumEntry& entry = parameter.entries[i];
            EXPECT_LE(entry.value, 255u) << parameter.name;
            EXPECT_FALSE(entry.label.empty()) << parameter.name;
            if (i > 0)
            {
                // Strictly rising values also exclude duplicates, so a look-up by value has one
                // answer at most.
                EXPECT_LT(parameter.entries[i - 1].value, entry.value) << parameter.name;
            }
            if (kind == CreationKind::BitEnumeration)
            {
                // Subtracting 1 flips the lowest set bit and those below it, so the result is 0
                // for a single bit (8 & 7 = 0) and not for several (12 & 11 = 8). The value 0
                // passes as well.
                EXPECT_EQ(entry.value & (entry.value - 1), 0u) << parameter.name;
                EXPECT_TRUE(entry.help.empty()) << parameter.name;
            }
        }
        if (parameter.enumDefault)
        {
            // A default entry belongs to plain enumerations; bit enumerations start at 0 and may
            // not have one.
            EXPECT_EQ(kind, CreationKind::Enumeration) << parameter.name;
        }
    }

    struct Count
    {
        std::uint32_t id;
        std::size_t entries;
    };
    // Several lists have to agree in size: 14 and 90 with 18 entries, 11 and 101 with 5, and 37
    // with the 215 entries of the manufacturer list.
    const Count counts[] = {{4, 1},   {5, 4},   {14, 18}, {90, 18}, {24, 4},  {11, 5},  {101, 5}, {23, 4},
                            {33, 4},  {37, 215}, {62, 41}, {58, 20}, {59, 12}, {61, 9},  {63, 14}, {64, 18},
                            {65, 11}, {66, 12}, {67, 9},  {68, 23}, {69, 31}, {70, 31}, {71, 9},  {72, 45},
                            {60, 9},  {79, 3},  {78, 2},  {12, 5},  {40, 8},  {44, 6},  {45, 5},  {46, 2}};
    for (const Count& count : counts)
    {
        EXPECT_EQ(FindPrimitiveParameter(count.id)->entries.size(), count.entries) << count.id;
    }

    struct Key
    {
        std::uint32_t id;
        std::uint32_t value;
        const char* label;
        const char* help;
    };
    // An entry is identified by parameter and value together. The value 251 is "none" for
    // parameter 62 but "reserved" for 58, and 171 has a separate key for each of the two pressure
    // unit lists. An empty help means that the entry has no help key.
    const Key keys[] = {
        {14, 171, "pressureUnits_171_EnumDescr", "pressureUnits_171_EnumHelp"},
        {90, 171, "eep_max_work_press_uc_171_EnumDescr", "eep_max_work_press_uc_171_EnumHelp"},
        {90, 12, "kPA", "kilopascals_help"},
        {101, 3, "rs_232", "rs_232_help"},
        {11, 3, "rs_232", ""},
        {28, 0, "current_alarm_0_EnumDescr", ""},
        {5, 125, "device_type_125_EnumDescr", ""},
        {62, 251, "none", ""},
        {58, 251, "reserved", ""},
        {65, 10, "seal_diaphragm_material_10_EnumDescr", ""},
        {66, 26, "nickel", "nickel_help"},
        {59, 19, "stainless_steel_316l_sup", "stainless_steel_316l_help"},
        {37, 0, "Standard", ""},
        {37, 118, "blank", ""},
        {37, 188, "TARVONIX", ""},
        {37, 213, "HACH_LANGE", ""},
        {37, 249, "HART_Communication_Foundation", ""},
        {54, 4, "fld_dev_stat18_3", ""},
        {52, 1, "ac9_fixed", ""},
        {53, 128, "ac24_fixed", ""},
        {48, 2, "ac2_saturated", ""},
        {44, 8, "wrd_SSMod_H_8_BitEnumDescr", ""},
        {45, 64, "wrd_SSMod_L_64_BitEnumDescr", ""},
        {149, 0, "empty_bit_0_EnumDescr", ""},
        {146, 0, "empty_byte_0_EnumDescr", ""},
    };
    for (const Key& key : keys)
    {
        // The second argument is the value of the entry and not its position; the two differ
        // wherever a list has gaps.
        const EnumEntry* entry = FindEntry(key.id, key.value);
        ASSERT_NE(entry, nullptr) << key.id << "/" << key.value;
        EXPECT_EQ(entry->label, key.label) << key.id << "/" << key.value;
        EXPECT_EQ(entry->help, key.help) << key.id << "/" << key.value;
    }

    // The two signalling lists differ only in the help key of entry 3.
    const auto& withHelp = FindPrimitiveParameter(101)->entries;
    const auto& withoutHelp = FindPrimitiveParameter(11)->entries;
    // The loop indexes both lists with one counter, so they must have the same length.
    ASSERT_EQ(withHelp.size(), withoutHelp.size());
    for (std::size_t i = 0; i < withHelp.size(); ++i)
    {
        EXPECT_EQ(withHelp[i].label, withoutHelp[i].label);
        // Both sides are flags: the help keys must be equal for every value except 3, and for 3
        // they must differ.
        EXPECT_EQ(withHelp[i].help == withoutHelp[i].help, withHelp[i].value != 3);
    }
}

TEST(ParameterDictionary, ManufacturerList)
{
    const std::vector<Manufacturer>& list = HartManufacturers();
    ASSERT_EQ(list.size(), 215u);
    // Codes 0 to 213 sit at the index equal to their code, which accounts for 214 of the 215
    // entries. The last one, code 249, is at index 214, so a code above 213 must not be used as an
    // index.
    for (std::uint32_t code = 0; code <= 213; ++code)
    {
        EXPECT_EQ(list[code].code, code);
    }
    EXPECT_EQ(list.back().code, 249u);

    std::map<std::string, std::vector<std::uint32_t>> codesOfKey;
    for (const Manufacturer& manufacturer : list)
        codesOfKey[manufacturer.key].push_back(manufacturer.code);
    // A key may stand for several codes, so a key cannot be turned back into one code. Only the
    // repeated keys are kept, and comparing the whole map fails for a new duplicate as well as for
    // a lost one.
    std::map<std::string, std::vector<std::uint32_t>> repeated;
    for (const auto& [key, codes] : codesOfKey)
        if (codes.size() > 1)
            repeated[key] = codes;
    const std::map<std::string, std::vector<std::uint32_t>> expected = {{"ABB", {5, 18, 22, 26}},
                                                                        {"Metso_Automation", {47, 87}},
                                                                        {"Siemens_Milltronics_PI", {84, 88}},
                                                                        {"Andean_Instruments", {177, 186}}};
    EXPECT_EQ(repeated, expected);
    EXPECT_EQ(list[1].key, "Acromag");
    EXPECT_EQ(list[2].key, "Allen_Bradley");
    // The key serves as the source of the displayed name, with a blank in place of each
    // underscore.
    EXPECT_EQ(ManufacturerDisplayName("Allen_Bradley"), "Allen Bradley");
    EXPECT_EQ(ManufacturerDisplayName("HART_Communication_Foundation"), "HART Communication Foundation");
}

TEST(ParameterDictionary, UnitRelationsAreExactlyTheUnitParameterUsers)
{
    const std::vector<UnitRelation>& relations = UnitRelations();
    ASSERT_EQ(relations.size(), 2u);
    EXPECT_EQ(relations[0].unitParameter, 14u);
    // The order of the related parameters is part of the check here, while the comparison with the
    // users further down uses sets and ignores it.
    EXPECT_EQ(relations[0].related, (std::vector<std::uint32_t>{15, 18, 19, 35, 34, 20, 74, 73}));
    EXPECT_EQ(relations[1].unitParameter, 90u);
    EXPECT_EQ(relations[1].related, (std::vector<std::uint32_t>{91}));

    // The relation lists hold exactly the parameters that name 14 or 90 as
    // their unit parameter; 24's users have no relation list.
    std::map<std::uint32_t, std::set<std::uint32_t>> users;
    // The relation is built a second time from the opposite side, by filing each parameter under
    // the unit parameter it names.
    for (const PrimitiveParameter& parameter : PrimitiveParameters())
        if (parameter.unitParameter)
            users[*parameter.unitParameter].insert(parameter.id);
    for (const UnitRelation& relation : relations)
    {
        EXPECT_EQ(std::set<std::uint32_t>(relation.related.begin(), relation.related.end()),
                  users[relation.unitParameter]);
    }
    EXPECT_EQ(users[24], (std::set<std::uint32_t>{25, 26, 27}));
    // 14, 24 and 90 are the three units in use. Another parameter used as a unit would add a key
    // and fail here.
    EXPECT_EQ(users.size(), 3u);
    // A unit parameter is an enumeration of the dictionary, created before its users.
    for (const auto& [unitId, ids] : users)
    {
        const PrimitiveParameter* unit = FindPrimitiveParameter(unitId);
        ASSERT_NE(unit, nullptr) << unitId;
        EXPECT_EQ(unit->typeCode, EEnum8) << unitId;
        // The pointers are compared and not the ids: both lead into one table in creation order,
        // so the lower address is the parameter created first.
        for (std::uint32_t id : ids)
            EXPECT_LT(unit, FindPrimitiveParameter(id)) << id;
    }
}

TEST(ParameterDictionary, CollectionsIndexArraysAndActions)
{
    std::set<std::uint32_t> collectionIds;
    for (const Collection& collection : Collections())
    {
        collectionIds.insert(collection.id);
        // The set is new for each collection, so member ids must be unique within a collection but
        // may repeat in another.
        std::set<std::uint32_t> memberIds;
        for (const CollectionMember& member : collection.members)
        {
            EXPECT_TRUE(memberIds.insert(member.memberId).second) << collection.name;
            EXPECT_NE(FindPrimitiveParameter(member.parameterId), nullptr) << collection.name;
        }
    }
    EXPECT_EQ(collectionIds.count(41005), 0u);

    // deviceVariables index 0 member 0 reaches pressureValue, index 3 member 1
    // electronic_temp_units; dynamic_variables index 0 is an empty collection.
    EXPECT_EQ(ResolveIndexed(42000, 0, 0), 15u);
    // The arguments are the index array, the index in it and the member id in the collection found
    // there; the result is a parameter id, or kUnresolved where nothing is found.
    EXPECT_EQ(ResolveIndexed(42000, 3, 1), 24u);
    EXPECT_EQ(ResolveIndexed(42000, 4, 0), kUnresolved);
    EXPECT_EQ(ResolveIndexed(42001, 0, 0), kUnresolved);
    EXPECT_EQ(ResolveIndexed(42000, 1, 0), 25u);
    for (const IndexArray& array : IndexArrays())
    {
        std::uint32_t expectedIndex = 0;
        for (const IndexArrayElement& element : array.elements)
        {
            // Indexes must run from 0 without gaps. The expected value advances even after a
            // mismatch, so one wrong index does not make the following ones fail.
            EXPECT_EQ(element.index, expectedIndex++) << array.name;
            // Each element has to lead to an existing collection, so resolving it cannot end at an
            // unknown id.
            EXPECT_EQ(collectionIds.count(element.collectionId), 1u) << array.name;
        }
    }
    EXPECT_EQ(kIndexElementFirstInteger, -1);
    EXPECT_EQ(kIndexElementSecondInteger, 1);

    const std::vector<MethodAction>& actions = MethodActions();
    // Exactly two actions are expected, and the test must stop otherwise, since both are accessed
    // by index below.
    ASSERT_EQ(actions.size(), 2u);
    for (const MethodAction& action : actions)
        EXPECT_NE(FindPrimitiveParameter(action.parameterId), nullptr);
    // The order is fixed too: the action that runs after reading parameter 44 comes first, then
    // the one before writing parameter 96.
    EXPECT_EQ(actions[0].parameterId, 44u);
    EXPECT_EQ(actions[0].kind, ActionKind::PostRead);
    EXPECT_EQ(actions[0].methodId, 20002u);
    EXPECT_EQ(actions[1].parameterId, 96u);
    EXPECT_EQ(actions[1].kind, ActionKind::PreWrite);
    EXPECT_EQ(actions[1].methodId, 20030u);
}
