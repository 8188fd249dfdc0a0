// The navigation tree through its interface and through a person's input:
// entries as the layout parser adds them, selection by mouse, keyboard,
// program and right click, removal, and the state icons of branches.
#include "AreasTestDoubles.h"

#include "Platform/CommCtrl.h"
#include "Platform/WinInspect.h"
#include "UI/Shell/Areas/NavigationArea.h"
#include "UI/Contracts/SharedIcons.h"
#include "UI/Shell/Core/UIController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{

using areas_test::HostWindow;
using areas_test::FakeController;

constexpr DWORD kTreeStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD kTreeStyles = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;

class NavigationAreaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CSharedIcons::Acquire();
        ASSERT_NE(host.CreateTopLevel(300, 400), nullptr);
        tree.SetController(&controller);
    }
    void TearDown() override
    {
        host.DestroyWindow();
        CSharedIcons::Release();
    }

    void CreateTree()
    {
        RECT rect{0, 0, 200, 400};
        ASSERT_NE(tree.Create(host, &rect, nullptr, kTreeStyle), nullptr);
        tree.ModifyStyle(0, kTreeStyles);
        Kr70PumpUntilIdle(); // the posted message hands the tree its state images
    }

    // A layout like the DTM's: two root entries, the first with a branch of two levels.
    //   Device (1)
    //     Process (2)
    //       Trend (3)
    //     Setup (4)
    //   Diagnosis (5)
    void AddLayout()
    {
        device = tree.AddEntry(1, u"Device", TVI_ROOT, TVI_LAST);
        process = tree.AddEntry(2, u"Process", device->item, TVI_LAST);
        trend = tree.AddEntry(3, u"Trend", process->item, TVI_LAST);
        setup = tree.AddEntry(4, u"Setup", device->item, TVI_LAST);
        diagnosis = tree.AddEntry(5, u"Diagnosis", TVI_ROOT, TVI_LAST);
        device->tag = u"menu_device";
        setup->tag = u"menu_setup";
        tree.ExpandAll();
    }

    // The image each item shows, by label.
    std::map<std::u16string, int> Images()
    {
        std::map<std::u16string, int> images;
        for (const Kr70TreeItemState& item : Kr70GetTreeItems(tree))
            images[item.text] = item.image;
        return images;
    }
    std::map<std::u16string, int> ImagesOfStates(std::initializer_list<std::pair<const char16_t*, int>> states)
    {
        std::map<std::u16string, int> images;
        for (const auto& [label, state] : states)
            images[label] = tree.GetStateImage(state);
        return images;
    }

    HostWindow host;
    FakeController controller;
    CNavigationArea tree;
    NavigationEntry* device = nullptr;
    NavigationEntry* process = nullptr;
    NavigationEntry* trend = nullptr;
    NavigationEntry* setup = nullptr;
    NavigationEntry* diagnosis = nullptr;
};

TEST_F(NavigationAreaTest, EntriesAreTheTreesItemsWithTheirViewsAndTags)
{
    CreateTree();
    AddLayout();

    const std::vector<Kr70TreeItemState> items = Kr70GetTreeItems(tree);
    ASSERT_EQ(items.size(), 5u);
    const std::vector<std::pair<std::u16string, int>> expected = {
        {u"Device", 0}, {u"Process", 1}, {u"Trend", 2}, {u"Setup", 1}, {u"Diagnosis", 0}};
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].text, expected[i].first);
        EXPECT_EQ(items[i].depth, expected[i].second);
        EXPECT_EQ(items[i].image, tree.GetStateImage(0));
        EXPECT_EQ(items[i].selectedImage, tree.GetStateImage(0));
        // The item's data is its entry, and the entry names its item.
        auto* entry = reinterpret_cast<NavigationEntry*>(items[i].lParam);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->item, items[i].item);
        EXPECT_EQ(tree.GetEntry(items[i].item), entry);
        EXPECT_EQ(entry->state, 0);
    }
    EXPECT_EQ(process->viewId, 2);
    EXPECT_EQ(process->tag.length(), 0u);

    EXPECT_EQ(tree.FindEntryByTag(u"menu_setup"), setup);
    EXPECT_EQ(tree.FindEntryByTag(u"menu_unknown"), nullptr);
    EXPECT_EQ(tree.FindItem(3), trend->item);
    EXPECT_EQ(tree.FindItem(42), nullptr);
    EXPECT_EQ(tree.GetEntry(nullptr), nullptr);
    EXPECT_EQ(tree.GetOverallState(), 0);
    // The state images become the tree's only while state icons are shown.
    EXPECT_EQ(Kr70GetTreeImageList(tree), nullptr);
}

