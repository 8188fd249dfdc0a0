// The transmitter description on the HART road (TransmitterRoad.h) against the
// simulated KR70: identity check, full upload and full download.
#include "DeviceModel/Hart/Command.h"
#include "DeviceModel/Hart/CommandAssembler.h"
#include "DeviceModel/Parameters/StringParameters.h"
#include "DtmSpecific/CommandTable.h"
#include "DtmSpecific/ServiceSettings.h"
#include "Platform/WideText.h"
#include "TransmitterRoad.h"
#include "TransmitterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

using namespace kr70::transmitter;
using namespace transmittertest;

namespace
{

std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    char pair[4];
    for (std::uint8_t byte : bytes)
    {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        if (!text.empty())
            text += ' ';
        text += pair;
    }
    return text;
}

// The command that moves a parameter alone: the first of its selector list.
int FirstCommand(std::uint32_t parameterId, Direction direction)
{
    for (const HartCommand& command : HartCommands())
        for (const SelectorEntry& entry : command.selector)
            if (entry.parameterId == parameterId && entry.direction == direction)
                return static_cast<int>(command.number);
    return -1;
}

} // namespace

TEST(TransmitterOnTheWire, IdentityPassesOnlyForTheKR70)
{
    {
        TransmitterRoad road;
        EXPECT_TRUE(road.Identify());
    }
    struct Case
    {
        std::uint8_t manufacturer;
        std::uint8_t type;
        std::uint8_t revision;
    };
    // A device type that the dictionary can name is still not the KR70.
    for (const Case& c : {Case{189, 125, 1}, Case{188, 123, 1}, Case{188, 125, 2}})
    {
        hartsim::TransmitterOptions options;
        options.manufacturerId = c.manufacturer;
        options.deviceType = c.type;
        options.deviceRevision = c.revision;
        TransmitterRoad road(options);
        EXPECT_FALSE(road.Identify()) << int(c.manufacturer) << "/" << int(c.type) << "/" << int(c.revision);
    }
}

