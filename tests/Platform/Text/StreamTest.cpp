// The memory stream and the fault-injecting test stream.
#include "Platform/ObjIdl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Drives an in-memory IStream and a fault-injecting one through the same COM interface, checking
// both the HRESULT and the side effects of a call. The tests obtain a stream from a creation
// function, move it with offsets built by a small helper, and compare positions, counters and
// bytes afterwards. The position is state that carries over from one call to the next, so the
// order of statements inside a test matters: each expected number follows from the calls before
// it. Streams created inside a test body are released there, while the fixture releases its own.
LARGE_INTEGER Offset(LONGLONG n)
{
    LARGE_INTEGER li;
    li.QuadPart = n;
    return li;
}

// Asks for a move of zero bytes from the current position, which reports the position without
// changing it. It is a real Seek call, so on a stream with planned Seek faults it would count as
// one.
ULONGLONG Position(IStream* s)
{
    ULARGE_INTEGER pos{};
    EXPECT_EQ(s->Seek(Offset(0), STREAM_SEEK_CUR, &pos), S_OK);
    return pos.QuadPart;
}

// Gives each test its own empty stream. TearDown also runs after a fatal failure in SetUp, when
// m_stream may still be null, hence its check.
class MemoryStreamTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &m_stream), S_OK); }
    void TearDown() override
    {
        if (m_stream)
            m_stream->Release();
    }
    IStream* m_stream = nullptr;
};

