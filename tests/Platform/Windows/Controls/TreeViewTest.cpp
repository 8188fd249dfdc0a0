// The tree view: items, order, selection and its notifications, expansion,
// deletion, hit testing and input through the queue.
#include "ControlsFixture.h"

#include "Platform/OleAuto.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace
{

using namespace controls_test;

class TreeViewTest : public ControlsTest
{
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        tree = CreateControl(WC_TREEVIEWW, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 7);
    }

    HTREEITEM Insert(HTREEITEM parentItem, HTREEITEM after, const char16_t* text, int image = 0, LPARAM data = 0)
    {
        TVINSERTSTRUCTW insert{};
        insert.hParent = parentItem;
        insert.hInsertAfter = after;
        insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
        insert.item.pszText = const_cast<LPWSTR>(text);
        insert.item.iImage = image;
        insert.item.iSelectedImage = image;
        insert.item.lParam = data;
        return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    }
    HTREEITEM Next(HTREEITEM item, UINT code)
    {
        return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    BOOL Select(HTREEITEM item)
    {
        return static_cast<BOOL>(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)));
    }
    std::vector<std::u16string> Texts()
    {
        std::vector<std::u16string> texts;
        for (const Kr70TreeItemState& item : Kr70GetTreeItems(tree))
            texts.push_back(std::u16string(static_cast<std::size_t>(item.depth) * 2, u' ') + item.text);
        return texts;
    }
    POINT PointOf(HTREEITEM item)
    {
        POINT pt{};
        EXPECT_TRUE(Kr70GetTreeItemPoint(tree, item, &pt));
        return pt;
    }

    // Root "A" (children "A1", "A2"), root "B", root "C".
    void BuildSample()
    {
        a = Insert(TVI_ROOT, TVI_LAST, u"A", 0, 100);
        a1 = Insert(a, TVI_LAST, u"A1", 1, 101);
        a2 = Insert(a, TVI_LAST, u"A2", 2, 102);
        b = Insert(TVI_ROOT, TVI_LAST, u"B", 3, 200);
        c = Insert(TVI_ROOT, TVI_LAST, u"C", 4, 300);
    }

    HWND tree = nullptr;
    HTREEITEM a = nullptr, a1 = nullptr, a2 = nullptr, b = nullptr, c = nullptr;
};

TEST_F(TreeViewTest, InsertPositionsAndNavigationFollowTheTree)
{
    BuildSample();
    const HTREEITEM first = Insert(TVI_ROOT, TVI_FIRST, u"First");
    const HTREEITEM afterA1 = Insert(a, a1, u"A1b");
    const HTREEITEM sorted = Insert(a, TVI_SORT, u"A15"); // before the first greater sibling
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"First", u"A", u"  A1", u"  A15", u"  A1b", u"  A2", u"B", u"C"}));

    struct Case
    {
        HTREEITEM from;
        UINT code;
        HTREEITEM expected;
    };
    const Case cases[] = {
        {nullptr, TVGN_ROOT, first},  {nullptr, TVGN_CHILD, first}, {a, TVGN_CHILD, a1},
        {a1, TVGN_NEXT, sorted},     {a2, TVGN_NEXT, nullptr},     {a2, TVGN_PREVIOUS, afterA1},
        {a1, TVGN_PREVIOUS, nullptr}, {a2, TVGN_PARENT, a},         {a, TVGN_PARENT, nullptr},
        {b, TVGN_NEXT, c},        {sorted, TVGN_NEXT, afterA1},       {c, TVGN_CHILD, nullptr},     {nullptr, TVGN_CARET, nullptr},
        // Collapsed: the next shown item after A is B.
        {a, TVGN_NEXTVISIBLE, b},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Next(test.from, test.code), test.expected) << "code " << test.code;

    // Handles grow in creation order; an unknown parent or sibling inserts nothing.
    EXPECT_LT(reinterpret_cast<UINT_PTR>(a), reinterpret_cast<UINT_PTR>(first));
    EXPECT_EQ(Insert(reinterpret_cast<HTREEITEM>(0x77), TVI_LAST, u"x"), nullptr);
    EXPECT_EQ(Insert(TVI_ROOT, a1, u"x"), nullptr);
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 8);
}

