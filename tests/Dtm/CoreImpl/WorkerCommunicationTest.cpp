// The worker's use of the frame's communication, on the real request queue,
// runner and connection requests without COM: a request that needs the
// device runs only once the worker has cached the interface of the
// communication set last. The worker is held by a request that waits for
// the test's word, so that the test orders what the worker takes against
// what the frame's thread does.
#include "Dtm/CoreImpl/Request.h"
#include "Dtm/CoreImpl/RequestQueue.h"
#include "Dtm/CoreImpl/RequestRunner.h"
#include "Dtm/CoreImpl/WorkerCommunication.h"
#include "Dtm/Frame/ILogSource.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>

namespace
{
class CNoSource : public ILogSource
{
public:
    _bstr_t LogSource() noexcept override { return _bstr_t(u""); }
};

// Holds the worker until the test's word.
class CHold : public CRequest
{
public:
    CHold() : CRequest(RequestTurn::InTurn) {}
    RequestEnd Run() override
    {
        holding.set_value();
        released.get_future().wait();
        return RequestEnd::Done;
    }
    std::promise<void> holding;
    std::promise<void> released;
};

// A read of the device: whether it ran, and its end.
class CDeviceRead : public CRequest
{
public:
    struct Outcome
    {
        bool ran = false;
        RequestEnd end = RequestEnd::Done;
    };
    explicit CDeviceRead(std::promise<Outcome>& told) : CRequest(RequestTurn::InTurn), m_told(told) {}
    RequestEnd Run() override
    {
        m_ran = true;
        return RequestEnd::Done;
    }
    bool NeedsDevice() const override { return true; }

protected:
    void Ended(RequestEnd end) override { m_told.set_value({m_ran, end}); }

private:
    std::promise<Outcome>& m_told;
    bool m_ran = false;
};

class WorkerCommunicationTest : public ::testing::Test
{
protected:
    void TearDown() override { queue.Stop(false); }

    // Queues a read and waits for its end.
    CDeviceRead::Outcome ReadToItsEnd()
    {
        std::promise<CDeviceRead::Outcome> told;
        EXPECT_TRUE(queue.Queue(std::make_unique<CDeviceRead>(told)));
        return told.get_future().get();
    }
    // What SetCommunication queues once the communication is set anew.
    void QueueTheCache(std::uint32_t setting)
    {
        queue.Start();
        ASSERT_TRUE(queue.Queue(
            std::make_unique<CConnectionRequest>(CConnectionRequest::Kind::Cache, connection, setting)));
    }

    CNoSource log;
    CWorkerCommunication communication;
    CRequestRunner runner{log, {nullptr, &IDeviceModel::GetParameters}, communication};
    CRequestQueue queue{runner};
    const ConnectionContext connection{.provider = nullptr, .hartAccess = nullptr, .communication = communication};
};

} // namespace

// The communication is released and set anew while the worker is busy with
// what needs no device (an Apply, say); a read waits behind it. The worker
// takes the read in the moment after the communication was set anew and
// before the request that caches its interface was queued: the read ends
// dropped, unrun. The read asked after the cache runs.
TEST_F(WorkerCommunicationTest, AReadTakenBeforeTheCacheOfTheCommunicationSetAnewEndsUnrun)
{
    ASSERT_NO_FATAL_FAILURE(QueueTheCache(communication.SetAnew()));
    const CDeviceRead::Outcome before = ReadToItsEnd();
    EXPECT_TRUE(before.ran) << "a read with the communication set and cached did not run";

    communication.Release();
    auto hold = std::make_unique<CHold>();
    CHold& held = *hold;
    std::future<void> holding = held.holding.get_future();
    ASSERT_TRUE(queue.Queue(std::move(hold)));
    holding.wait();
    std::promise<CDeviceRead::Outcome> told;
    ASSERT_TRUE(queue.Queue(std::make_unique<CDeviceRead>(told)));
    const std::uint32_t setting = communication.SetAnew();
    // The worker goes on to the read; the cache is not queued yet.
    held.released.set_value();
    const CDeviceRead::Outcome inTheGap = told.get_future().get();
    EXPECT_FALSE(inTheGap.ran) << "a read ran before the interface of the communication set anew was cached";
    EXPECT_EQ(inTheGap.end, RequestEnd::Dropped);

    ASSERT_NO_FATAL_FAILURE(QueueTheCache(setting));
    const CDeviceRead::Outcome after = ReadToItsEnd();
    EXPECT_TRUE(after.ran) << "a read after the cache of the communication set anew did not run";
    EXPECT_EQ(after.end, RequestEnd::Done);
}

// The cache of a setting gone since (one the worker ran late) opens nothing.
TEST_F(WorkerCommunicationTest, OnlyTheCacheOfTheSettingNowOpenLetsTheDeviceBeUsed)
{
    const std::uint32_t first = communication.SetAnew();
    communication.Release();
    const std::uint32_t second = communication.SetAnew();
    ASSERT_NO_FATAL_FAILURE(QueueTheCache(first));
    EXPECT_FALSE(ReadToItsEnd().ran) << "the cache of an earlier setting let a read run";
    ASSERT_NO_FATAL_FAILURE(QueueTheCache(second));
    EXPECT_TRUE(ReadToItsEnd().ran);
}
