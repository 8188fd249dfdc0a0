// Request assembly and reply extraction: byte order by type, constants,
// masked bit groups, round trips through the request and reply of one
// command, and replies shorter than their items.
#include "HartTestFixture.h"

#include "DeviceModel/Hart/CommandAssembler.h"
#include "DeviceModel/Hart/CommandSelection.h"
#include "DeviceModel/Parameters/NumericParameter.h"
#include "DeviceModel/Parameters/ParameterFactory.h"
#include "DeviceModel/Parameters/PrimitiveParameter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace harttest
{
namespace
{
using namespace testsupport;

std::u16string Text(const _bstr_t& text)
{
    return text.length() != 0 ? std::u16string(static_cast<const char16_t*>(text)) : std::u16string();
}

class CommandDataTest : public ::testing::Test
{
protected:
    CommandDataTest() : assembler(nullptr, &memories.common, &memories.registry)
    {
        CCommandSelector selector(&memories.common);
        AddStandInCommands(assembler, selector);
    }

    IVirtualMemory& Memory() { return *memories.registry.GetCurrentMemory(); }
    std::vector<BYTE> Bytes(ULONG id)
    {
        IParameter* parameter = Memory().GetParameter(id);
        return std::vector<BYTE>(parameter->GetData(), parameter->GetData() + parameter->GetSize());
    }
    void Set(ULONG id, std::vector<BYTE> bytes)
    {
        Memory().GetPrimitiveParameter(id)->AsParameter().GetValueWrapper()->SetData(bytes.data(), kWholeValue);
    }
    // A parameter of the type in the online memory, and a command 200 + n that
    // sends it and receives it whole.
    ULONG AddWholeValueCommand(ULONG typeCode)
    {
        const ULONG id = 100 + typeCode;
        CParameterFactory factory(&memories.online, &memories.common);
        if (typeCode >= 60)
            factory.CreateEnumParameter(id, _bstr_t(u""), typeCode);
        else
            factory.CreateNumericParameter(id, _bstr_t(u""), typeCode);
        auto* command = new CHARTCommand(200 + typeCode);
        command->AddRequestItem(id, 0, 0, -1);
        command->AddReplyItem(id, 0, 0, -1);
        assembler.AddCommand(command, 200 + typeCode);
        return id;
    }

    StandInMemories memories;
    CCommandAssembler assembler;
};

TEST_F(CommandDataTest, WholeValuesTravelMostSignificantByteFirstByType)
{
    struct Row
    {
        ULONG typeCode;
        std::vector<BYTE> memoryBytes;
        std::u16string wire;
    };
    const Row rows[] = {
        {10, {0x7F}, u"7F"},                           // one byte
        {11, {0x34, 0x12}, u"1234"},                   // unsigned 16
        {12, {0x03, 0x02, 0x01}, u"010203"},           // unsigned 24
        {21, {0x04, 0x03, 0x02, 0x01}, u"01020304"},   // signed 32
        {50, {0x00, 0x00, 0x80, 0x3F}, u"3F800000"},   // float 1.0
        {61, {0x34, 0x12}, u"1234"},                   // 16-bit enumeration (byte-order flag set)
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.typeCode);
        const ULONG id = AddWholeValueCommand(row.typeCode);
        Set(id, row.memoryBytes);
        EXPECT_EQ(row.wire, Text(assembler.AssembleRequest(0, 200 + row.typeCode)));

        Set(id, std::vector<BYTE>(row.memoryBytes.size(), 0));
        assembler.ExtractReply(CCommandIdentifier(200 + row.typeCode, 0), _bstr_t(row.wire.c_str()));
        EXPECT_EQ(row.memoryBytes, Bytes(id));
    }
}

TEST_F(CommandDataTest, IdentityReplySplitsMaskedBitsAndSkipsTheConstant)
{
    // 254, manufacturer 188, type 125, 5 preambles, revision 5, device revision
    // 1, software 2, hardware 10 and signalling 3 in one byte, flags 0, id A7C1.
    assembler.ExtractReply(CCommandIdentifier(0, 0), _bstr_t(u"FEBC7D05050102530000A7C1"));
    EXPECT_EQ((std::vector<BYTE>{188}), Bytes(kManufacturerId));
    EXPECT_EQ((std::vector<BYTE>{125}), Bytes(kDeviceTypeId));
    EXPECT_EQ((std::vector<BYTE>{1}), Bytes(kDeviceRevisionId));
    EXPECT_EQ((std::vector<BYTE>{2}), Bytes(kSoftwareRevisionId));
    EXPECT_EQ((std::vector<BYTE>{10}), Bytes(kHardwareRevisionId));
    EXPECT_EQ((std::vector<BYTE>{3}), Bytes(kSignalingCodeId));
    EXPECT_EQ((std::vector<BYTE>{0}), Bytes(kDeviceFlagsId));
    EXPECT_EQ((std::vector<BYTE>{0xC1, 0xA7, 0x00}), Bytes(kDeviceIdId));
}

TEST_F(CommandDataTest, RequestAndReplyOfOneCommandRoundTrip)
{
    struct Row
    {
        ULONG command;
        std::vector<std::pair<ULONG, std::vector<BYTE>>> values;
        std::u16string wire;
    };
    const Row rows[] = {
        // Three bytes, then eight one-bit items (0x80 first) packed into one byte.
        {141,
         {{kByte0Id, {1}}, {kByte1Id, {2}}, {kFilterId, {3}}, {kFirstBitId, {1}}, {kFirstBitId + 1, {0}},
          {kFirstBitId + 2, {1}}, {kFirstBitId + 3, {0}}, {kFirstBitId + 4, {0}}, {kFirstBitId + 5, {1}},
          {kFirstBitId + 6, {1}}, {kFirstBitId + 7, {1}}},
         u"010203A7"},
        // A float: 2.5.
        {34, {{kDampingId, {0x00, 0x00, 0x20, 0x40}}}, u"40200000"},
        // Packed-ASCII tag and descriptor (most significant byte first in memory too) and the date.
        {18,
         {{kTagId, {0x41, 0x04, 0x20, 0x82, 0x08, 0x20}},
          {kDescriptorId, {0x82, 0x08, 0x20, 0x82, 0x08, 0x20, 0x82, 0x08, 0x20, 0x82, 0x08, 0x20}},
          {kDateId, {12, 12, 126}}},
         u"410420820820 820820820820820820820820 0C0C7E"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.command);
        for (const auto& [id, bytes] : row.values)
            Set(id, bytes);
        std::u16string expected = row.wire;
        expected.erase(std::remove(expected.begin(), expected.end(), u' '), expected.end());
        const _bstr_t request = assembler.AssembleRequest(0, row.command);
        EXPECT_EQ(expected, Text(request));

        for (const auto& [id, bytes] : row.values)
            Set(id, std::vector<BYTE>(bytes.size(), 0));
        assembler.ExtractReply(CCommandIdentifier(row.command, 0), request);
        for (const auto& [id, bytes] : row.values)
            EXPECT_EQ(bytes, Bytes(id)) << "parameter " << id;
    }
}

TEST_F(CommandDataTest, MaskWidthDecidesWhereAGroupEnds)
{
    CParameterFactory factory(&memories.online, &memories.common);
    factory.CreateNumericParameter(301, _bstr_t(u""), 11);
    factory.CreateNumericParameter(302, _bstr_t(u""), 11);
    Set(301, {0x05, 0x00});
    Set(302, {0x0A, 0x00});
    auto* oneGroup = new CHARTCommand(210);
    oneGroup->AddRequestItem(301, 0, 0x0F00, -1);
    oneGroup->AddRequestItem(302, 0, 0x00F0, -1);
    assembler.AddCommand(oneGroup, 210);
    auto* twoGroups = new CHARTCommand(211);
    twoGroups->AddRequestItem(302, 0, 0x00F0, -1);
    twoGroups->AddRequestItem(301, 0, 0x0F00, -1);
    assembler.AddCommand(twoGroups, 211);

    EXPECT_EQ(u"05A0", Text(assembler.AssembleRequest(0, 210)));
    EXPECT_EQ(u"A00500", Text(assembler.AssembleRequest(0, 211)));
    // A transaction without request items sends no data.
    EXPECT_EQ(u"", Text(assembler.AssembleRequest(0, 1)));
    EXPECT_EQ(u"", Text(assembler.AssembleRequest(0, 77)));
}

TEST_F(CommandDataTest, AShortReplyWritesOnlyWhatArrived)
{
    Set(kPressureValueId, {0x00, 0x00, 0x80, 0x3F});
    memories.countingOnline.ClearCounts();
    // Command 1 carries the unit byte and a float; only the unit arrives.
    assembler.ExtractReply(CCommandIdentifier(1, 0), _bstr_t(u"0C"));
    EXPECT_EQ((std::vector<BYTE>{12}), Bytes(kPressureUnitId));
    EXPECT_EQ(1u, memories.countingOnline.Writes(kPressureUnitId));
    // The float keeps its value (no zeros made up), loses its available mark
    // and its clients hear of it.
    EXPECT_EQ(0u, memories.countingOnline.Writes(kPressureValueId));
    EXPECT_EQ((std::vector<BYTE>{0x00, 0x00, 0x80, 0x3F}), Bytes(kPressureValueId));
    EXPECT_FALSE(Memory().GetPrimitiveParameter(kPressureValueId)->IsAvailable());
    const auto notified = memories.countingOnline.ClientNotifications();
    ASSERT_EQ(1u, notified.size());
    EXPECT_EQ(100, notified[0].first);
    EXPECT_EQ(u"21", notified[0].second);

    // An empty reply to command 0 lacks its leading constant: it fails, and
    // nothing at all is written.
    memories.countingOnline.ClearCounts();
    EXPECT_THROW(assembler.ExtractReply(CCommandIdentifier(0, 0), _bstr_t(u"")), std::runtime_error);
    EXPECT_EQ(0u, memories.countingOnline.TotalWrites());

    // A complete reply makes the float available again.
    assembler.ExtractReply(CCommandIdentifier(1, 0), _bstr_t(u"0C40200000"));
    EXPECT_TRUE(Memory().GetPrimitiveParameter(kPressureValueId)->IsAvailable());
    EXPECT_EQ((std::vector<BYTE>{0x00, 0x00, 0x20, 0x40}), Bytes(kPressureValueId));
}

TEST_F(CommandDataTest, AConstantBeyondTheEndOfAReplyFailsTheCommandAndKeepsWhatCameBefore)
{
    // Command 221: a whole byte, a constant, another whole byte.
    const ULONG first = AddWholeValueCommand(10);
    const ULONG second = 100 + 18;
    CParameterFactory(&memories.online, &memories.common).CreateNumericParameter(second, _bstr_t(u""), 18);
    auto* command = new CHARTCommand(221);
    command->AddReplyItem(first, 0, 0, -1);
    command->AddReplyConstant(0xFE, 0);
    command->AddReplyItem(second, 0, 0, -1);
    assembler.AddCommand(command, 221);
    Set(second, {0x11});

    // Only the first byte arrived: it is written, then the missing constant fails.
    EXPECT_THROW(assembler.ExtractReply(CCommandIdentifier(221, 0), _bstr_t(u"2A")), std::runtime_error);
    EXPECT_EQ((std::vector<BYTE>{0x2A}), Bytes(first));
    EXPECT_EQ((std::vector<BYTE>{0x11}), Bytes(second));
    // The constant arrived but the value after it did not: no failure.
    EXPECT_NO_THROW(assembler.ExtractReply(CCommandIdentifier(221, 0), _bstr_t(u"2BFE")));
    EXPECT_EQ((std::vector<BYTE>{0x2B}), Bytes(first));
    EXPECT_FALSE(Memory().GetPrimitiveParameter(second)->IsAvailable());
}

TEST_F(CommandDataTest, BadRepliesAndUnknownParametersFail)
{
    EXPECT_THROW(assembler.ExtractReply(CCommandIdentifier(1, 0), _bstr_t(u"0C4")), std::exception);
    EXPECT_THROW(assembler.ExtractReply(CCommandIdentifier(1, 0), _bstr_t(u"0CZZ")), std::exception);
    auto* unknown = new CHARTCommand(220);
    unknown->AddRequestItem(4711, 0, 0, -1);
    unknown->AddReplyItem(4711, 0, 0, -1);
    assembler.AddCommand(unknown, 220);
    EXPECT_THROW(assembler.AssembleRequest(0, 220), std::exception);
    EXPECT_THROW(assembler.ExtractReply(CCommandIdentifier(220, 0), _bstr_t(u"01")), std::exception);
}

TEST_F(CommandDataTest, InvalidationClearsTheAvailableMarkOfReplyParameters)
{
    memories.countingOnline.ClearCounts();
    assembler.InvalidateReply(CCommandIdentifier(1, 0));
    EXPECT_FALSE(Memory().GetPrimitiveParameter(kPressureUnitId)->IsAvailable());
    EXPECT_FALSE(Memory().GetPrimitiveParameter(kPressureValueId)->IsAvailable());
    EXPECT_EQ(2u, memories.countingOnline.ClientNotifications().size());
    EXPECT_EQ(0u, memories.countingOnline.TotalWrites());
}

} // namespace
} // namespace harttest
