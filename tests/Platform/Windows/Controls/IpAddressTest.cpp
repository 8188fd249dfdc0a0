// The IP address control: the packed address in and out, typing through the
// queue with its moves between fields, ranges, and the focus notifications
// that its parent hears only when the focus enters or leaves the control.
#include "ControlsFixture.h"

#include "Platform/WinInspect.h"

#include <string>

namespace
{

using controls_test::ControlsTest;
using controls_test::PumpUntilIdle;

// The tests make an IP address control and a plain edit under one parent, drive them with
// messages, focus changes or typed characters, and read back the packed address, the focused field
// and the notifications. The parent's record is the shared state, and the helper that filters it
// by control id keeps the edit's own codes out. The edit gives the focus somewhere to go when it
// leaves the address.
constexpr int kAddress = 9;
constexpr int kOther = 10;

class IpAddressTest : public ControlsTest
{
protected:
    // The record is cleared last, so whatever the parent heard while the two controls were made is
    // not counted by a test.
    void SetUp() override
    {
        ControlsTest::SetUp();
        address = CreateControl(WC_IPADDRESSW, WS_TABSTOP, kAddress);
        other = CreateControl(u"Edit", WS_TABSTOP, kOther);
        parent->received.clear();
    }
    // The message writes the address through the pointer and returns how many fields are filled,
    // so the two results can be checked apart.
    DWORD Get(LRESULT* filled = nullptr)
    {
        DWORD packed = 0;
        const LRESULT n = SendMessageW(address, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&packed));
        if (filled != nullptr)
            *filled = n;
        return packed;
    }
    std::vector<UINT> Heard(int id) const
    {
        std::vector<UINT> codes;
        for (const auto& r : parent->received)
        {
            if (static_cast<int>(r.id) == id)
                codes.push_back(r.code);
        }
        return codes;
    }
    HWND address = nullptr;
    HWND other = nullptr;
};

TEST_F(IpAddressTest, TheAddressGoesInAndOutPackedAndBlankFieldsAreCounted)
{
    // Starting at -1 shows that the 0 below came from the control.
    LRESULT filled = -1;
    EXPECT_EQ(Get(&filled), 0u);
    EXPECT_EQ(filled, 0);
    EXPECT_TRUE(SendMessageW(address, IPM_ISBLANK, 0, 0));
    SendMessageW(address, IPM_SETADDRESS, 0, MAKEIPADDRESS(192, 168, 0, 1));
    EXPECT_EQ(Get(&filled), static_cast<DWORD>(MAKEIPADDRESS(192, 168, 0, 1)));
    EXPECT_EQ(filled, 4);
    EXPECT_NE(Kr70DescribeWindow(address).find("value=\"192.168.0.1\""), std::string::npos)
        << Kr70DescribeWindow(address);
    // The fields are child windows with ids 0 to 3. The third one held 0 and a blank also packs as
    // 0, so only the count drops, from 4 to 3.
    SetWindowTextW(GetDlgItem(address, 2), u"");
    EXPECT_EQ(Get(&filled), static_cast<DWORD>(MAKEIPADDRESS(192, 168, 0, 1)));
    EXPECT_EQ(filled, 3);
    SendMessageW(address, IPM_CLEARADDRESS, 0, 0);
    EXPECT_TRUE(SendMessageW(address, IPM_ISBLANK, 0, 0));
    // Field indexes end at 3, and a range of 20 to 10 is upside down; both are refused.
    EXPECT_FALSE(SendMessageW(address, IPM_SETRANGE, 4, MAKEIPRANGE(0, 10)));
    EXPECT_FALSE(SendMessageW(address, IPM_SETRANGE, 0, MAKEIPRANGE(20, 10)));
    // The expected list is as long as the recorded one, so this checks the kind of each code, not
    // their number.
    EXPECT_TRUE(Heard(kAddress) == std::vector<UINT>(Heard(kAddress).size(), EN_CHANGE))
        << "the program's changes tell only EN_CHANGE";
}

TEST_F(IpAddressTest, TypingMovesThroughTheFieldsAndLeavingTheControlIsHeardOnce)
{
    SendMessageW(address, IPM_SETRANGE, 3, MAKEIPRANGE(1, 254));
    SetFocus(address);
    PumpUntilIdle();
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 0) << "the first field takes the focus";
    // One key at a time: the driver sends keys to the focus of the moment they are typed.
    for (char16_t c : std::u16string(u"10.x0.0.999"))
    {
        ASSERT_TRUE(Kr70TypeText(std::u16string(1, c)));
        PumpUntilIdle();
    }
    // The three dots moved the focus from field 0 to field 3, where 999 stays because no field
    // follows.
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 3);
    LRESULT filled = 0;
    Get(&filled);
    EXPECT_EQ(filled, 4);
    SetFocus(other);
    PumpUntilIdle();
    EXPECT_EQ(Get(), static_cast<DWORD>(MAKEIPADDRESS(10, 0, 0, 254))) << "letters refused, 999 brought into range";

    std::vector<UINT> focusCodes;
    int fieldChanges = 0;
    for (UINT code : Heard(kAddress))
    {
        if (code == EN_SETFOCUS || code == EN_KILLFOCUS)
            focusCodes.push_back(code);
        fieldChanges += code == IPN_FIELDCHANGED ? 1 : 0;
    }
    EXPECT_EQ(focusCodes, (std::vector<UINT>{EN_SETFOCUS, EN_KILLFOCUS})) << "moves between fields stay inside";
    // One for each field that was typed in; the refused x adds none.
    EXPECT_EQ(fieldChanges, 4);

    // A third digit moves on by itself.
    SendMessageW(address, IPM_SETFOCUS, 1, 0);
    // Field 1 still holds the 0 typed earlier, so the new digits must replace it for the second
    // byte to read 123.
    for (char16_t c : std::u16string(u"123"))
    {
        ASSERT_TRUE(Kr70TypeText(std::u16string(1, c)));
        PumpUntilIdle();
    }
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 2);
    EXPECT_EQ(SECOND_IPADDRESS(Get()), 123u);

    // A disabled control disables its fields.
    EnableWindow(address, FALSE);
    // IsWindowEnabled looks at the field's own state, so the control must have passed the change
    // on to its children.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(address, 0)));
}

} // namespace
