// The status bar: its nine panes, what each setter shows (icon, text or
// tooltip, cleared first), and how the DTM's status document sets the
// connection, data-set, communication and modified-in-device panes.
#include "AreasTestSupport.h"

#include "UI/Shell/Areas/StatusArea.h"

#include "Platform/CommCtrl.h"
#include "Platform/WinInspect.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using areas_test::IconLibraryScope;
using areas_test::NumberedTexts;

// What one pane shows: the icon's resource id (-1 none), text and tooltip.
struct Shown
{
    // The default of -1 makes a value-initialised Shown equal to a blank pane, so an empty {} in
    // the tables below means no icon, no text and no tooltip.
    int icon = -1;
    std::u16string text;
    std::u16string tip;
    // Comparing member by member lets a whole vector of panes be checked with one EXPECT_EQ, so a
    // change in a pane that should have stayed put fails as well.
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this operator through the type's namespace and uses it to print mismatching
// panes; without it a failure would show raw bytes.
std::ostream& operator<<(std::ostream& out, const Shown& s)
{
    // Each char16_t is narrowed to one char, which is readable only for ASCII. The texts expected
    // in this file are all ASCII.
    return out << "{icon " << s.icon << ", text \"" << std::string(s.text.begin(), s.text.end()) << "\", tip \""
               << std::string(s.tip.begin(), s.tip.end()) << "\"}";
}

// Gives every test a fresh bar inside its own frame window. Setters are called on the area object,
// but results are read back from the status bar control, so the tests check what is displayed
// rather than what the object remembers.
class StatusAreaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bar needs a parent window first. A fatal failure here or at the next check skips the
        // test body, though TearDown still runs.
        m_frame = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 800, 300, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(m_frame, nullptr);
        m_area.Create(m_frame);
        ASSERT_NE(m_area.GetWindow(), nullptr);
        // Has to come before any setter whose text is checked: with no text resource the panes get
        // their icons but empty texts.
        m_area.SetTextResource(&m_texts);
    }
    // Destroying the frame also destroys the bar as its child, while the area object and the text
    // resource are still alive.
    void TearDown() override { DestroyWindow(m_frame); }

    // The position in the result is the pane number, 0 to 8, which the tests use as index.
    std::vector<Shown> Panes() const
    {
        std::vector<Shown> out;
        for (const Kr70StatusPaneState& pane : Kr70GetStatusPanes(m_area.GetWindow()))
            out.push_back(Shown{pane.iconId, pane.text, pane.tip});
        return out;
    }
    // Fills every pane but the unused one, so that a change shows against it.
    void FillAll()
    {
        m_area.SetConnectionState(0);
        m_area.SetCommunicating(true);
        m_area.SetDataSource(4);
        m_area.SetDataSetState(1);
        m_area.SetModifiedInDevice(true);
        m_area.SetDirectMode(true);
        m_area.SetDeviceStatus(5);
        // The free text goes to pane 8. Pane 7 is the one no setter here touches, so it stays
        // blank throughout.
        m_area.SetInfoText(u"info");
    }

    IconLibraryScope m_icons;
    NumberedTexts m_texts;
    HWND m_frame = nullptr;
    // Declared after the icons and the texts, so it is destroyed before them and does not outlive
    // the text resource it was given.
    CStatusArea m_area;
};