TEST_F(TreeViewTest, ItemDataIsReadAndWrittenByMask)
{
    BuildSample();
    WCHAR text[3] = {};
    TVITEMW item{};
    item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM | TVIF_CHILDREN | TVIF_STATE;
    item.hItem = a;
    item.pszText = text;
    item.cchTextMax = 3;
    item.stateMask = TVIS_SELECTED | TVIS_EXPANDED;
    ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(std::u16string(text), u"A");
    EXPECT_EQ(item.iImage, 0);
    EXPECT_EQ(item.lParam, 100);
    EXPECT_EQ(item.cChildren, 1);
    EXPECT_EQ(item.state, 0u);

    item.hItem = b;
    ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(item.cChildren, 0);

    TVITEMW change{};
    change.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_TEXT;
    change.hItem = b;
    change.iImage = 9;
    change.iSelectedImage = 8;
    change.pszText = const_cast<LPWSTR>(u"Bee");
    ASSERT_TRUE(SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&change)));
    const auto items = Kr70GetTreeItems(tree);
    EXPECT_EQ(items[3].text, u"Bee");
    EXPECT_EQ(items[3].image, 9);
    EXPECT_EQ(items[3].selectedImage, 8);
    EXPECT_EQ(items[3].lParam, 200); // not in the mask: kept

    change.hItem = reinterpret_cast<HTREEITEM>(0x5);
    EXPECT_FALSE(SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&change)));
    EXPECT_FALSE(SendMessageW(tree, TVM_GETITEMW, 0, 0));
}

TEST_F(TreeViewTest, SelectionNotifiesTheParentOnlyWhenItChanges)
{
    BuildSample();
    ASSERT_TRUE(Select(b));
    ASSERT_EQ(parent->received.size(), 2u);
    EXPECT_EQ(parent->received[0].code, TVN_SELCHANGINGW);
    EXPECT_EQ(parent->received[1].code, TVN_SELCHANGEDW);
    EXPECT_EQ(parent->received[1].id, 7u);
    EXPECT_EQ(parent->received[1].from, tree);
    EXPECT_EQ(parent->received[1].action, TVC_UNKNOWN);
    EXPECT_EQ(parent->received[1].oldItem, nullptr);
    EXPECT_EQ(parent->received[1].newItem, b);
    EXPECT_EQ(parent->received[1].newParam, 200);

    parent->received.clear();
    EXPECT_TRUE(Select(b)); // the same item again: nothing to tell
    EXPECT_TRUE(parent->received.empty());
    EXPECT_EQ(Next(nullptr, TVGN_CARET), b);

    // Selecting an item of a collapsed branch shows it.
    ASSERT_TRUE(Select(a2));
    EXPECT_EQ(parent->received.back().oldItem, b);
    EXPECT_TRUE(Kr70GetTreeItems(tree)[0].expanded);

    // The parent may refuse a change.
    parent->received.clear();
    parent->onNotify = [](NMHDR& header) -> LRESULT { return header.code == TVN_SELCHANGINGW ? 1 : 0; };
    EXPECT_FALSE(Select(c));
    EXPECT_EQ(parent->Codes(), std::vector<UINT>{TVN_SELCHANGINGW});
    EXPECT_EQ(Next(nullptr, TVGN_CARET), a2);
    EXPECT_FALSE(Select(reinterpret_cast<HTREEITEM>(0x99)));
}