TEST_F(NavigationAreaTest, SelectingAnItemShowsItsViewWhicheverWayItIsSelected)
{
    CreateTree();
    AddLayout();

    // Mouse.
    ASSERT_TRUE(Kr70ClickTreeItem(tree, setup->item));
    Kr70PumpUntilIdle();
    // Keyboard: down from Setup is Diagnosis.
    tree.SetFocus();
    ASSERT_TRUE(Kr70PressKey(VK_DOWN));
    Kr70PumpUntilIdle();
    // Program.
    EXPECT_TRUE(tree.SelectView(2));
    // Right click selects the item under the cursor.
    ASSERT_TRUE(Kr70ClickTreeItem(tree, trend->item, Kr70MouseButton::Right));
    Kr70PumpUntilIdle();
    EXPECT_EQ(controller.shownViews, (std::vector<LONG>{4, 5, 2, 3}));
    EXPECT_EQ(tree.GetSelectedItem(), trend->item);

    // A right click on empty space and a view without an entry change nothing.
    ASSERT_TRUE(Kr70ClickAt(tree, POINT{150, 380}, Kr70MouseButton::Right));
    Kr70PumpUntilIdle();
    EXPECT_FALSE(tree.SelectView(42));
    EXPECT_EQ(controller.shownViews.size(), 4u);
    EXPECT_EQ(tree.GetSelectedItem(), trend->item);
}

TEST_F(NavigationAreaTest, SelectionOfAnItemWithoutEntryOrBeforeTheControllerIsIgnored)
{
    CreateTree();
    AddLayout();
    // An item that the area did not add has no entry.
    const HTREEITEM foreign = tree.InsertItem(TVIF_TEXT, u"Foreign", 0, 0, 0, 0, 0, TVI_ROOT, TVI_LAST);
    ASSERT_NE(foreign, nullptr);
    ASSERT_TRUE(Kr70ClickTreeItem(tree, foreign));
    Kr70PumpUntilIdle();
    EXPECT_EQ(tree.GetEntry(foreign), nullptr);

    tree.SetController(nullptr);
    EXPECT_TRUE(tree.SelectView(1));
    EXPECT_EQ(tree.GetSelectedItem(), device->item);
    EXPECT_TRUE(controller.shownViews.empty());
}

TEST_F(NavigationAreaTest, EntriesSharingAViewIdUseTheOneWithTheLowerItemHandle)
{
    CreateTree();
    NavigationEntry* first = tree.AddEntry(7, u"First", TVI_ROOT, TVI_LAST);
    // The second is inserted before the first, so tree order and handle order differ.
    NavigationEntry* second = tree.AddEntry(7, u"Second", TVI_ROOT, TVI_FIRST);
    ASSERT_LT(first->item, second->item);
    EXPECT_EQ(tree.FindItem(7), first->item);
    EXPECT_TRUE(tree.SelectView(7));
    EXPECT_EQ(tree.GetSelectedItem(), first->item);
}