TEST_F(StatusAreaTest, CreatesNinePanesWithFixedWidthsAndTheTextPaneToTheBorder)
{
    const HWND bar = m_area.GetWindow();
    EXPECT_EQ(Kr70GetClassName(bar), std::u16string(STATUSCLASSNAMEW));
    EXPECT_EQ(GetDlgCtrlID(bar), 0xE801);
    // Only the bits in the mask are compared, so further style bits on the bar do not fail the
    // test.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(bar, GWL_STYLE)) & 0x56000800u, 0x56000800u);
    int borders[3] = {};
    // SB_GETBORDERS fills three integers: the horizontal border, the vertical border and the space
    // between panes. The third is read from the control because it is not a fixed number.
    ASSERT_TRUE(SendMessageW(bar, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders)));
    const int gap = borders[2];
    const std::vector<int> widths{120, 24, 140, 24, 24, 24, 24, 24};
    std::vector<int> expected;
    int edge = 0;
    for (std::size_t i = 0; i < widths.size(); ++i)
    {
        // Pane edges are cumulative right-hand coordinates, and the first pane has no gap before
        // it. With a gap of 2 the edges would run 120, 146, 288, 314 and so on.
        edge += (i == 0 ? 0 : gap) + widths[i];
        expected.push_back(edge);
    }
    // A right edge of -1 tells the status bar control to stretch the last pane to its border.
    expected.push_back(-1);
    std::vector<int> rights;
    for (const Kr70StatusPaneState& pane : Kr70GetStatusPanes(bar))
        rights.push_back(pane.right);
    EXPECT_EQ(rights, expected);
    EXPECT_EQ(Panes(), std::vector<Shown>(9)) << "the panes start empty";
    EXPECT_GT(m_area.GetHeight(), 0);
    // However wide the control, the free-text pane ends at the bar's right edge.
    for (int width : {500, 800, 1600})
    {
        m_area.MoveWindow(0, 0, width, m_area.GetHeight(), TRUE);
        RECT r{};
        // Index 8 is the last pane; its rectangle is asked for again after each resize, since -1
        // is resolved to a real coordinate only by the control.
        ASSERT_TRUE(SendMessageW(bar, SB_GETRECT, 8, reinterpret_cast<LPARAM>(&r)));
        RECT client{};
        GetClientRect(bar, &client);
        EXPECT_EQ(r.right, client.right) << width;
    }
}

// Each case starts from filled panes, so a leftover shows: "going online" must replace icon 5 and
// also remove "text 0". Comparing all nine panes proves that a setter leaves the other eight
// alone.
TEST_F(StatusAreaTest, EachSetterClearsItsPaneAndShowsItsTableRow)
{
    struct Case
    {
        const char* what;
        std::function<void(CStatusArea&)> set;
        std::size_t pane;
        Shown shown;
    };
    // Values outside the known range differ by pane. An unknown connection state shows as offline
    // and an unknown data-set state as the default text, while an unknown data source or device
    // status leaves its pane blank.
    const std::vector<Case> cases{
        {"online", [](CStatusArea& a) { a.SetConnectionState(0); }, 0, {5, u"text 0", u""}},
        {"offline", [](CStatusArea& a) { a.SetConnectionState(1); }, 0, {2, u"text 1", u""}},
        {"going online", [](CStatusArea& a) { a.SetConnectionState(2); }, 0, {4, u"", u""}},
        {"going offline", [](CStatusArea& a) { a.SetConnectionState(3); }, 0, {3, u"", u""}},
        {"aborted", [](CStatusArea& a) { a.SetConnectionState(4); }, 0, {1, u"", u""}},
        {"state 5 is offline", [](CStatusArea& a) { a.SetConnectionState(5); }, 0, {2, u"text 1", u""}},
        {"state -1 is offline", [](CStatusArea& a) { a.SetConnectionState(-1); }, 0, {2, u"text 1", u""}},
        {"communicating", [](CStatusArea& a) { a.SetCommunicating(true); }, 1, {16, u"", u"text 7"}},
        {"not communicating", [](CStatusArea& a) { a.SetCommunicating(false); }, 1, {}},
        {"data set", [](CStatusArea& a) { a.SetDataSource(1); }, 2, {6, u"text 8", u""}},
        {"data set locked", [](CStatusArea& a) { a.SetDataSource(2); }, 2, {7, u"text 9", u""}},
        {"device", [](CStatusArea& a) { a.SetDataSource(3); }, 2, {8, u"text 10", u""}},
        {"device locked", [](CStatusArea& a) { a.SetDataSource(4); }, 2, {9, u"text 11", u""}},
        {"unknown source", [](CStatusArea& a) { a.SetDataSource(0); }, 2, {}},
        {"source 5", [](CStatusArea& a) { a.SetDataSource(5); }, 2, {}},
        {"valid modified", [](CStatusArea& a) { a.SetDataSetState(1); }, 3, {31, u"", u"text 3"}},
        {"invalid modified", [](CStatusArea& a) { a.SetDataSetState(2); }, 3, {30, u"", u"text 4"}},
        {"all data loaded", [](CStatusArea& a) { a.SetDataSetState(3); }, 3, {-1, u"", u"text 5"}},
        {"default", [](CStatusArea& a) { a.SetDataSetState(0); }, 3, {-1, u"", u"text 6"}},
        {"data-set state 7", [](CStatusArea& a) { a.SetDataSetState(7); }, 3, {-1, u"", u"text 6"}},
        {"modified in device", [](CStatusArea& a) { a.SetModifiedInDevice(true); }, 4, {37, u"", u"text 25"}},
        {"not modified in device", [](CStatusArea& a) { a.SetModifiedInDevice(false); }, 4, {}},
        {"direct mode", [](CStatusArea& a) { a.SetDirectMode(true); }, 5, {15, u"", u"text 26"}},
        {"no direct mode", [](CStatusArea& a) { a.SetDirectMode(false); }, 5, {}},
        {"failure", [](CStatusArea& a) { a.SetDeviceStatus(1); }, 6, {12, u"", u"text 13"}},
        {"functional check", [](CStatusArea& a) { a.SetDeviceStatus(2); }, 6, {13, u"", u"text 14"}},
        {"off specification", [](CStatusArea& a) { a.SetDeviceStatus(3); }, 6, {35, u"", u"text 15"}},
        {"maintenance required", [](CStatusArea& a) { a.SetDeviceStatus(4); }, 6, {11, u"", u"text 16"}},
        {"device OK", [](CStatusArea& a) { a.SetDeviceStatus(5); }, 6, {36, u"", u"text 17"}},
        {"device status 0", [](CStatusArea& a) { a.SetDeviceStatus(0); }, 6, {}},
        {"device status 6", [](CStatusArea& a) { a.SetDeviceStatus(6); }, 6, {}},
        {"free text", [](CStatusArea& a) { a.SetInfoText(u"Writing"); }, 8, {-1, u"Writing", u""}},
    };
    for (const Case& c : cases)
    {
        // Refilled in every round, so no case depends on what the one before it left behind.
        FillAll();
        std::vector<Shown> expected = Panes();
        expected[c.pane] = c.shown;
        c.set(m_area);
        EXPECT_EQ(Panes(), expected) << c.what;
    }
}

