// The request queue's rules without COM: the turns' order, one end per
// request (done, refused, dropped, cancelled), the release's drain and the
// object's discard. The runner records what the queue asks of it; the worker
// is held by a request that waits for the test's word, so that the others
// queue behind it.
#include "Dtm/CoreImpl/RequestQueue.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
class CNamed : public CRequest
{
public:
    CNamed(RequestTurn turn, std::string name, bool kept = false) : CRequest(turn), name(std::move(name)), m_kept(kept) {}
    // The queue runs a request through its runner only.
    RequestEnd Run() override { return RequestEnd::Done; }
    bool KeptByRelease() const override { return m_kept; }
    const std::string name;

private:
    const bool m_kept;
};

class CRecorder : public IRequestRunner
{
public:
    CValuesLock* OuterLock() override { return nullptr; }
    void Accepted(CRequest& request) override { Note(m_accepted, request); }
    RequestEnd Run(CRequest& request) override
    {
        const std::string& name = static_cast<CNamed&>(request).name;
        if (name == "hold")
        {
            holding.set_value();
            released.get_future().wait();
        }
        Note(m_runs, request);
        return RequestEnd::Done;
    }
    void End(CRequest& request, RequestEnd end) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_ends[static_cast<CNamed&>(request).name].push_back(end);
    }

    std::vector<std::string> Runs()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_runs;
    }
    std::vector<std::string> Accepted()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_accepted;
    }
    std::map<std::string, std::vector<RequestEnd>> Ends()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_ends;
    }

    std::promise<void> holding;
    std::promise<void> released;

private:
    void Note(std::vector<std::string>& into, CRequest& request)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        into.push_back(static_cast<CNamed&>(request).name);
    }
    std::mutex m_lock;
    std::vector<std::string> m_runs;
    std::vector<std::string> m_accepted;
    std::map<std::string, std::vector<RequestEnd>> m_ends;
};

std::unique_ptr<CRequest> Named(RequestTurn turn, const std::string& name, bool kept = false)
{
    return std::make_unique<CNamed>(turn, name, kept);
}

// A queue whose worker is held by a first request until Release.
class RequestQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        queue.Start();
        ASSERT_TRUE(queue.Queue(Named(RequestTurn::InTurn, "hold")));
        runner.holding.get_future().wait();
    }
    void TearDown() override
    {
        if (!released)
            Release();
        queue.Stop(false);
    }
    void Release()
    {
        released = true;
        runner.released.set_value();
    }

    CRecorder runner;
    CRequestQueue queue{runner};
    bool released = false;
};

struct TurnCase
{
    const char* name;
    std::vector<std::pair<RequestTurn, std::string>> asked;
    std::vector<std::string> runs;
};

class RequestQueueTurns : public RequestQueueTest, public ::testing::WithParamInterface<TurnCase>
{
};

TEST_P(RequestQueueTurns, RunsByTurnThenInTheOrderAsked)
{
    for (const auto& [turn, name] : GetParam().asked)
        ASSERT_TRUE(queue.Queue(Named(turn, name)));
    Release();
    queue.Stop(false);
    std::vector<std::string> expected{"hold"};
    expected.insert(expected.end(), GetParam().runs.begin(), GetParam().runs.end());
    EXPECT_EQ(runner.Runs(), expected);
}

using T = RequestTurn;
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestQueueTurns,
    ::testing::Values(
        TurnCase{"SameTurnInOrder", {{T::InTurn, "a"}, {T::InTurn, "b"}, {T::InTurn, "c"}}, {"a", "b", "c"}},
        TurnCase{"TransferBeforeEdits",
                 {{T::InTurn, "apply"}, {T::Urgent, "write"}, {T::Transfer, "up"}, {T::Transfer, "down"}},
                 {"up", "down", "write", "apply"}},
        TurnCase{"CommunicationFirst",
                 {{T::Transfer, "up"}, {T::InTurn, "read"}, {T::Communication, "com"}, {T::Urgent, "write"}},
                 {"com", "up", "write", "read"}}),
    [](const ::testing::TestParamInfo<TurnCase>& info) { return std::string(info.param.name); });

