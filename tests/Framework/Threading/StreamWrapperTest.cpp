// The stream wrapper: error codes of failing streams, the variant record's
// short-read handling, the seek position check before a data set is read.
#include "Framework/StreamWrapper.h"

#include "Framework/BaseException.h"
#include "Framework/Threading/TestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

using kr70test::LoggerFile;
using kr70test::LogRecorder;
using kr70test::StreamBytes;
using kr70test::StreamOf;

namespace
{

using Bytes = std::vector<BYTE>;

// A code of 0 stands for an action that threw nothing.
struct Failure
{
    WORD code = 0;
    std::u16string description;
};

// Turns a thrown CBaseException into plain values, so a test can compare code and description
// after the exception is gone. Other exception types are not caught and fail the test.
Failure FailureOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const CBaseException& e)
    {
        return {e.GetErrorCode(), LogRecorder::Text(e.GetDescription())};
    }
    return {};
}

// Makes a stream whose chosen operation gives the planned result and byte count from its first
// call. The caller owns the returned reference and must release it.
IStream* Faulty(StreamOperation operation, HRESULT result, ULONG bytes, Bytes content = {})
{
    FaultPlan plan;
    StreamFault fault;
    fault.operation = operation;
    fault.firstCall = 1;
    fault.callCount = 0;
    fault.result = result;
    fault.bytesTransferred = bytes;
    plan.faults.push_back(fault);
    plan.initialContent = std::move(content);
    IStream* pStream = nullptr;
    CreateFaultyStream(plan, &pStream);
    return pStream;
}

// Seeking by zero from the current place reports the position without moving it.
ULONGLONG Position(IStream* pStream)
{
    LARGE_INTEGER zero{};
    ULARGE_INTEGER position{};
    pStream->Seek(zero, STREAM_SEEK_CUR, &position);
    return position.QuadPart;
}

// The target may lie past the end: the initial read position test uses 99 on a stream of eight
// bytes.
void SeekTo(IStream* pStream, LONGLONG position)
{
    LARGE_INTEGER target{};
    target.QuadPart = position;
    pStream->Seek(target, STREAM_SEEK_SET, nullptr);
}

} // namespace

TEST(StreamWrapper, EveryStreamOperationWithoutAStreamIsNotInitialized)
{
    CStreamWrapper wrapper(nullptr);
    const std::function<void()> operations[] = {
        [&] { wrapper.StoreSeekPointer(); },        [&] { wrapper.RestoreSeekPointer(); },
        [&] { wrapper.ReadDWORD(); },               [&] { wrapper.WriteDWORD(1); },
        [&] { wrapper.ReadString(); },              [&] { wrapper.WriteString(_bstr_t(u"x")); },
        [&] { wrapper.FindInitialReadPosition(); },
    };
    for (const auto& operation : operations)
        EXPECT_EQ(FailureOf(operation).code, 528);
    // The variant records make no own check: the record functions refuse the null stream.
    EXPECT_EQ(FailureOf([&] { wrapper.WriteVariant(_variant_t(LONG(1))); }).description, u"-2147024809");
    // Results appear in descriptions as signed decimals: the -2147024809 of the write above is
    // 0x80070057, E_INVALIDARG. The read reports the general stream error 522 rather than the 528
    // of the other operations.
    EXPECT_EQ(FailureOf([&] { wrapper.ReadVariant(); }).code, 522);
}

TEST(StreamWrapper, FailingStreamCallsBecomeStreamErrorWithTheResult)
{
    struct Case
    {
        const char* what;
        StreamOperation operation;
        HRESULT result;
        std::function<void(CStreamWrapper&)> action;
        std::u16string description;
    };
    // -2147467259 is E_FAIL (0x80004005) as a signed decimal. S_FALSE is a success code in COM,
    // yet both reads must refuse it: ReadDWORD passes the 1 on, while ReadVariant reports E_FAIL.
    // In the last case the write answers S_OK but transfers 0 of 4 bytes, which becomes
    // -2147286928, or STG_E_MEDIUMFULL (0x80030070).
    const Case cases[] = {
        {"read E_FAIL", StreamOperation::Read, E_FAIL, [](CStreamWrapper& w) { w.ReadDWORD(); }, u"-2147467259"},
        {"read S_FALSE", StreamOperation::Read, S_FALSE, [](CStreamWrapper& w) { w.ReadDWORD(); }, u"1"},
        {"write E_FAIL", StreamOperation::Write, E_FAIL, [](CStreamWrapper& w) { w.WriteDWORD(7); }, u"-2147467259"},
        {"seek E_FAIL", StreamOperation::Seek, E_FAIL, [](CStreamWrapper& w) { w.StoreSeekPointer(); }, u"-2147467259"},
        {"restore E_FAIL", StreamOperation::Seek, E_FAIL, [](CStreamWrapper& w) { w.RestoreSeekPointer(); }, u"-2147467259"},
        {"variant read S_FALSE", StreamOperation::Read, S_FALSE, [](CStreamWrapper& w) { w.ReadVariant(); }, u"-2147467259"},
        {"variant write E_FAIL", StreamOperation::Write, E_FAIL,
         [](CStreamWrapper& w) { w.WriteVariant(_variant_t(LONG(1))); }, u"-2147467259"},
        {"write short", StreamOperation::Write, S_OK, [](CStreamWrapper& w) { w.WriteDWORD(7); }, u"-2147286928"},
    };
    for (const Case& c : cases)
    {
        // The eight bytes of content are enough for a DWORD, so the failing reads are due to the
        // planned fault and not to an empty stream.
        IStream* pStream = Faulty(c.operation, c.result, 0, {1, 2, 3, 4, 5, 6, 7, 8});
        CStreamWrapper wrapper(pStream);
        pStream->Release();
        const Failure failure = FailureOf([&] { c.action(wrapper); });
        EXPECT_EQ(failure.code, 522) << c.what;
        EXPECT_EQ(failure.description, c.description) << c.what;
    }
}

