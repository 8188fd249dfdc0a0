// The response mailbox between the communication thread and the one waiting
// thread, on real threads. Time limits run on a manual clock.
#include "Dtm/HART/ResponseMailbox.h"
#include "Platform/Clock.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace
{
using testsupport::Utf16;
using namespace std::chrono_literals;

// Builds the record that a finished request leaves behind. The unique_ptr is moved into Post, so
// the poster no longer has the record afterwards and cannot change it while a waiter reads it.
std::unique_ptr<PendingRequest> Answer(const WCHAR* invokeId, const WCHAR* response)
{
    auto record = std::make_unique<PendingRequest>(PendingRequest::Transaction, invokeId, false);
    record->SetResponse(response);
    return record;
}

// Sets a response before the abort mark on purpose: a mailbox that copied the text of an aborted
// record would deliver "stale", and the check for an empty response would fail.
std::unique_ptr<PendingRequest> Aborted(const WCHAR* invokeId)
{
    auto record = std::make_unique<PendingRequest>(PendingRequest::Connect, invokeId, false);
    record->SetResponse(u"stale");
    record->MarkAborted();
    return record;
}

// Long enough never to run out while a test runs; finite, so that the
// platform counts the thread among its timed waiters once it blocks.
constexpr DWORD kLongWait = 600000;

// Starts a wait on another thread.
class Waiter
{
public:
    Waiter(CResponseMailbox& mailbox, const WCHAR* invokeId, DWORD milliseconds)
    {
        // The id must be in place before the thread starts, because Wait reads the template there
        // without any lock of this class.
        m_template.SetInvokeId(invokeId);
        // The lambda holds the addresses of this object and of the mailbox, so both must stay
        // where they are until the wait has ended.
        m_result = std::async(std::launch::async, [&mailbox, this, milliseconds] {
            return mailbox.Wait(m_template, milliseconds);
        });
    }
    // Blocks until the wait ends. It works once per object, since get() leaves the future without
    // a result, and Finished() must not be called after it. Read the template only after this
    // returns, because until then the other thread may still write to it.
    CResponseMailbox::WaitResult Result() { return m_result.get(); }
    bool Finished() { return m_result.wait_for(0s) == std::future_status::ready; }
    PendingRequest& Template() { return m_template; }

private:
    PendingRequest m_template;
    // Declared after the template so that it is destroyed first: the destructor of a std::async
    // future waits for its thread, which keeps m_template alive for as long as Wait uses it.
    std::future<CResponseMailbox::WaitResult> m_result;
};

// Returns once the waiter sits in its wait (the only timed wait of the test).
void WaitUntilBlocked()
{
    // Without this step a test could post before the wait has begun, and would then check the
    // queued path instead of the handover to a blocked thread.
    ASSERT_TRUE(Kr70ManualClock::WaitForTimedWaiters(1));
}

TEST(ResponseMailbox, AnAnswerPostedBeforeTheWaitIsFoundAtOnce)
{
    CResponseMailbox mailbox;
    ASSERT_TRUE(mailbox.Post(Answer(u"b", u"second")));
    ASSERT_TRUE(mailbox.Post(Answer(u"a", u"first")));
    PendingRequest wanted;
    wanted.SetInvokeId(u"a");
    // "a" was posted last and is still found first, so the search goes by invoke id and not by
    // position. The zero limit shows that nothing has to be waited for.
    EXPECT_EQ(CResponseMailbox::WaitResponse, mailbox.Wait(wanted, 0));
    EXPECT_EQ(u"first", Utf16(wanted.GetResponse()));
    EXPECT_FALSE(wanted.IsAborted());

    // A template without invoke id takes the oldest record of any request.
    PendingRequest any;
    EXPECT_EQ(CResponseMailbox::WaitResponse, mailbox.Wait(any, 0));
    EXPECT_EQ(u"b", Utf16(any.GetInvokeId()));
    // Both records have been taken by now, so a zero limit ends in a timeout instead of blocking.
    EXPECT_EQ(CResponseMailbox::WaitTimeout, mailbox.Wait(any, 0));
}

TEST(ResponseMailbox, AWaitingThreadGetsItsAnswerAndASecondWaiterIsBusy)
{
    CResponseMailbox mailbox;
    Waiter waiter(mailbox, u"a", kLongWait);
    WaitUntilBlocked();
    PendingRequest second;
    second.SetInvokeId(u"a");
    // This call runs on the test's own thread with the long limit, so the refusal has to come at
    // once; queuing up behind the first waiter would stall the test.
    EXPECT_EQ(CResponseMailbox::WaitBusy, mailbox.Wait(second, kLongWait));
    // Answers to other requests are queued; the waiter goes on waiting.
    ASSERT_TRUE(mailbox.Post(Answer(u"other", u"not yours")));
    EXPECT_FALSE(waiter.Finished());
    ASSERT_TRUE(mailbox.Post(Answer(u"a", u"yours")));
    EXPECT_EQ(CResponseMailbox::WaitResponse, waiter.Result());
    EXPECT_EQ(u"yours", Utf16(waiter.Template().GetResponse()));

    PendingRequest other;
    other.SetInvokeId(u"other");
    // The record queued during the other thread's wait is still there after that wait has ended.
    EXPECT_EQ(CResponseMailbox::WaitResponse, mailbox.Wait(other, 0));
    EXPECT_EQ(u"not yours", Utf16(other.GetResponse()));
}

TEST(ResponseMailbox, AnAbortIsDeliveredAsAnAnswerWithoutResponse)
{
    CResponseMailbox mailbox;
    // Queued while nobody waits ...
    ASSERT_TRUE(mailbox.Post(Aborted(u"a")));
    PendingRequest first;
    first.SetInvokeId(u"a");
    // An abort has no result code of its own. A caller that sees WaitResponse must ask IsAborted
    // before it uses the response.
    EXPECT_EQ(CResponseMailbox::WaitResponse, mailbox.Wait(first, 0));
    EXPECT_TRUE(first.IsAborted());
    EXPECT_EQ(u"", Utf16(first.GetResponse()));
    // ... and handed to a waiting thread.
    Waiter waiter(mailbox, u"b", kLongWait);
    WaitUntilBlocked();
    ASSERT_TRUE(mailbox.Post(Aborted(u"b")));
    EXPECT_EQ(CResponseMailbox::WaitResponse, waiter.Result());
    EXPECT_TRUE(waiter.Template().IsAborted());
}

TEST(ResponseMailbox, DisablingEndsAWaitAtOnceAndRefusesPosts)
{
    CResponseMailbox mailbox;
    Waiter waiter(mailbox, u"a", kLongWait);
    WaitUntilBlocked();
    mailbox.Enable(false);
    EXPECT_EQ(CResponseMailbox::WaitDisabled, waiter.Result());
    EXPECT_FALSE(mailbox.Post(Answer(u"a", u"late")));
    EXPECT_FALSE(mailbox.Post(nullptr));
    PendingRequest again;
    again.SetInvokeId(u"a");
    // With INFINITE on the test's own thread, only an immediate return lets the test go on.
    EXPECT_EQ(CResponseMailbox::WaitDisabled, mailbox.Wait(again, INFINITE));

    mailbox.Enable(true);
    // Posting comes before the wait because both run on this thread; the other way round, the
    // INFINITE wait would never end.
    ASSERT_TRUE(mailbox.Post(Answer(u"a", u"after")));
    EXPECT_EQ(CResponseMailbox::WaitResponse, mailbox.Wait(again, INFINITE));
}

TEST(ResponseMailbox, AWaitEndsAtItsTimeLimitAndRemoveMatchingDropsALateAnswer)
{
    // The limit falls at 1000 + 30000 = 31000. The first advance leads to 30999, one millisecond
    // short, and the second reaches it exactly.
    Kr70ManualClock clock(1000);
    Kr70SetClock(&clock);
    CResponseMailbox mailbox;
    {
        Waiter waiter(mailbox, u"a", 30000);
        ASSERT_TRUE(Kr70ManualClock::WaitForTimedWaiters(1));
        clock.Advance(29999);
        // Real time, not clock time: it gives a waiter that woke too early the chance to finish,
        // so that the next check can notice it.
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(waiter.Finished());
        clock.Advance(1);
        EXPECT_EQ(CResponseMailbox::WaitTimeout, waiter.Result());
    }
    // The clock is a local object, so it is unregistered before it goes out of scope, and only
    // after the block above has ended the waiting thread.
    Kr70SetClock(nullptr);

    ASSERT_TRUE(mailbox.Post(Answer(u"a", u"late")));
    ASSERT_TRUE(mailbox.Post(Answer(u"a", u"later")));
    mailbox.RemoveMatching(u"a");
    PendingRequest wanted;
    wanted.SetInvokeId(u"a");
    EXPECT_EQ(CResponseMailbox::WaitResponse, mailbox.Wait(wanted, 0));
    EXPECT_EQ(u"later", Utf16(wanted.GetResponse())); // only the oldest went
    mailbox.Clear();
    EXPECT_EQ(CResponseMailbox::WaitTimeout, mailbox.Wait(wanted, 0));
}

// Poster and waiter run freely against each other, so an answer may arrive before its wait or
// during it. Each response repeats its invoke id, which makes a mixed-up record show as a missing
// count.
TEST(ResponseMailbox, ManyAnswersFromAnotherThreadReachOneWaiterInTurn)
{
    CResponseMailbox mailbox;
    constexpr int kCount = 500;
    const auto id = [](int i) { return _bstr_t(("id-" + std::to_string(i)).c_str()); };
    auto poster = std::async(std::launch::async, [&] {
        for (int i = 0; i < kCount; ++i)
        {
            auto record = std::make_unique<PendingRequest>(PendingRequest::Transaction, id(i), false);
            record->SetResponse(id(i));
            mailbox.Post(std::move(record));
        }
    });
    int received = 0;
    for (int i = 0; i < kCount; ++i)
    {
        PendingRequest wanted;
        wanted.SetInvokeId(id(i));
        if (mailbox.Wait(wanted, INFINITE) == CResponseMailbox::WaitResponse && wanted.GetResponse() == id(i))
            ++received;
    }
    // Joins the poster and would rethrow an exception from its thread here.
    poster.get();
    EXPECT_EQ(kCount, received);
}

} // namespace