TEST_F(RequestQueueTest, EveryRequestEndsExactlyOnceAsWhatBefellIt)
{
    ASSERT_TRUE(queue.Queue(Named(T::InTurn, "read")));
    ASSERT_TRUE(queue.Queue(Named(T::Transfer, "up")));
    ASSERT_TRUE(queue.Queue(Named(T::InTurn, "apply", true)));
    ASSERT_TRUE(queue.Queue(Named(T::Urgent, "write")));
    EXPECT_EQ(queue.Count(), 4);
    // Accepted once each, in the order asked, before any of them ran.
    EXPECT_EQ(runner.Accepted(), (std::vector<std::string>{"hold", "read", "up", "apply", "write"}));
    EXPECT_EQ(queue.Remove([](const CRequest& r) { return static_cast<const CNamed&>(r).name == "up"; },
                           RequestEnd::Cancelled),
              1U);
    queue.DropForTheRelease();
    Release();
    queue.Stop(false);
    // The drain ended the worker: a request asked now is refused, once.
    EXPECT_FALSE(queue.Queue(Named(T::InTurn, "late")));
    const std::map<std::string, std::vector<RequestEnd>> expected{
        {"hold", {RequestEnd::Done}},        {"read", {RequestEnd::Dropped}}, {"up", {RequestEnd::Cancelled}},
        {"apply", {RequestEnd::Done}},       {"write", {RequestEnd::Dropped}}, {"late", {RequestEnd::Refused}}};
    EXPECT_EQ(runner.Ends(), expected);
    EXPECT_EQ(runner.Runs(), (std::vector<std::string>{"hold", "apply"}));
}

TEST_F(RequestQueueTest, TheDrainRunsWhatWaitsAndARefusedRequestStaysTheCallers)
{
    ASSERT_TRUE(queue.Queue(Named(T::InTurn, "a")));
    ASSERT_TRUE(queue.Queue(Named(T::InTurn, "b")));
    // The drain closes the gate and runs what waits before the worker ends.
    std::thread drain([&] { queue.Stop(false); });
    Release();
    drain.join();
    EXPECT_EQ(runner.Runs(), (std::vector<std::string>{"hold", "a", "b"}));
    EXPECT_FALSE(queue.IsRunning());
    std::unique_ptr<CRequest> kept = Named(T::InTurn, "kept");
    EXPECT_FALSE(queue.TryQueue(kept));
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(runner.Ends().contains("kept"));
    // A worker started anew takes it.
    queue.Start();
    EXPECT_TRUE(queue.TryQueue(kept));
    queue.Stop(false);
    EXPECT_EQ(runner.Runs().back(), "kept");
}

TEST_F(RequestQueueTest, ARequestKeptDuringTheReleasesDrainIsHandedOverOnceAtItsEnd)
{
    std::unique_ptr<CRequest> apply = Named(T::InTurn, "apply");
    // Not draining: nothing is kept, the request stays the caller's.
    EXPECT_FALSE(queue.KeepDuringDrain(apply));
    ASSERT_NE(apply, nullptr);
    queue.Drain(true);
    EXPECT_TRUE(queue.KeepDuringDrain(apply));
    EXPECT_EQ(apply, nullptr);
    // The drain's end hands it over and goes on until nothing more was kept.
    std::vector<std::unique_ptr<CRequest>> kept;
    EXPECT_FALSE(queue.EndDrain(kept));
    ASSERT_EQ(kept.size(), 1U);
    std::unique_ptr<CRequest> later = Named(T::InTurn, "later");
    EXPECT_TRUE(queue.KeepDuringDrain(later)) << "the drain ended while a kept request was handed over";
    kept.clear();
    EXPECT_FALSE(queue.EndDrain(kept));
    ASSERT_EQ(kept.size(), 1U);
    kept.clear();
    EXPECT_TRUE(queue.EndDrain(kept));
    EXPECT_TRUE(kept.empty());
    std::unique_ptr<CRequest> after = Named(T::InTurn, "after");
    EXPECT_FALSE(queue.KeepDuringDrain(after));
}

TEST_F(RequestQueueTest, TheObjectsDiscardDeletesTheQueuedRequestsUnrunAndUnended)
{
    ASSERT_TRUE(queue.Queue(Named(T::InTurn, "a")));
    ASSERT_TRUE(queue.Queue(Named(T::Transfer, "b")));
    queue.Discard();
    EXPECT_EQ(queue.Count(), 0);
    Release();
    queue.Stop(false);
    EXPECT_EQ(runner.Runs(), (std::vector<std::string>{"hold"}));
    EXPECT_EQ(runner.Ends().size(), 1U);
}
} // namespace