TEST(StreamWrapper, ReadDWORDAtTheEndOfAMemoryStreamIsZero)
{
    IStream* pStream = StreamOf({0x78, 0x56, 0x34, 0x12});
    CStreamWrapper wrapper(pStream);
    pStream->Release();
    EXPECT_EQ(wrapper.ReadDWORD(), 0x12345678u);
    // At its end the memory stream delivers no bytes but reports no failure, and ReadDWORD then
    // gives 0. A caller can't tell this from a stored zero.
    EXPECT_EQ(wrapper.ReadDWORD(), 0u);
}

TEST(StreamWrapper, ValueCutShortByTheStreamIsAnErrorNotZeros)
{
    // The stream answers S_OK but delivers only part of an 8-byte value.
    IStream* pStream = StreamOf({0x05, 0, 1, 2, 3});
    // Tag 5 is VT_R8, which needs eight bytes where only three follow. Unlike ReadDWORD above,
    // ReadVariant has to compare the bytes delivered with the bytes it asked for.
    CStreamWrapper wrapper(pStream);
    pStream->Release();
    EXPECT_EQ(FailureOf([&] { wrapper.ReadVariant(); }).code, 522);
}

TEST(StreamWrapper, FailedTextRecordMovesBackToTheRecordStart)
{
    // The leading 0xAA moves the record to offset 1, so going back to the record's start can be
    // told from going back to 0. The record promises ten bytes of text and holds two.
    IStream* pStream = StreamOf({0xAA, 0x08, 0, 10, 0, 0, 0, 'a', 0});
    CStreamWrapper wrapper(pStream);
    SeekTo(pStream, 1);
    EXPECT_EQ(FailureOf([&] { wrapper.ReadVariant(); }).code, 522);
    // The tag and the count had been read before the text failed, so the wrapper has to undo those
    // steps too.
    EXPECT_EQ(Position(pStream), 1u);
    pStream->Release();
}

TEST(StreamWrapper, SeekPointerIsStoredAndRestored)
{
    IStream* pStream = StreamOf({1, 2, 3, 4, 5, 6, 7, 8});
    CStreamWrapper wrapper(pStream);
    // Position 3 is neither the start nor the end, and the move to 7 makes sure that the restore
    // really moves the stream.
    SeekTo(pStream, 3);
    wrapper.StoreSeekPointer();
    SeekTo(pStream, 7);
    wrapper.RestoreSeekPointer();
    EXPECT_EQ(Position(pStream), 3u);
    pStream->Release();
}

TEST(StreamWrapper, StringsAndVariantsWrittenReadBackInOrder)
{
    IStream* pStream = CStreamWrapper::CreateMemoryStream();
    ASSERT_NE(pStream, nullptr);
    CStreamWrapper wrapper(pStream);
    wrapper.WriteDWORD(0xCAFE);
    wrapper.WriteString(_bstr_t(u"AB"));
    wrapper.WriteVariant(_variant_t(u"text"));
    // WriteString counts 4 bytes for "AB" without a terminator, while the text record counts 10
    // for "text" with one. The two forms can't be swapped, so each must be read by its matching
    // method.
    EXPECT_EQ(StreamBytes(pStream),
              (Bytes{0xFE, 0xCA, 0, 0, 4, 0, 0, 0, 'A', 0, 'B', 0, 8, 0, 10, 0, 0, 0, 't', 0, 'e', 0, 'x', 0, 't', 0, 0, 0}));
    // Reading and writing share one stream position, and StreamBytes leaves it at the end.
    SeekTo(pStream, 0);
    EXPECT_EQ(wrapper.ReadDWORD(), 0xCAFEu);
    EXPECT_EQ(wrapper.ReadString(), _bstr_t(u"AB"));
    EXPECT_EQ(_bstr_t(wrapper.ReadVariant()), _bstr_t(u"text"));
    pStream->Release();
}