TEST_F(NavigationAreaTest, RemovingEntriesLeavesParentsAndRemovesSubtreesDeepestFirst)
{
    CreateTree();
    AddLayout();
    const HTREEITEM processItem = process->item;
    const HTREEITEM trendItem = trend->item;
    const HTREEITEM setupItem = setup->item;

    EXPECT_FALSE(tree.RemoveEntry(device->item));
    EXPECT_FALSE(tree.RemoveEntry(processItem));
    EXPECT_EQ(Kr70GetTreeItems(tree).size(), 5u);
    EXPECT_EQ(tree.GetEntry(processItem), process);

    Kr70StartSpy();
    tree.RemoveChildren(device->item);
    Kr70StopSpy();
    std::vector<LPARAM> deleted;
    for (const Kr70SpiedMessage& message : Kr70SpiedMessages())
    {
        if (message.hwnd == tree.m_hWnd && message.message == TVM_DELETEITEM)
            deleted.push_back(message.lParam);
    }
    EXPECT_EQ(deleted, (std::vector<LPARAM>{reinterpret_cast<LPARAM>(trendItem), reinterpret_cast<LPARAM>(processItem),
                                            reinterpret_cast<LPARAM>(setupItem)}));
    for (HTREEITEM gone : {processItem, trendItem, setupItem})
        EXPECT_EQ(tree.GetEntry(gone), nullptr);
    EXPECT_EQ(tree.FindEntryByTag(u"menu_setup"), nullptr);
    EXPECT_EQ(tree.FindItem(3), nullptr);

    std::vector<std::u16string> left;
    for (const Kr70TreeItemState& item : Kr70GetTreeItems(tree))
        left.push_back(item.text);
    EXPECT_EQ(left, (std::vector<std::u16string>{u"Device", u"Diagnosis"}));

    EXPECT_TRUE(tree.RemoveEntry(diagnosis->item));
    tree.Clear();
    EXPECT_TRUE(Kr70GetTreeItems(tree).empty());
    EXPECT_EQ(tree.FindItem(1), nullptr);
    EXPECT_EQ(tree.GetOverallState(), 0);
}

TEST_F(NavigationAreaTest, ExpandAndCollapseReachEveryLevel)
{
    CreateTree();
    AddLayout();
    tree.CollapseAll();
    for (const Kr70TreeItemState& item : Kr70GetTreeItems(tree))
        EXPECT_FALSE(item.expanded) << std::string(item.text.begin(), item.text.end());
    tree.ExpandAll();
    for (const Kr70TreeItemState& item : Kr70GetTreeItems(tree))
        EXPECT_EQ(item.expanded, item.hasChildren) << std::string(item.text.begin(), item.text.end());
}

TEST_F(NavigationAreaTest, StateIconsShowTheHighestStateOfEachBranch)
{
    CreateTree();
    AddLayout();
    // Views 1 to 4 exist; view 5 has not been created and counts as normal.
    controller.AddFakeView(1, 0);
    controller.AddFakeView(2, 1);
    areas_test::FakeView& trendView = controller.AddFakeView(3, 0);
    controller.AddFakeView(4, 2);

    // The state images are the shared icons of states 0 to 4, in that order.
    tree.ShowStateIcons(true);
    std::vector<int> iconIds;
    for (const Kr70ImageState& image : Kr70GetImageListImages(Kr70GetTreeImageList(tree)))
        iconIds.push_back(image.iconId);
    EXPECT_EQ(iconIds, (std::vector<int>{34, 31, 30, 16, 29}));
    EXPECT_EQ(Images(), ImagesOfStates({{u"Device", 2}, {u"Process", 1}, {u"Trend", 0}, {u"Setup", 2},
                                        {u"Diagnosis", 0}}));
    EXPECT_EQ(device->state, 2);
    EXPECT_EQ(tree.GetOverallState(), 2);
    // As the window tree shows it (the list's images are in state order).
    Kr70ControlDump dump{};
    ASSERT_TRUE(Kr70DumpCommonControl(tree, &dump));
    EXPECT_EQ(dump.lines, (std::vector<std::u16string>{u"- \"Device\" expanded image=2",
                                                        u"  - \"Process\" expanded image=1",
                                                        u"    - \"Trend\" image=0", u"  - \"Setup\" image=2",
                                                        u"- \"Diagnosis\" image=0"}));

    // A value deep in the branch becomes unavailable: the branch up to its root shows it.
    trendView.SetState(4);
    tree.UpdateEntryState(3, 0);
    EXPECT_EQ(Images(), ImagesOfStates({{u"Device", 4}, {u"Process", 4}, {u"Trend", 4}, {u"Setup", 2},
                                        {u"Diagnosis", 0}}));
    EXPECT_EQ(tree.GetOverallState(), 4);

    // A view without an entry recomputes every branch.
    trendView.SetState(3);
    tree.UpdateEntryState(99, 0);
    EXPECT_EQ(Images(), ImagesOfStates({{u"Device", 3}, {u"Process", 3}, {u"Trend", 3}, {u"Setup", 2},
                                        {u"Diagnosis", 0}}));
}