TEST_F(TreeViewTest, DeletingTheSelectionMovesItAndDeletingEverythingClearsIt)
{
    BuildSample();
    Select(a1);
    parent->received.clear();

    // The selected item goes: its next sibling is selected, with notifications.
    ASSERT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a1)));
    EXPECT_EQ(Next(nullptr, TVGN_CARET), a2);
    EXPECT_EQ(parent->Codes(), (std::vector<UINT>{TVN_SELCHANGINGW, TVN_SELCHANGEDW}));
    // The last child goes: the parent is selected.
    ASSERT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a2)));
    EXPECT_EQ(Next(nullptr, TVGN_CARET), a);
    // A branch with the selection inside goes: the next root.
    ASSERT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a)));
    EXPECT_EQ(Next(nullptr, TVGN_CARET), b);
    EXPECT_FALSE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a)));

    parent->received.clear();
    ASSERT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
    EXPECT_TRUE(Kr70GetTreeItems(tree).empty());
    EXPECT_EQ(Next(nullptr, TVGN_CARET), nullptr);
    EXPECT_TRUE(parent->received.empty());
    EXPECT_EQ(Next(nullptr, TVGN_ROOT), nullptr);
}

TEST_F(TreeViewTest, AHandlerThatDestroysTheTreeDuringASelectionIsSafe)
{
    BuildSample();
    parent->onNotify = [this](NMHDR& header) -> LRESULT {
        if (header.code == TVN_SELCHANGINGW)
            DestroyWindow(tree);
        return 0;
    };
    EXPECT_FALSE(Select(c));
    EXPECT_FALSE(IsWindow(tree));
}

TEST_F(TreeViewTest, ExpansionNotifiesAndMayBeRefused)
{
    BuildSample();
    EXPECT_TRUE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a)));
    EXPECT_EQ(parent->Codes(), (std::vector<UINT>{TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW}));
    EXPECT_EQ(parent->received[0].action, TVE_EXPAND);
    EXPECT_EQ(Next(a, TVGN_NEXTVISIBLE), a1);

    parent->received.clear();
    EXPECT_TRUE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a))); // no change, no word
    EXPECT_TRUE(parent->received.empty());
    EXPECT_FALSE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(b))); // no children

    parent->onNotify = [](NMHDR& header) -> LRESULT { return header.code == TVN_ITEMEXPANDINGW ? 1 : 0; };
    EXPECT_FALSE(SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(a)));
    EXPECT_TRUE(Kr70GetTreeItems(tree)[0].expanded);

    // Ensuring visibility expands the ancestors without asking.
    parent->onNotify = nullptr;
    SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(a));
    EXPECT_TRUE(SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(a2)));
    EXPECT_TRUE(Kr70GetTreeItems(tree)[0].expanded);
}

TEST_F(TreeViewTest, HitTestNamesThePartOfTheRowUnderThePoint)
{
    BuildSample();
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a));
    // Rows of 16 pixels: A, A1, A2, B, C; indent 19 a level plus one for the root
    // lines; no image list, so the label starts at the indent.
    struct Case
    {
        POINT pt;
        UINT flags;
        HTREEITEM item;
    };
    const Case cases[] = {
        {{5, 4}, TVHT_ONITEMBUTTON, a},    {{5, 52}, TVHT_ONITEMINDENT, b}, {{20, 4}, TVHT_ONITEMLABEL, a},
        {{40, 20}, TVHT_ONITEMLABEL, a1},  {{300, 20}, TVHT_ONITEMRIGHT, a1}, {{20, 200}, TVHT_NOWHERE, nullptr},
        {{-1, 4}, TVHT_NOWHERE, nullptr},
    };
    for (const Case& test : cases)
    {
        TVHITTESTINFO info{test.pt, 0, nullptr};
        const auto hit = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
        EXPECT_EQ(info.flags, test.flags) << test.pt.x << "," << test.pt.y;
        EXPECT_EQ(hit, test.item) << test.pt.x << "," << test.pt.y;
    }

    // With an image list the icon sits before the label.
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 5, 2);
    SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    TVHITTESTINFO info{{25, 4}, 0, nullptr};
    SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.flags, TVHT_ONITEMICON);
    EXPECT_EQ(Kr70GetTreeImageList(tree), images);
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, 0)), images);
    ImageList_Destroy(images);
}