TEST_F(MemoryStreamTest, WritesReadsAndSeeksFromEachOrigin)
{
    ULONG written = 0;
    ASSERT_EQ(m_stream->Write("abcdef", 6, &written), S_OK);
    EXPECT_EQ(written, 6u);
    EXPECT_EQ(Position(m_stream), 6u);

    char buffer[8] = {};
    // Starts at 99 so that a Read that leaves the counter alone at the end of the stream can't
    // pass for one that reports 0 bytes.
    ULONG read = 99;
    EXPECT_EQ(m_stream->Read(buffer, 4, &read), S_OK); // at the end
    EXPECT_EQ(read, 0u);

    ULARGE_INTEGER pos{};
    ASSERT_EQ(m_stream->Seek(Offset(1), STREAM_SEEK_SET, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 1u);
    EXPECT_EQ(m_stream->Read(buffer, 2, nullptr), S_OK); // no counter asked for
    EXPECT_EQ(std::memcmp(buffer, "bc", 2), 0);
    // The read of two bytes from offset 1 ended at 3, so one step further gives 4. Seeking -2 from
    // the end of the six bytes then lands on 4 as well.
    ASSERT_EQ(m_stream->Seek(Offset(1), STREAM_SEEK_CUR, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 4u);
    ASSERT_EQ(m_stream->Seek(Offset(-2), STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 4u);
    // Asking for 8 bytes with 2 left is still S_OK; only the counter tells that the read was
    // short.
    EXPECT_EQ(m_stream->Read(buffer, 8, &read), S_OK);
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(std::memcmp(buffer, "ef", 2), 0);

    // A target before the start and an unknown origin are both refused, and the position must stay
    // at 6, where the last read left it.
    EXPECT_EQ(m_stream->Seek(Offset(-1), STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(m_stream->Seek(Offset(0), 7, nullptr), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(Position(m_stream), 6u);
}

TEST_F(MemoryStreamTest, WritingPastTheEndFillsTheGapWithZeros)
{
    // Seeking past the end of an empty stream is allowed. The one-byte write at offset 3 then
    // makes the size 4, with bytes 0 to 2 filled in.
    ASSERT_EQ(m_stream->Seek(Offset(3), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(m_stream->Write("x", 1, nullptr), S_OK);
    STATSTG stat{};
    ASSERT_EQ(m_stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 4u);
    EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
    EXPECT_EQ(stat.pwcsName, nullptr);
    m_stream->Seek(Offset(0), STREAM_SEEK_SET, nullptr);
    // Filled with nines so that the zeros checked below must have come from the stream.
    unsigned char bytes[4] = {9, 9, 9, 9};
    m_stream->Read(bytes, 4, nullptr);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 'x');

    ULARGE_INTEGER size;
    size.QuadPart = 2;
    ASSERT_EQ(m_stream->SetSize(size), S_OK);
    m_stream->Stat(&stat, STATFLAG_NONAME);
    EXPECT_EQ(stat.cbSize.QuadPart, 2u);
}

TEST_F(MemoryStreamTest, ClonesShareTheBytesButNotThePosition)
{
    m_stream->Write("hello", 5, nullptr);
    IStream* clone = nullptr;
    ASSERT_EQ(m_stream->Clone(&clone), S_OK);
    // A clone begins at the position the original had when it was cloned, here 5, and moves on its
    // own from then on.
    EXPECT_EQ(Position(clone), 5u);
    clone->Seek(Offset(0), STREAM_SEEK_SET, nullptr);
    char buffer[5];
    clone->Read(buffer, 5, nullptr);
    EXPECT_EQ(std::memcmp(buffer, "hello", 5), 0);
    EXPECT_EQ(Position(m_stream), 5u);

    IStream* target = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &target), S_OK);
    clone->Seek(Offset(1), STREAM_SEEK_SET, nullptr);
    ULARGE_INTEGER cb, readCount, writtenCount;
    // More than is left: from offset 1 of five bytes only 4 can be copied, and both counters
    // report that instead of the 100 asked for.
    cb.QuadPart = 100;
    ASSERT_EQ(clone->CopyTo(target, cb, &readCount, &writtenCount), S_OK);
    EXPECT_EQ(readCount.QuadPart, 4u);
    EXPECT_EQ(writtenCount.QuadPart, 4u);
    target->Release();
    clone->Release();
}

TEST(MemoryStream, RefusesExistingBlocksAndNullOutputs)
{
    IStream* s = nullptr;
    int block = 0;
    EXPECT_EQ(CreateStreamOnHGlobal(&block, TRUE, &s), E_INVALIDARG);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, FALSE, &s), S_OK);
    EXPECT_EQ(s->Write(nullptr, 4, nullptr), STG_E_INVALIDPOINTER);
    IPersistStream* wrong = nullptr;
    // The requested interface follows from the pointer's type. A successful query adds a
    // reference, so sequential and s each need their own Release.
    EXPECT_EQ(s->QueryInterface(&wrong), E_NOINTERFACE);
    ISequentialStream* sequential = nullptr;
    ASSERT_EQ(s->QueryInterface(&sequential), S_OK);
    sequential->Release();
    s->Release();
}

TEST(FaultyStream, FailsTheChosenCallsWithTheChosenResults)
{
    FaultPlan plan;
    plan.initialContent = {1, 2, 3, 4, 5, 6, 7, 8};
    // The values are the operation, the first affected call counted from 1, the number of affected
    // calls (0 for no limit), the result to return and the bytes that still get through.
    plan.faults.push_back({StreamOperation::Read, 2, 1, E_FAIL, 0});
    plan.faults.push_back({StreamOperation::Write, 1, 0, STG_E_MEDIUMFULL, 2}); // every write, 2 bytes get through
    plan.faults.push_back({StreamOperation::Seek, 1, 1, STG_E_INVALIDFUNCTION, 0});
    IStream* s = nullptr;
    ASSERT_EQ(CreateFaultyStream(plan, &s), S_OK);

    BYTE buffer[4] = {};
    ULONG count = 0;
    EXPECT_EQ(s->Read(buffer, 2, &count), S_OK); // call 1 behaves
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(buffer[1], 2);
    EXPECT_EQ(s->Read(buffer, 2, &count), E_FAIL); // call 2 fails without moving
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(s->Read(buffer, 2, &count), S_OK); // call 3 behaves again
    EXPECT_EQ(buffer[0], 3);

    EXPECT_EQ(s->Write("abcd", 4, &count), STG_E_MEDIUMFULL);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(s->Write("abcd", 4, &count), STG_E_MEDIUMFULL);

    EXPECT_EQ(s->Seek(Offset(0), STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
    ULARGE_INTEGER pos{};
    // The Seek fault covers one call, so this second Seek works and shows that the failed one did
    // not move the stream.
    EXPECT_EQ(s->Seek(Offset(0), STREAM_SEEK_CUR, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 8u); // 4 read + 2 + 2 written
    s->Release();
}

// A fault may carry S_OK with a reduced byte count. A caller that looks at the HRESULT alone would
// take the 1 byte for the 4 it asked for.
TEST(FaultyStream, ShortReadsCanReportSuccess)
{
    FaultPlan plan;
    plan.initialContent = {0x04, 0x00, 0x00, 0x00};
    plan.faults.push_back({StreamOperation::Read, 1, 1, S_OK, 1});
    IStream* s = nullptr;
    ASSERT_EQ(CreateFaultyStream(plan, &s), S_OK);
    BYTE buffer[4] = {};
    ULONG count = 0;
    EXPECT_EQ(s->Read(buffer, 4, &count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(buffer[0], 4);
    s->Release();
}
} // namespace
