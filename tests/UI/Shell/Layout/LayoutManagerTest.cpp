// The layout managers: where the single-column layout puts rows and grouped
// items, the scroll size each manager gives its view, and which names the
// factory knows.
#include "UI/Controls/Base/ILayoutItem.h"
#include "UI/Shell/Layout/DummyLayout.h"
#include "UI/Shell/Layout/IApplicationViewLayout.h"
#include "UI/Shell/Layout/LayoutManagerFactory.h"
#include "UI/Shell/Layout/SingleColumnLayout.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace
{
// A rectangle that a manager moves.
class Item : public ILayoutItem
{
public:
    Item(int width, int height, int groupType = 0, POINT position = {0, 0}) : m_size{width, height}, m_position(position)
    {
        SetGroupType(groupType);
    }
    SIZE GetSize() override { return m_size; }
    POINT GetPosition() override { return m_position; }
    void MoveTo(int x, int y) override
    {
        m_position = POINT{x, y};
        ++moves;
    }
    int moves = 0;

private:
    SIZE m_size;
    POINT m_position;
};

// Records the scroll sizes a manager passes on.
class View : public IApplicationViewLayout
{
public:
    ILayoutManager* GetLayoutManager() override { return nullptr; }
    void SetLayoutManager(ILayoutManager*) override {}
    void SetScrollSize(int width, int height) override { sizes.push_back(SIZE{width, height}); }
    std::vector<SIZE> sizes;
};

std::unique_ptr<ILayoutManager> Make(const char16_t* name, View& view)
{
    return std::unique_ptr<ILayoutManager>(CLayoutManagerFactory::GetInstance().CreateLayoutManager(_bstr_t(name), &view));
}

struct Placed
{
    LONG x;
    LONG y;
    bool operator==(const Placed&) const = default;
};
std::vector<Placed> Positions(std::vector<Item>& items)
{
    std::vector<Placed> result;
    for (Item& item : items)
        result.push_back(Placed{item.GetPosition().x, item.GetPosition().y});
    return result;
}

void PrintTo(const Placed& p, std::ostream* os)
{
    *os << "(" << p.x << "," << p.y << ")";
}
} // namespace

TEST(LayoutManagers, TheFactoryKnowsTwoNamesExactlyAndBindsTheView)
{
    struct Case
    {
        const char16_t* name;
        bool single;
        bool dummy;
    };
    for (const Case& c : {Case{u"SingleColumnLayout", true, false}, Case{u"DummyLayout", false, true},
                          Case{u"singlecolumnlayout", false, false}, Case{u"SingleColumnLayout ", false, false},
                          Case{u"dummyLayout", false, false}, Case{u"", false, false}, Case{u"Grid", false, false}})
    {
        SCOPED_TRACE(static_cast<const char*>(_bstr_t(c.name)));
        View view;
        std::unique_ptr<ILayoutManager> manager = Make(c.name, view);
        EXPECT_EQ(dynamic_cast<CSingleColumnLayout*>(manager.get()) != nullptr, c.single);
        EXPECT_EQ(dynamic_cast<CDummyLayout*>(manager.get()) != nullptr, c.dummy);
        if (manager)
        {
            // Bound to the view given: arranging reports there.
            manager->Arrange();
            EXPECT_EQ(view.sizes.size(), 1u);
        }
    }
}

TEST(LayoutManagers, SingleColumnStacksRowsEightPixelsApartBelowATopMargin)
{
    View view;
    auto manager = Make(u"SingleColumnLayout", view);
    std::vector<Item> items{Item(100, 20), Item(250, 30), Item(80, 25)};
    for (Item& item : items)
        manager->AddItem(&item);
    manager->AddItem(nullptr); // ignored
    manager->Arrange();

    EXPECT_EQ(Positions(items), (std::vector<Placed>{{22, 20}, {22, 48}, {22, 86}}));
    ASSERT_EQ(view.sizes.size(), 1u);
    EXPECT_EQ(view.sizes[0].cx, 250 + 22);
    EXPECT_EQ(view.sizes[0].cy, 12 + 28 + 38 + 33);
}