TEST_F(TreeViewTest, MouseAndKeysThroughTheQueueSelectAndNotify)
{
    BuildSample();
    ASSERT_TRUE(Kr70ClickTreeItem(tree, b));
    PumpUntilIdle();
    EXPECT_EQ(Next(nullptr, TVGN_CARET), b);
    EXPECT_EQ(parent->Codes(), (std::vector<UINT>{TVN_SELCHANGINGW, TVN_SELCHANGEDW, NM_CLICK}));
    EXPECT_EQ(parent->received[1].action, TVC_BYMOUSE);

    // A click on the button of A expands it and leaves the selection.
    parent->received.clear();
    Click(tree, POINT{5, 4});
    EXPECT_TRUE(Kr70GetTreeItems(tree)[0].expanded);
    EXPECT_EQ(Next(nullptr, TVGN_CARET), b);

    // A right click tells the parent; it does not select by itself.
    parent->received.clear();
    ASSERT_TRUE(Kr70ClickTreeItem(tree, a1, Kr70MouseButton::Right));
    PumpUntilIdle();
    EXPECT_EQ(parent->Codes(), std::vector<UINT>{NM_RCLICK});
    EXPECT_EQ(Next(nullptr, TVGN_CARET), b);

    // Arrow keys walk the shown items.
    parent->received.clear();
    PostMessageW(tree, kWmKeyDown, 0x26 /* up */, 0);
    PumpUntilIdle();
    EXPECT_EQ(Next(nullptr, TVGN_CARET), a2);
    EXPECT_EQ(parent->received.back().action, TVC_BYKEYBOARD);
    PostMessageW(tree, kWmKeyDown, 0x25 /* left: to the parent */, 0);
    PostMessageW(tree, kWmKeyDown, 0x25 /* left: collapse */, 0);
    PumpUntilIdle();
    EXPECT_EQ(Next(nullptr, TVGN_CARET), a);
    EXPECT_FALSE(Kr70GetTreeItems(tree)[0].expanded);
    EXPECT_FALSE(Kr70ClickTreeItem(tree, a1)); // not shown now
    // Empty space below the items changes nothing.
    parent->received.clear();
    Click(tree, POINT{20, 190});
    EXPECT_EQ(Next(nullptr, TVGN_CARET), a);
    EXPECT_EQ(parent->Codes(), std::vector<UINT>{NM_CLICK});
}

// A label wider than the tree (200 pixels) shows the horizontal scroll bar
// while its row is shown; the bar, driven as a user drives it, moves every
// row and its hit test to the left.
TEST_F(TreeViewTest, ARowWiderThanTheTreeShowsAHorizontalScrollBarThatMovesTheRows)
{
    const auto barShown = [&] { return (GetWindowLongPtrW(tree, GWL_STYLE) & WS_HSCROLL) != 0; };
    const auto labelLeft = [&](HTREEITEM item) {
        RECT rect{};
        std::memcpy(&rect, &item, sizeof(item));
        EXPECT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)));
        return rect.left;
    };
    BuildSample();
    EXPECT_FALSE(barShown());
    // 39 characters of 6 pixels and 4 of margin after two indents of 19: 276 pixels.
    const HTREEITEM wide = Insert(a, TVI_LAST, u"Last output trim point of the loop test");
    constexpr int kWide = 2 * 19 + 39 * 6 + 4;
    EXPECT_FALSE(barShown()) << "its parent is collapsed";
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a));
    ASSERT_TRUE(barShown());
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(tree, SB_HORZ, &info));
    EXPECT_EQ(info.nMin, 0);
    EXPECT_EQ(info.nMax, kWide - 1);
    EXPECT_EQ(info.nPage, 200u);
    EXPECT_EQ(info.nPos, 0);
    EXPECT_EQ(labelLeft(wide), 38);

    ASSERT_TRUE(Kr70ScrollBarAction(tree, SB_HORZ, SB_RIGHT));
    PumpUntilIdle();
    EXPECT_EQ(GetScrollPos(tree, SB_HORZ), kWide - 200);
    EXPECT_EQ(labelLeft(wide), 38 - (kWide - 200));
    EXPECT_EQ(labelLeft(b), 19 - (kWide - 200));
    ASSERT_TRUE(Kr70ScrollBarAction(tree, SB_HORZ, SB_LINELEFT));
    PumpUntilIdle();
    EXPECT_EQ(labelLeft(wide), 38 - (kWide - 200 - 6));
    // The hit test and a click follow the moved rows: the label of the wide
    // row now starts left of the tree and ends at x = 206.
    TVHITTESTINFO hit{{150, 3 * 16 + 4}, 0, nullptr};
    SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    EXPECT_EQ(hit.hItem, wide);
    EXPECT_EQ(hit.flags, static_cast<UINT>(TVHT_ONITEMLABEL));
    Click(tree, POINT{150, 3 * 16 + 4});
    EXPECT_EQ(Next(nullptr, TVGN_CARET), wide);

    // Without the wide row the bar goes and the rows come back.
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(wide));
    EXPECT_FALSE(barShown());
    EXPECT_EQ(GetScrollPos(tree, SB_HORZ), 0);
    EXPECT_EQ(labelLeft(b), 19);
    // A narrower tree needs the bar for rows that fitted before.
    SetWindowPos(tree, nullptr, 0, 0, 20, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(barShown());
}