TEST(StreamWrapperInitialReadPosition, WarnsAndRewindsAsThePositionRequires)
{
    struct Case
    {
        const char* what;
        LONGLONG start;
        size_t warnings;
        ULONGLONG positionAfter;
        ULONGLONG savedAfter;
    };
    // 99 in the last column means that the saved position was left alone. In the middle there is
    // one warning, the stream stays at 3 and that position is also saved. At 8, the end of the
    // eight bytes, a second warning follows and the stream goes back to 0.
    const Case cases[] = {
        {"at 0", 0, 0, 0, 99},
        {"in the middle", 3, 1, 3, 3},
        {"at the end", 8, 2, 0, 99},
    };
    for (const Case& c : cases)
    {
        // Must be made before the check runs, because it marks the current length of the log and
        // NewText returns only what comes after.
        LoggerFile log;
        IStream* pStream = StreamOf({1, 2, 3, 4, 5, 6, 7, 8});
        CStreamWrapper wrapper(pStream);
        SeekTo(pStream, 99); // a saved position the check must not touch unless it says so
        wrapper.StoreSeekPointer();
        SeekTo(pStream, c.start);
        wrapper.FindInitialReadPosition();
        const std::string written = log.NewText();
        EXPECT_EQ(LoggerFile::Count(written, "Level: 2"), c.warnings) << c.what << "\n" << written;
        EXPECT_EQ(LoggerFile::Count(written, "Stream pointer is not 0!"), c.warnings >= 1 ? 1u : 0u) << c.what;
        EXPECT_EQ(LoggerFile::Count(written, "Stream pointer was at the end of the stream. Set pointer to 0!"),
                  c.warnings == 2 ? 1u : 0u)
            << c.what;
        EXPECT_EQ(Position(pStream), c.positionAfter) << c.what;
        EXPECT_EQ(wrapper.GetSavedSeekPosition(), c.savedAfter) << c.what;
        pStream->Release();
    }
}

// The log file of LoggerFile goes with the process that wrote it: a process
// of its own (started afresh, so that its logger is its own; it runs this test
// again and finds the folder in the environment) writes a warning into a
// temporary folder of the test's, and leaves the folder empty.
TEST(LoggerFileSupport, TheLogFileIsRemovedWhenTheProcessEnds)
{
    // In this style the child process runs the program again and enters this test from the top, so
    // the code before EXPECT_EXIT is executed in both processes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr char kFolderVariable[] = "KR70_LOGGER_FILE_TEST_FOLDER";
    std::optional<testsupport::TempFolder> own;
    std::filesystem::path folder;
    const char* previous = std::getenv("TEST_TMPDIR");
    // Copied into a string because the pointer from getenv may no longer be valid once the
    // environment is changed.
    const std::string saved = previous != nullptr ? previous : "";
    // Only the child finds the variable set. It takes over the parent's folder and leaves `own`
    // empty, so it never removes the folder itself.
    if (const char* inherited = std::getenv(kFolderVariable))
        folder = inherited;
    else
    {
        // The environment is changed before the child starts, so that the child inherits it. The
        // slash is added because LoggerFile appends its file name directly to TempDir().
        own.emplace("kr70-fwthreads-logger");
        folder = own->Path();
        ASSERT_FALSE(folder.empty());
        ::setenv(kFolderVariable, folder.c_str(), 1);
        ::setenv("TEST_TMPDIR", (folder.string() + "/").c_str(), 1);
    }
    // The child ends with 0 only if the log exists, holds one warning and lies in the given
    // folder; otherwise it ends with 3. Leaving through std::exit matters, since that runs the
    // destructors of static objects, and one of them deletes the log file.
    EXPECT_EXIT(
        {
            LoggerFile log;
            IStream* pStream = StreamOf({1, 2, 3});
            CStreamWrapper wrapper(pStream);
            SeekTo(pStream, 1);
            wrapper.FindInitialReadPosition();
            pStream->Release();
            const bool written = std::filesystem::exists(LoggerFile::FilePath()) &&
                                 LoggerFile::Count(log.NewText(), "Level: 2") == 1 &&
                                 std::filesystem::path(LoggerFile::FilePath()).parent_path() == folder;
            std::exit(written ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    ::unsetenv(kFolderVariable);
    // An unset variable is put back as unset, not as an empty string, so later tests see the
    // environment as it was.
    if (previous != nullptr)
        ::setenv("TEST_TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TEST_TMPDIR");
    // Only the parent gets here, after the child has ended. Its TempFolder object is still alive,
    // so the folder exists and can be inspected.
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << folder;
}