namespace
{

// The value of a parameter of a memory as it travels on the wire: numbers
// wider than a byte most significant byte first, texts and the date as kept.
std::vector<std::uint8_t> WireBytes(CVirtualMemory& memory, std::uint32_t id)
{
    CPrimitiveParameter* parameter = memory.GetPrimitiveParameter(id);
    std::vector<std::uint8_t> bytes(parameter->GetRawData(), parameter->GetRawData() + parameter->GetSize());
    const ULONG type = parameter->GetType();
    if (type == EUInt24 || type == EInt32 || type == EFloat)
        std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

std::vector<std::uint8_t> FloatBytes(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

} // namespace

TEST(TransmitterOnTheWire, AFullUploadSendsTheUploadListInOrderAndFillsEveryValue)
{
    TransmitterRoad road;
    hartsim::SimulatedTransmitter& device = *road.device;
    // Device values that differ from the DTM's start values.
    const std::pair<const char*, double> numbers[] = {
        {"pressureDampingValue", 2.5}, {"upperRange_value", 250}, {"lowerRange_value", 5},
        {"pressureUSL", 400},          {"pressureLSL", -100},     {"pressureMinimumSpan", 10},
        {"sensor_upper_trim_point", 300}, {"sensor_lower_trim_point", 1}, {"eep_max_work_press", 700},
        {"eep_min_temp_value", -40},   {"eep_max_temp_value", 85}, {"startpoint_rad", 7.5},
        {"pressureSerialNumber", 123456}, {"final_assembly_number", 654321}, {"process_connection_type", 3},
        {"o_ring_material", 11},       {"hardware_revision", 5},  {"physical_signaling_code", 2},
        {"software_revision", 7},      {"current_alarm", 1},      {"current_range_mode", 1},
        {"ADC7794_dyn", 1},            {"filtracja", 70},         {"141_byte0", 0x12},
        {"applied_pressure", 42},
    };
    for (const auto& [name, value] : numbers)
        ASSERT_TRUE(device.SetNumber(name, value)) << name;
    for (int k = 0; k <= 20; ++k)
    {
        ASSERT_TRUE(device.SetNumber("x" + std::to_string(k), k / 20.0));
        ASSERT_TRUE(device.SetNumber("y" + std::to_string(k), k / 10.0));
    }
    ASSERT_TRUE(device.SetText("tag", "KR70 PT1"));
    ASSERT_TRUE(device.SetText("descriptor", "LINE4 DIFF PRESS"));
    ASSERT_TRUE(device.SetText("message", "CHECKED AFTER THE SHUTDOWN 2024"));
    ASSERT_TRUE(device.SetText("long_tag", "Plant 4 / line 2 / PT-1"));
    ASSERT_TRUE(device.SetText("product_code", "KR70-D-1000-A"));
    const std::uint8_t date[] = {5, 3, 124};
    ASSERT_TRUE(device.SetBytes("date", date));
    device.ClearHistory();

    ASSERT_TRUE(road.Upload());

    // Command 0 of the connection and of the identity check, then one command
    // per entry of the upload list, each the first read command of its parameter.
    std::vector<int> expected = {0, 0};
    for (std::uint32_t id : UploadOrder())
        expected.push_back(FirstCommand(id, Direction::Read));
    EXPECT_EQ(expected, (std::vector<int>{0,   0,   237, 14,  129, 243, 142, 136, 136, 136,
                                          136, 136, 136, 136, 0,   15,  16,  13,  241, 12,  128}));
    EXPECT_EQ(road.Commands(), expected);
    std::vector<std::string> groups;
    for (const hartsim::RequestFrame& request : road.Requests())
        if (request.command == 136)
            groups.push_back(Hex(request.data));
    EXPECT_EQ(groups, (std::vector<std::string>{"00", "01", "02", "03", "04", "05", "06"}));

    // Every parameter that the replies carry now holds the device's value in
    // the data set (memory 1).
    std::set<std::uint32_t> filled;
    for (std::uint32_t id : UploadOrder())
    {
        const int number = FirstCommand(id, Direction::Read);
        const HartCommand* command = FindHartCommand(static_cast<std::uint32_t>(number));
        for (const SelectorEntry& entry : command->selector)
            if (entry.parameterId == id && entry.direction == Direction::Read)
                for (const CommandItem& item : command->transactions.at(entry.transaction).reply)
                    if (item.kind == ItemKind::Parameter)
                        filled.insert(item.parameterId);
    }
    EXPECT_EQ(filled.size(), 109u);
    for (std::uint32_t id : filled)
    {
        const std::string name = Utf8(road.offline.GetPrimitiveParameter(id)->GetName());
        const ULONG type = road.offline.GetPrimitiveParameter(id)->GetType();
        if (type != EEnum8 && type != EBitEnum8 && type != EUInt8)
        {
            const auto expectedBytes = device.GetBytes(name);
            ASSERT_TRUE(expectedBytes.has_value()) << name;
            EXPECT_EQ(Hex(WireBytes(road.offline, id)), Hex(*expectedBytes)) << name;
        }
        else
        {
            const auto number = device.GetNumber(name);
            ASSERT_TRUE(number.has_value()) << name;
            EXPECT_EQ(road.offline.GetPrimitiveParameter(id)->GetValueWrapper()->GetDouble(kWholeValue), *number)
                << name;
        }
    }
    EXPECT_EQ(Utf8(road.offline.GetPrimitiveParameter(2)->GetEngineeringValue()), "KR70 PT1");
    EXPECT_EQ(Utf8(road.offline.GetPrimitiveParameter(21)->GetEngineeringValue()), "2.500");
    EXPECT_EQ(Utf8(road.offline.GetPrimitiveParameter(123)->GetEngineeringValue()), "0.0");  // x0
    EXPECT_EQ(Utf8(road.offline.GetPrimitiveParameter(103)->GetEngineeringValue()), "100.0"); // x20
    EXPECT_EQ(road.offline.GetPrimitiveParameter(10)->GetValueWrapper()->GetDouble(kWholeValue), 5); // byte 7, 0xF8
    EXPECT_EQ(road.offline.GetPrimitiveParameter(11)->GetValueWrapper()->GetDouble(kWholeValue), 2); // byte 7, 0x07
    EXPECT_TRUE(road.log.Errors().empty());
}

TEST(TransmitterOnTheWire, AFullDownloadSendsTheDownloadListInOrderWithTheirRequestBytes)
{
    TransmitterRoad road;
    CVirtualMemory& data = road.offline;
    auto set = [&](std::uint32_t id, std::vector<std::uint8_t> bytes) {
        data.GetPrimitiveParameter(id)->GetValueWrapper()->SetData(bytes.data(), kWholeValue);
    };
    auto setFloat = [&](std::uint32_t id, float value) {
        data.GetPrimitiveParameter(id)->GetValueWrapper()->SetFloat(value, kWholeValue);
    };
    // Command 141: three bytes and eight one-bit values in one byte.
    set(147, {0x12});
    set(148, {0x34});
    set(86, {0x56});
    for (const auto& [id, bit] : std::vector<std::pair<std::uint32_t, std::uint8_t>>{
             {29, 1}, {28, 0}, {149, 1}, {150, 0}, {82, 1}, {85, 0}, {84, 1}, {83, 1}})
        set(id, {bit});
    // Command 135, transaction 3: points 9 to 11, then the group byte.
    setFloat(114, 0.25f);  // x9
    setFloat(135, 0.5f);   // y9
    setFloat(113, 1.0f);   // x10
    setFloat(134, 0.75f);  // y10
    setFloat(112, -2.0f);  // x11
    setFloat(133, 0.125f); // y11
    // Command 35: the unit and two floats.
    set(14, {12});
    setFloat(34, 100.0f);
    setFloat(35, 12.5f);
    setFloat(21, 1.5f);
    // Command 18: tag and descriptor in packed ASCII, the date.
    _bstr_t error;
    ASSERT_TRUE(data.GetPrimitiveParameter(2)->SetFromEngineeringValue(_bstr_t(u"KR70 PT1"), error));
    ASSERT_TRUE(data.GetPrimitiveParameter(31)->SetFromEngineeringValue(_bstr_t(u"LINE4 DIFF PRESS"), error));
    set(32, {5, 3, 124});
    data.GetBufferAdministration()->CommitWholeWorkingCopy();
    data.GetBufferAdministration()->BeginEdit();
    road.device->ClearHistory();

    ASSERT_TRUE(road.Download());

    std::vector<int> writes;
    for (std::uint32_t id : DownloadOrder())
        writes.push_back(FirstCommand(id, Direction::Write));
    EXPECT_EQ(writes, (std::vector<int>{34, 47, 242, 35, 44, 141, 135, 135, 135, 135, 135, 135, 135, 18, 240, 17, 6,
                                        59}));
    // Command 0 of the connection and of the identity check, then the writes in
    // order; writing pressureUnits (44) reads the values expressed in it back,
    // one command each (1, 14, 15, 129).
    std::vector<int> expected = {0, 0};
    for (int command : writes)
    {
        expected.push_back(command);
        if (command == 44)
            expected.insert(expected.end(), {1, 14, 15, 129});
    }
    EXPECT_EQ(road.Commands(), expected);

    std::map<std::pair<int, int>, std::string> sent; // (command, group byte or -1) -> data
    for (const hartsim::RequestFrame& request : road.Requests())
        sent[std::make_pair(int(request.command), request.command == 135 ? int(request.data.back()) : -1)] =
            Hex(request.data);
    auto at = [&](int command, int group = -1) { return sent[std::make_pair(command, group)]; };
    EXPECT_EQ(at(141), "12 34 56 AB");
    EXPECT_EQ(at(135, 3), "3E 80 00 00 3F 00 00 00 3F 80 00 00 3F 40 00 00 C0 00 00 00 3E 00 00 00 03");
    EXPECT_EQ(at(35), "0C " + Hex(FloatBytes(100.0f)) + " " + Hex(FloatBytes(12.5f)));
    EXPECT_EQ(at(35), "0C 42 C8 00 00 41 48 00 00");
    EXPECT_EQ(at(34), "3F C0 00 00");
    EXPECT_EQ(at(18), "2D 2D F0 81 05 31 30 93 85 D2 01 09 18 68 10 48 54 D3 05 03 7C");
    for (int group = 0; group <= 6; ++group)
        EXPECT_EQ(sent.count(std::make_pair(135, group)), 1u) << group;

    // The transmitter took the values over.
    EXPECT_EQ(road.device->GetText("tag").value_or(""), "KR70 PT1");
    EXPECT_EQ(road.device->GetNumber("upperRange_value").value_or(0), 100.0);
    EXPECT_EQ(road.device->GetNumber("x9").value_or(0), 0.25);
    EXPECT_EQ(road.device->GetNumber("current_range_mode").value_or(0), 1.0);
    EXPECT_TRUE(road.log.Errors().empty());
}