TEST(LayoutManagers, GroupedItemsShareARowAndTheNextRowStartsBelowTheLastOfThem)
{
    struct Case
    {
        const char* name;
        std::vector<Item> items;
        std::vector<Placed> expected;
    };
    std::vector<Case> cases{
        // P (0), Q (1), R (1), S (0): R right of Q, S 8 pixels below R's bottom.
        {"P Q R S", {Item(100, 20, 0), Item(50, 30, 1), Item(60, 10, 1), Item(70, 20, 0)},
         {{22, 20}, {22, 48}, {22 + 50 + 22, 48}, {22, 48 + 10 + 8}}},
        // Different group numbers in a row still share it; a grouped item after an ungrouped one starts a row.
        {"groups 2 then 5", {Item(40, 20, 0), Item(40, 20, 2), Item(40, 20, 5)},
         {{22, 20}, {22, 48}, {84, 48}}},
        // A grouped item first: its row starts at the top margin.
        {"grouped first", {Item(40, 20, 1), Item(40, 20, 1), Item(40, 20, 0)}, {{22, 20}, {84, 20}, {22, 48}}},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        View view;
        auto manager = Make(u"SingleColumnLayout", view);
        for (Item& item : c.items)
            manager->AddItem(&item);
        manager->Arrange();
        EXPECT_EQ(Positions(c.items), c.expected);
    }
}

TEST(LayoutManagers, TheSingleColumnExtentCountsEveryItemAsARowOfItsOwn)
{
    View view;
    auto manager = Make(u"SingleColumnLayout", view);
    std::vector<Item> items{Item(50, 30, 1), Item(60, 10, 1)};
    for (Item& item : items)
        manager->AddItem(&item);
    manager->Arrange();
    ASSERT_EQ(view.sizes.size(), 1u);
    // Side by side they need 50 + 22 + 60 pixels, but the extent is the widest single item.
    EXPECT_EQ(view.sizes[0].cx, 60 + 22);
    EXPECT_EQ(view.sizes[0].cy, 12 + 38 + 18);
}

TEST(LayoutManagers, EmptyManagersReportTheirMargins)
{
    View single;
    Make(u"SingleColumnLayout", single)->Arrange();
    View dummy;
    Make(u"DummyLayout", dummy)->Arrange();
    ASSERT_EQ(single.sizes.size(), 1u);
    EXPECT_EQ(single.sizes[0].cx, 22);
    EXPECT_EQ(single.sizes[0].cy, 12);
    ASSERT_EQ(dummy.sizes.size(), 1u);
    EXPECT_EQ(dummy.sizes[0].cx, 0);
    EXPECT_EQ(dummy.sizes[0].cy, 0);
}

TEST(LayoutManagers, TheDummyLayoutMovesNothingAndMeasuresWhereTheItemsAreWhenArranged)
{
    View view;
    auto manager = Make(u"DummyLayout", view);
    std::vector<Item> items{Item(100, 20, 0, {10, 300}), Item(50, 50, 1, {400, 5})};
    for (Item& item : items)
        manager->AddItem(&item);
    // An item moved by someone else after it was added counts where it is at Arrange.
    items[1].MoveTo(500, 5);
    const int movesBefore = items[0].moves + items[1].moves;
    manager->Arrange();
    EXPECT_EQ(items[0].moves + items[1].moves, movesBefore);
    ASSERT_EQ(view.sizes.size(), 1u);
    EXPECT_EQ(view.sizes[0].cx, 550);
    EXPECT_EQ(view.sizes[0].cy, 320);
}

TEST(LayoutManagers, ItemsOfAnySizeOrPlaceHoldTheSumsAtTheEndOfTheRange)
{
    // Sizes and places as large as a layout description can give: the sums
    // stop at the end of the range instead of wrapping round.
    constexpr LONG kMax = std::numeric_limits<LONG>::max();
    {
        View view;
        auto manager = Make(u"SingleColumnLayout", view);
        std::vector<Item> items{Item(kMax, kMax, 1), Item(kMax, kMax, 1), Item(10, 10), Item(kMax, 5)};
        for (Item& item : items)
            manager->AddItem(&item);
        manager->Arrange();
        EXPECT_EQ(Positions(items), (std::vector<Placed>{{22, 20}, {kMax, 20}, {22, kMax}, {22, kMax}}));
        ASSERT_EQ(view.sizes.size(), 1u);
        EXPECT_EQ(view.sizes[0].cx, kMax);
        EXPECT_EQ(view.sizes[0].cy, kMax);
    }
    {
        View view;
        auto manager = Make(u"DummyLayout", view);
        std::vector<Item> items{Item(kMax, 10, 0, {kMax, 5}), Item(10, kMax, 0, {-5, kMax}),
                                Item(10, 10, 0, {std::numeric_limits<LONG>::min(), -kMax})};
        for (Item& item : items)
            manager->AddItem(&item);
        manager->Arrange();
        ASSERT_EQ(view.sizes.size(), 1u);
        EXPECT_EQ(view.sizes[0].cx, kMax);
        EXPECT_EQ(view.sizes[0].cy, kMax);
    }
}