TEST_F(StatusAreaTest, WithoutTextResourceIconsShowWithEmptyTexts)
{
    // Takes back the resource set in SetUp. The setters must cope with null and still show their
    // icons.
    m_area.SetTextResource(nullptr);
    m_area.SetConnectionState(0);
    m_area.SetDataSetState(1);
    m_area.SetDataSource(3);
    const std::vector<Shown> panes = Panes();
    EXPECT_EQ(panes[0], (Shown{5, u"", u""}));
    EXPECT_EQ(panes[3], (Shown{31, u"", u""}));
    EXPECT_EQ(panes[2], (Shown{8, u"", u""}));
}

// Only id 1 is read as a status document. Ids 2 and 100 change nothing, and "12" under id 100 does
// not raise although it is no XML.
TEST_F(StatusAreaTest, StatusDocumentSetsOnlyThePanesOfItsAttributes)
{
    struct Case
    {
        LONG id;
        const char16_t* document;
        // Pane number and its new content; an empty list means the document must change nothing.
        std::vector<std::pair<std::size_t, Shown>> changes;
    };
    // State names are case-sensitive: 'online' and the unknown 'Running' both end up as offline.
    // An attribute with an empty value counts as absent, and the DTMInfo element is also found
    // below another root. For isCommunicating, 'true' empties the pane, whereas '1' lights it.
    const std::vector<Case> cases{
        {1, u"<DTMInfo state='GoingOnline'/>", {{0, {4, u"", u""}}}},
        {1, u"<DTMInfo state='Running'/>", {{0, {2, u"text 1", u""}}}},
        {1, u"<DTMInfo state='online'/>", {{0, {2, u"text 1", u""}}}},
        {1, u"<DTMInfo state='Aborted'/>", {{0, {1, u"", u""}}}},
        {1, u"<DTMInfo state='GoingOffline'/>", {{0, {3, u"", u""}}}},
        {1, u"<DTMInfo dataSetState='allDataLoaded'/>", {{3, {-1, u"", u"text 5"}}}},
        {1, u"<DTMInfo dataSetState='invalidModified'/>", {{3, {30, u"", u"text 4"}}}},
        {1, u"<DTMInfo dataSetState='Modified'/>", {{3, {-1, u"", u"text 6"}}}},
        {1, u"<DTMInfo dataSetState='default'/>", {{3, {-1, u"", u"text 6"}}}},
        {1, u"<DTMInfo isCommunicating='true'/>", {{1, {}}}},
        {1, u"<DTMInfo isCommunicating='0'/>", {{1, {}}}},
        {1, u"<DTMInfo modifiedInDevice='false'/>", {{4, {}}}},
        {1, u"<DTMInfo modifiedInDevice='0'/>", {{4, {}}}},
        {1, u"<DTMInfo state='' dataSetState='' isCommunicating='' modifiedInDevice=''/>", {}},
        {1, u"<Wrapper><DTMInfo state='Online' isCommunicating='1'/></Wrapper>",
         {{0, {5, u"text 0", u""}}, {1, {16, u"", u"text 7"}}}},
        {2, u"<DTMInfo state='Aborted' isCommunicating='0'/>", {}},
        {100, u"12", {}},
    };
    for (const Case& c : cases)
    {
        // Start from the opposite of what most cases show.
        m_area.SetConnectionState(0);
        m_area.SetCommunicating(true);
        m_area.SetDataSetState(1);
        m_area.SetModifiedInDevice(true);
        // Taken after the setters above, so panes without a listed change must match exactly,
        // including pane 2, which this test never fills.
        std::vector<Shown> expected = Panes();
        for (const auto& [pane, shown] : c.changes)
            expected[pane] = shown;
        EXPECT_NO_THROW(m_area.UpdateUI(c.id, _bstr_t(c.document)));
        EXPECT_EQ(Panes(), expected) << std::string(c.document, c.document + std::char_traits<char16_t>::length(c.document));
    }
}

