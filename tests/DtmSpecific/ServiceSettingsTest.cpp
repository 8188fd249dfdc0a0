// Transfer orders, expected identity and process channels: every entry names a
// parameter that exists, whose handling allows the direction, and whose first
// selector identifier is the command the transfer is meant to run.
#include "DtmSpecific/ServiceSettings.h"
#include "TransmitterTestSupport.h"

#include <gtest/gtest.h>

#include <utility>

using namespace kr70::transmitter;
using namespace transmittertest;

namespace
{
using Identifier = std::pair<std::uint32_t, std::uint32_t>; // command, transaction

// The first identifier of the parameter's read or write list, as the
// communication service picks it; (0xFFFF, 0) when there is none.
Identifier FirstIdentifier(std::uint32_t parameterId, Direction direction)
{
    for (const HartCommand& command : HartCommands())
        for (const SelectorEntry& entry : command.selector)
            if (entry.parameterId == parameterId && entry.direction == direction)
                return {command.number, entry.transaction};
    return {0xFFFF, 0};
}

// The parameters a transaction fills (reply) or sends (request), in wire order.
std::vector<std::uint32_t> Carried(Identifier identifier, bool request)
{
    const Transaction& transaction = FindHartCommand(identifier.first)->transactions.at(identifier.second);
    std::vector<std::uint32_t> ids;
    for (const CommandItem& item : request ? transaction.request : transaction.reply)
        if (item.kind == ItemKind::Parameter)
            ids.push_back(item.parameterId);
    return ids;
}
} // namespace

TEST(ServiceSettings, UploadReadsOneCommandPerEntryInOrder)
{
    const std::vector<Identifier> expected = {{237, 0}, {14, 0}, {129, 0}, {243, 0}, {142, 0}, {136, 0}, {136, 1},
                                              {136, 2}, {136, 3}, {136, 4}, {136, 5}, {136, 6}, {0, 0},   {15, 0},
                                              {16, 0},  {13, 0},  {241, 0}, {12, 0},  {128, 0}};
    std::vector<Identifier> commands;
    for (std::uint32_t id : UploadOrder())
    {
        const EParameterHandling access = AccessOf(id);
        EXPECT_TRUE(access == ParameterHandling_Read || access == ParameterHandling_ReadWrite) << id;
        commands.push_back(FirstIdentifier(id, Direction::Read));
    }
    EXPECT_EQ(UploadOrder().size(), 19u);
    EXPECT_EQ(commands, expected);

    using Ids = std::vector<std::uint32_t>;
    EXPECT_EQ(Carried({237, 0}, false), (Ids{90, 91, 94, 95, 92, 93}));
    EXPECT_EQ(Carried({142, 0}, false), (Ids{147, 148, 86, 29, 28, 149, 150, 82, 85, 84, 83}));
    EXPECT_EQ(Carried({136, 6}, false), (Ids{105, 126, 104, 125, 103, 124}));
    EXPECT_EQ(Carried({15, 0}, false), (Ids{23, 33, 14, 34, 35, 21, 36, 37}));

    // pressureUnits is filled three times during an upload (14, 129, 15); 15 comes last.
    std::vector<std::uint32_t> fillingUnits;
    for (const Identifier& identifier : commands)
        for (std::uint32_t id : Carried(identifier, false))
            if (id == 14)
                fillingUnits.push_back(identifier.first);
    EXPECT_EQ(fillingUnits, (Ids{14, 129, 15}));
}

TEST(ServiceSettings, DownloadWritesOneCommandPerEntryInOrder)
{
    const std::vector<Identifier> expected = {{34, 0},  {47, 0},  {242, 0}, {35, 0},  {44, 0},  {141, 0},
                                              {135, 0}, {135, 1}, {135, 2}, {135, 3}, {135, 4}, {135, 5},
                                              {135, 6}, {18, 0},  {240, 0}, {17, 0},  {6, 0},   {59, 0}};
    std::vector<Identifier> commands;
    for (std::uint32_t id : DownloadOrder())
    {
        const EParameterHandling access = AccessOf(id);
        EXPECT_TRUE(access == ParameterHandling_Write || access == ParameterHandling_ReadWrite) << id;
        commands.push_back(FirstIdentifier(id, Direction::Write));
    }
    EXPECT_EQ(DownloadOrder().size(), 18u);
    EXPECT_EQ(commands, expected);

    // pressureUnits travels with command 35 and again with 44.
    using Ids = std::vector<std::uint32_t>;
    EXPECT_EQ(Carried({35, 0}, true), (Ids{14, 34, 35}));
    EXPECT_EQ(Carried({44, 0}, true), (Ids{14}));
    EXPECT_EQ(Carried({135, 3}, true), (Ids{114, 135, 113, 134, 112, 133}));
}

TEST(ServiceSettings, IdentityAndProcessChannels)
{
    const ExpectedDevice device = ExpectedIdentity();
    EXPECT_EQ(device.manufacturerId, 188);
    EXPECT_EQ(device.deviceType, 125);
    EXPECT_EQ(device.deviceRevision, 1);

    // The identity bytes are those of command 0's reply: 1, 2 and 5.
    const std::vector<PlacedItem> reply = Place(FindHartCommand(0)->transactions[0].reply);
    auto idAt = [&reply](std::uint32_t offset) {
        for (const PlacedItem& place : reply)
            if (place.offset == offset && place.item.kind == ItemKind::Parameter)
                return place.item.parameterId;
        return 0u;
    };
    EXPECT_EQ(idAt(1), 4u);
    EXPECT_EQ(idAt(2), 5u);
    EXPECT_EQ(idAt(5), 8u);
    // The dictionary can name other device types, which still fail the check.
    EXPECT_NE(FindEntry(5, device.deviceType), nullptr);
    EXPECT_NE(FindEntry(5, 122), nullptr);

    EXPECT_EQ(ProcessChannelParameters(), (std::vector<std::uint32_t>{35, 34, 14, 21, 17, 15}));
    for (std::uint32_t id : ProcessChannelParameters())
    {
        EXPECT_NE(FindPrimitiveParameter(id), nullptr) << id;
        EXPECT_NE(FirstIdentifier(id, Direction::Read).first, 0xFFFFu) << id;
    }
}

// The post-read action of wrd_SSMod_H runs only when 44 itself is read; the
// other parameters of command 48 read it along without the action. No entry of
// the upload order goes through command 48.
TEST(ServiceSettings, CommandFortyEightAndThePostReadAction)
{
    for (std::uint32_t id : UploadOrder())
    {
        EXPECT_NE(FirstIdentifier(id, Direction::Read).first, 48u) << id;
    }
    std::vector<std::uint32_t> readAlong;
    for (std::uint32_t id : Carried({48, 0}, false))
        if (id != 44 && FirstIdentifier(id, Direction::Read).first == 48)
            readAlong.push_back(id);
    EXPECT_EQ(readAlong.size(), 24u);
    EXPECT_EQ(FirstIdentifier(44, Direction::Read), (Identifier{48, 0}));
}
