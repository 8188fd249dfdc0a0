// The transfer book's rules without COM: pending ids, the take-up of a
// transfer cancelled while it waited, the abort of the running one, and one
// entry per acceptance.
#include "Dtm/CoreImpl/TransferBook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
_bstr_t Id(const char16_t* text)
{
    return _bstr_t(text);
}

std::vector<std::u16string> Texts(const std::vector<_bstr_t>& ids)
{
    std::vector<std::u16string> texts;
    for (const _bstr_t& id : ids)
        texts.emplace_back(static_cast<const char16_t*>(id));
    return texts;
}

// A cancel by invoke id, as the book finds the transfers: what it aborts,
// whether the worker still starts the waiting one.
struct CancelCase
{
    const char* name;
    const char16_t* cancelled;
    bool running;           // "a" taken up before the cancel
    bool expectAbort;       // the running transfer's abort was called
    bool expectPending;     // the cancel found a pending transfer of the id
    bool expectWaitingRuns; // "b" (waiting) is still started by the worker
};

class TransferBookCancel : public ::testing::TestWithParam<CancelCase>
{
};

TEST_P(TransferBookCancel, AbortsTheRunningOneAndKeepsACancelledWaitingOneFromStarting)
{
    const CancelCase& c = GetParam();
    CTransferBook book;
    book.Accept(Id(u"a"));
    book.Accept(Id(u"b"));
    if (c.running)
    {
        ASSERT_TRUE(book.TakeUp(Id(u"a"), true));
    }
    int aborts = 0;
    bool abortedUpload = false;
    EXPECT_EQ(book.Cancel(Id(c.cancelled), [&](bool upload) {
        ++aborts;
        abortedUpload = upload;
    }), c.expectPending);
    EXPECT_EQ(aborts, c.expectAbort ? 1 : 0);
    if (c.expectAbort)
    {
        EXPECT_TRUE(abortedUpload);
    }
    if (c.running)
        book.Finish();
    bool started = false;
    EXPECT_EQ(book.TakeUp(Id(u"b"), false, [&] { started = true; }), c.expectWaitingRuns);
    EXPECT_EQ(started, c.expectWaitingRuns);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransferBookCancel,
    ::testing::Values(CancelCase{"RunningAborted", u"a", true, true, true, true},
                      CancelCase{"WaitingNeverStarts", u"b", true, false, true, false},
                      CancelCase{"WaitingBehindNoneRunning", u"b", false, false, true, false},
                      CancelCase{"UnknownIdChangesNothing", u"x", true, false, false, true},
                      CancelCase{"OtherWaitingOneCancelled", u"a", false, false, true, true}),
    [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

TEST(TransferBook, PendingFromAcceptanceToTheEndRunningFirst)
{
    CTransferBook book;
    EXPECT_FALSE(book.IsPending(Id(u"a")));
    book.Accept(Id(u"a"));
    book.Accept(Id(u"b"));
    book.Accept(Id(u""));
    EXPECT_TRUE(book.IsPending(Id(u"a")));
    // An empty invoke id names no transfer.
    EXPECT_FALSE(book.IsPending(Id(u"")));
    ASSERT_TRUE(book.TakeUp(Id(u"b"), false));
    EXPECT_EQ(Texts(book.Pending()), (std::vector<std::u16string>{u"b", u"", u"a"}));
    book.Finish();
    EXPECT_FALSE(book.IsPending(Id(u"b")));
    // A transfer that has ended is not aborted by a late cancel.
    EXPECT_FALSE(book.Cancel(Id(u"b"), [](bool) { ADD_FAILURE() << "an ended transfer was aborted"; }));
    book.Forget(Id(u"a"));
    book.Forget(Id(u""));
    EXPECT_FALSE(book.IsPending(Id(u"a")));
    EXPECT_TRUE(book.Pending().empty());
}

TEST(TransferBook, OneEntryPerAcceptanceAndPerCancel)
{
    // Two waiting under one id, one cancelled: the first taken up does not
    // start, the second does; a transfer forgotten takes its cancel along.
    CTransferBook book;
    book.Accept(Id(u"a"));
    book.Accept(Id(u"a"));
    EXPECT_TRUE(book.Cancel(Id(u"a"), nullptr));
    EXPECT_FALSE(book.TakeUp(Id(u"a"), true));
    EXPECT_TRUE(book.IsPending(Id(u"a")));
    EXPECT_TRUE(book.TakeUp(Id(u"a"), true));
    book.Finish();
    EXPECT_FALSE(book.IsPending(Id(u"a")));

    book.Accept(Id(u"c"));
    EXPECT_TRUE(book.Cancel(Id(u"c"), nullptr));
    book.Forget(Id(u"c"));
    book.Accept(Id(u"c"));
    EXPECT_TRUE(book.TakeUp(Id(u"c"), false)) << "a cancel outlived the transfer it named";
}
} // namespace