// Covers the opposite direction to the table above: apart from the connection pane, the panes
// start blank and the document has to fill them.
TEST_F(StatusAreaTest, StatusDocumentTurnsTheOffPanesOn)
{
    m_area.SetConnectionState(1);
    m_area.UpdateUI(1, u"<DTMInfo state='Online' dataSetState='validModified' isCommunicating='1' "
                       u"modifiedInDevice='true' isPrivateDialogEnabled='1'/>");
    const std::vector<Shown> panes = Panes();
    EXPECT_EQ(panes[0], (Shown{5, u"text 0", u""}));
    EXPECT_EQ(panes[1], (Shown{16, u"", u"text 7"}));
    EXPECT_EQ(panes[3], (Shown{31, u"", u"text 3"}));
    EXPECT_EQ(panes[4], (Shown{37, u"", u"text 25"}));
    EXPECT_EQ(panes[2], Shown{}) << "the data source is the edit model's";
}

TEST_F(StatusAreaTest, BadStatusTextsRaiseForTheControllerToCatch)
{
    // With the panes filled, an accidental clearing by a failed update would be visible.
    FillAll();
    const std::vector<Shown> before = Panes();
    // Not a document: nothing changes.
    EXPECT_THROW(m_area.UpdateUI(1, u"<DTMInfo state='Online'"), _com_error);
    EXPECT_EQ(Panes(), before);
    // A modifiedInDevice text that is no boolean: the other three are shown first.
    EXPECT_ANY_THROW(m_area.UpdateUI(
        1, u"<DTMInfo state='Aborted' dataSetState='default' isCommunicating='0' modifiedInDevice='yes'/>"));
    // Attributes are applied one after another with no rollback: state, data set and communication
    // are already shown when 'yes' raises. Pane 4 is not listed, so it must keep icon 37 and its
    // tooltip from before.
    std::vector<Shown> expected = before;
    expected[0] = {1, u"", u""};
    expected[3] = {-1, u"", u"text 6"};
    expected[1] = {};
    EXPECT_EQ(Panes(), expected);
}

} // namespace
