// The held device values' rules without COM: what a write sends and audits
// from, what a write that is not sent shows again, a value typed while a
// write waits, and when a value stops being held.
#include "Dtm/CoreImpl/HeldDeviceValues.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
using Bytes = CHeldDeviceValues::Bytes;
constexpr ULONG kId = 7;
const Bytes kDevice{1};
const Bytes kFirst{2};
const Bytes kSecond{3};

TEST(HeldDeviceValues, AWriteSendsTheUsersValueAndAuditsFromTheDevicesValue)
{
    CHeldDeviceValues held;
    held.NoteDevice(kId, kDevice, true);
    // A value noted already is the device's still: a second setting does not overwrite it.
    held.NoteDevice(kId, kFirst, false);
    EXPECT_EQ(held.BeginWrite(kId, kFirst), kFirst);
    EXPECT_EQ(held.Get(kId).device, kDevice);
    // While the write waits, the value shown is not noted as the device's.
    held.NoteDevice(kId, kFirst, true);
    EXPECT_EQ(held.Get(kId).device, kDevice);
    // Sent and accepted: its echo is what the device holds; nothing waits, the value goes.
    const BYTE echo[] = {2};
    held.DeviceHolds(kId, echo, 1);
    EXPECT_EQ(held.EndWrite(kId, true).device, kFirst);
    EXPECT_FALSE(held.IsHeld(kId));
}

TEST(HeldDeviceValues, AValueTypedWhileAWriteWaitsIsTheNextWritesAndStaysHeld)
{
    CHeldDeviceValues held;
    held.NoteDevice(kId, kDevice, true);
    EXPECT_EQ(held.BeginWrite(kId, kFirst), kFirst);
    // The memory shows the first write's value; the user typed the second.
    held.NoteTyped(kId, kSecond);
    EXPECT_EQ(held.Get(kId).typed, 1U);
    EXPECT_EQ(held.User(kId), kSecond);
    // The first write's end keeps it held for the second one's.
    EXPECT_EQ(held.EndWrite(kId, true).device, kDevice);
    EXPECT_TRUE(held.IsHeld(kId));
    held.Release(kId);
    EXPECT_TRUE(held.IsHeld(kId)) << "a typed value lost its device value before its write";
    // The next write takes the user's value, not the one shown.
    EXPECT_EQ(held.BeginWrite(kId, kFirst), kSecond);
    EXPECT_EQ(held.Get(kId).typed, 0U);
    EXPECT_EQ(held.EndWrite(kId, true).device, kDevice);
    EXPECT_FALSE(held.IsHeld(kId));
}

// A write's end that was not sent (refused, cancelled, dropped): the device's
// value comes back for the caller to show; the value stays held while
// another write or a typed value waits.
struct UnsentCase
{
    const char* name;
    int writes;
    bool typedAfter;
    bool heldAfterEnd;
    bool heldAfterRelease;
};

class HeldDeviceValuesUnsent : public ::testing::TestWithParam<UnsentCase>
{
};

TEST_P(HeldDeviceValuesUnsent, GivesTheDevicesValueBackAndHoldsWhileSomethingWaits)
{
    const UnsentCase& c = GetParam();
    CHeldDeviceValues held;
    held.NoteDevice(kId, kDevice, true);
    for (int i = 0; i < c.writes; ++i)
        held.BeginWrite(kId, kFirst);
    if (c.typedAfter)
        held.NoteTyped(kId, kSecond);
    EXPECT_EQ(held.EndWrite(kId, false).device, kDevice);
    EXPECT_EQ(held.IsHeld(kId), c.heldAfterEnd);
    held.Release(kId);
    EXPECT_EQ(held.IsHeld(kId), c.heldAfterRelease);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldDeviceValuesUnsent,
                         ::testing::Values(UnsentCase{"OnlyWrite", 1, false, true, false},
                                           UnsentCase{"AnotherWriteWaits", 2, false, true, true},
                                           UnsentCase{"TypedSince", 1, true, true, true}),
                         [](const ::testing::TestParamInfo<UnsentCase>& info) { return std::string(info.param.name); });

TEST(HeldDeviceValues, EmptyValuesAreNeverNoted)
{
    CHeldDeviceValues held;
    held.NoteDevice(kId, Bytes(), true);
    EXPECT_FALSE(held.IsHeld(kId));
    held.NoteTyped(kId, kSecond);
    EXPECT_FALSE(held.IsHeld(kId)) << "a value typed before it was held was noted";
    held.NoteDevice(kId, kDevice, true);
    held.DeviceHolds(kId, nullptr, 0);
    EXPECT_EQ(held.Get(kId).device, kDevice) << "an empty reply was noted as the device's value";
}
} // namespace

namespace
{
// A reply of the device reaches the value held, whatever the memory keeps:
// the next write's audit event is from it. Values not held are left to the
// memories; the other values a write's command carries are sent as the
// device holds them, the written one's never among them.
TEST(HeldDeviceValues, TheDevicesRepliesAreTheValueHeldAndTheOthersAWriteSends)
{
    CHeldDeviceValues held;
    constexpr ULONG kOther = 8;
    held.NoteDevice(kId, kDevice, true);
    held.NoteTyped(kId, kFirst);
    held.NoteDevice(kOther, kDevice, true);
    held.NoteTyped(kOther, kSecond);
    const BYTE reply[] = {9};
    held.DeviceHolds(kId, reply, 1);
    held.DeviceHolds(99, reply, 1);
    held.DeviceHolds(kOther, nullptr, 0);
    EXPECT_EQ(held.Get(kId).device, Bytes{9});
    EXPECT_FALSE(held.IsHeld(99));
    EXPECT_EQ(held.Others(kId), (std::map<ULONG, Bytes>{{kOther, kDevice}}));
    EXPECT_EQ(held.Others(kOther), (std::map<ULONG, Bytes>{{kId, Bytes{9}}}));
    EXPECT_EQ(held.BeginWrite(kId, kFirst), kFirst);
    EXPECT_EQ(held.Get(kId).device, Bytes{9});
}
} // namespace
