// The view cache's pruning, driven as the edit models drive it: one
// NoteActivated per view activation, with the controller's shown view and
// removal behind IViewCacheHost. No quota values are in the registry here, so
// only the history's length prunes.
#include "UI/Shell/Core/ViewCache.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace
{
// ShownViewId answers whatever number the test has set, and removal requests are only logged, in
// call order and with duplicates kept, so a test sees what the cache asked for and not an effect
// on real views.
struct RecordingHost : IViewCacheHost
{
    LONG shown = 0;
    std::vector<LONG> removed;
    LONG ShownViewId() override { return shown; }
    void RemoveCachedView(LONG viewId) override { removed.push_back(viewId); }
};

// An empty history means that only the length is compared, with the number of activations; other
// rows compare the deque entry by entry, newest at the front.
struct Case
{
    const char* name;
    std::vector<LONG> activations; // in order
    LONG shown;
    bool withHost;
    std::vector<LONG> removed;     // in the order asked for
    std::deque<LONG> history;      // afterwards
};

// Consecutive ids, first included: Range(21, 14) gives 21 to 34.
std::vector<LONG> Range(LONG first, LONG count)
{
    std::vector<LONG> ids;
    for (LONG i = 0; i < count; ++i)
        ids.push_back(first + i);
    return ids;
}

std::vector<LONG> Concat(std::vector<LONG> a, const std::vector<LONG>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TEST(ViewCache, PrunesOnlyAtTheLimitMostRecentFirstKeepingTheRecentAndTheShownViews)
{
    // At the twentieth entry the newest five stay in the history. View 15 is in neither list of
    // the second row: it leaves the history without a removal request. In the fourth row 100 is
    // both the oldest and the newest entry, so its old entry goes but the view is not removed.
    const Case cases[] = {
        {"19 activations: nothing pruned", Range(1, 19), 19, true, {}, {}},
        {"the twentieth prunes the 14 oldest, most recent first, and keeps five",
         Range(1, 20),
         20,
         true,
         {14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
         {20, 19, 18, 17, 16}},
        {"the shown view stays however old",
         Range(1, 20),
         3,
         true,
         {14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 2, 1},
         {20, 19, 18, 17, 16}},
        {"an old entry of a recent view does not remove it",
         Concat(Concat({100}, Range(1, 18)), {100}),
         18,
         true,
         {13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
         {100, 18, 17, 16, 15}},
        {"without a controller the history is still cut", Range(1, 20), 0, false, {}, {20, 19, 18, 17, 16}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CViewCache cache;
        RecordingHost host;
        host.shown = c.shown;
        // A null host stands for the missing controller; the cache must then cut its history
        // without asking anyone.
        for (const LONG id : c.activations)
            cache.NoteActivated(id, c.withHost ? &host : nullptr);
        EXPECT_EQ(host.removed, c.removed);
        if (c.history.empty())
            EXPECT_EQ(cache.History().size(), c.activations.size());
        else
            EXPECT_EQ(cache.History(), c.history);
    }
}

TEST(ViewCache, AfterAPruneTheNextPruneComesAtTheLimitAgain)
{
    CViewCache cache;
    RecordingHost host;
    for (const LONG id : Range(1, 20))
        cache.NoteActivated(id, &host);
    host.removed.clear();
    // The prune left 5 entries, so 14 more make 19, one short of the limit; view 35 below is the
    // twentieth.
    for (const LONG id : Range(21, 14))
        cache.NoteActivated(id, &host);
    EXPECT_TRUE(host.removed.empty());
    EXPECT_EQ(cache.History().size(), 19u);
    host.shown = 35;
    cache.NoteActivated(35, &host);
    EXPECT_EQ(host.removed.size(), 14u);
    EXPECT_EQ(cache.History(), (std::deque<LONG>{35, 34, 33, 32, 31}));
}