TEST_F(NavigationAreaTest, HiddenStateIconsKeepTheImagesButRefreshStoresTheStates)
{
    CreateTree();
    AddLayout();
    controller.AddFakeView(2, 1);
    areas_test::FakeView& setupView = controller.AddFakeView(4, 4);

    // Hidden: an update does nothing; a refresh stores the states and keeps the images.
    tree.UpdateEntryState(4, 4);
    EXPECT_TRUE(controller.viewLookups.empty());
    EXPECT_EQ(setup->state, 0);
    tree.RefreshStateIcons();
    EXPECT_EQ(setup->state, 4);
    EXPECT_EQ(device->state, 4);
    EXPECT_EQ(tree.GetOverallState(), 4);
    for (const auto& [label, image] : Images())
        EXPECT_EQ(image, tree.GetStateImage(0)) << std::string(label.begin(), label.end());

    // On, off and on again.
    tree.ShowStateIcons(true);
    EXPECT_EQ(Images().at(u"Setup"), tree.GetStateImage(4));
    tree.ShowStateIcons(false);
    EXPECT_EQ(Kr70GetTreeImageList(tree), nullptr);
    EXPECT_EQ(tree.GetOverallState(), 0);
    for (const Kr70TreeItemState& item : Kr70GetTreeItems(tree))
    {
        EXPECT_EQ(item.image, tree.GetStateImage(0));
        EXPECT_EQ(item.selectedImage, tree.GetStateImage(0));
        EXPECT_EQ(reinterpret_cast<NavigationEntry*>(item.lParam)->state, 0);
    }
    setupView.SetState(1);
    tree.ShowStateIcons(true);
    EXPECT_EQ(Images(), ImagesOfStates({{u"Device", 1}, {u"Process", 1}, {u"Trend", 0}, {u"Setup", 1},
                                        {u"Diagnosis", 0}}));
}

TEST_F(NavigationAreaTest, StateIconsSwitchedOnBeforeTheWindowReachTheTreeWhenItIsCreated)
{
    tree.ShowStateIcons(true);
    CreateTree();
    EXPECT_NE(Kr70GetTreeImageList(tree), nullptr);
    AddLayout();
    controller.AddFakeView(5, 2);
    // The entries keep the state-0 image until the next refresh.
    EXPECT_EQ(Images().at(u"Diagnosis"), tree.GetStateImage(0));
    tree.RefreshStateIcons();
    EXPECT_EQ(Images().at(u"Diagnosis"), tree.GetStateImage(2));
}

TEST_F(NavigationAreaTest, WithoutAWindowNothingIsAddedOrSelected)
{
    EXPECT_EQ(tree.AddEntry(1, u"Device", TVI_ROOT, TVI_LAST), nullptr);
    EXPECT_FALSE(tree.SelectView(1));
    tree.ExpandAll();
    tree.RefreshStateIcons();
    tree.Clear();
    EXPECT_EQ(tree.GetOverallState(), 0);
}

TEST_F(NavigationAreaTest, AViewStateReportedToTheUIControllerReachesTheTree)
{
    CUIController realController;
    tree.SetController(&realController);
    realController.SetNavigationArea(&tree);
    CreateTree();
    AddLayout();
    auto* setupView = new areas_test::FakeView(4, 0); // owned by the controller
    ASSERT_TRUE(realController.AddView(4, setupView));
    tree.ShowStateIcons(true);
    EXPECT_EQ(Images().at(u"Device"), tree.GetStateImage(0));

    setupView->SetState(2);
    realController.OnViewStateChanged(4, 2);
    EXPECT_EQ(Images(), ImagesOfStates({{u"Device", 2}, {u"Process", 0}, {u"Trend", 0}, {u"Setup", 2},
                                        {u"Diagnosis", 0}}));
    EXPECT_EQ(static_cast<INavigationArea*>(&tree)->GetOverallState(), 2);
    host.DestroyWindow();
}

} // namespace