TEST_F(TreeViewTest, DumpListsTheItemsIndentedWithTheirState)
{
    BuildSample();
    Select(a2);
    Kr70ControlDump dump;
    ASSERT_TRUE(Kr70DumpCommonControl(tree, &dump));
    EXPECT_EQ(dump.words, u"sel=2");
    EXPECT_EQ(dump.lines, (std::vector<std::u16string>{
                              u"- \"A\" expanded image=0",
                              u"  - \"A1\" image=1",
                              u"  - \"A2\" selected image=2",
                              u"- \"B\" image=3",
                              u"- \"C\" image=4",
                          }));
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    ASSERT_TRUE(Kr70DumpCommonControl(tree, &dump));
    EXPECT_TRUE(dump.words.empty());
    EXPECT_TRUE(dump.lines.empty());
    EXPECT_FALSE(Kr70DumpCommonControl(parent->Handle(), &dump));
}

} // namespace

namespace
{

using namespace controls_test;

// A tree owned by another thread: messages sent to it run on that thread,
// and so do the notifications it sends its parent.
TEST(TreeViewThreadsTest, MessagesFromAnotherThreadRunOnTheOwnersThread)
{
    std::atomic<HWND> tree{nullptr};
    std::atomic<DWORD> ownerId{0};
    std::vector<DWORD> notifiedOn;
    std::vector<Kr70TreeItemState> finalItems;
    std::thread owner([&] {
        ParentWindow parent;
        parent.onNotify = [&](NMHDR&) -> LRESULT {
            notifiedOn.push_back(GetCurrentThreadId());
            return 0;
        };
        HWND hwnd = CreateWindowExW(0, WC_TREEVIEWW, nullptr, kWsChild | kWsVisible, 0, 0, 100, 100, parent.Handle(),
                                    nullptr, nullptr, nullptr);
        ownerId = GetCurrentThreadId();
        tree = hwnd;
        MSG msg{};
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
        finalItems = Kr70GetTreeItems(hwnd);
    });
    while (tree.load() == nullptr)
        std::this_thread::yield();

    TVINSERTSTRUCTW insert{};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<LPWSTR>(u"Remote");
    const auto item =
        reinterpret_cast<HTREEITEM>(SendMessageW(tree.load(), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(SendMessageW(tree.load(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)));
    PostThreadMessageW(ownerId.load(), WM_QUIT, 0, 0);
    owner.join();

    EXPECT_EQ(notifiedOn, (std::vector<DWORD>{ownerId.load(), ownerId.load()}));
    ASSERT_EQ(finalItems.size(), 1u);
    EXPECT_EQ(finalItems[0].text, u"Remote");
    EXPECT_TRUE(finalItems[0].selected);
}

} // namespace
