/*
 * Exercises CStringUtilities from two sides: strings stored in an IStream behind a four-byte byte
 * count, and the helpers that cut, search, compare, trim and split text. The stream tests take a
 * plain memory stream, or one with preset content and planned faults, make the call and then check
 * raw bytes, position or error text. Writes, reads and size queries all move the stream's one
 * position, so a test rewinds before reading back what it wrote. Text results are converted to
 * standard strings first, which makes null and empty text compare alike.
 */
#include "Common/StringUtilities.h"

#include "Platform/AtlBase.h"
#include "Platform/ObjIdl.h"

#include <gtest/gtest.h>

#include <list>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
std::string Narrow(const _bstr_t& text)
{
    const char* utf8 = static_cast<const char*>(text);
    // An empty _bstr_t can hold a null pointer, and building a std::string from null is undefined,
    // so null becomes "".
    return utf8 ? utf8 : "";
}

std::u16string Wide(const _bstr_t& text)
{
    const WCHAR* chars = static_cast<const WCHAR*>(text);
    // Taking the length from the string instead of looking for a terminator keeps embedded null
    // characters in the comparison.
    return chars ? std::u16string(chars, text.length()) : std::u16string();
}

CComPtr<IStream> MemoryStream()
{
    CComPtr<IStream> stream;
    // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a function
    // returning void. TRUE lets the final release of the stream free its memory block.
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    return stream;
}

// The stream starts at the first byte of the content, so a test can read at once without
// rewinding.
CComPtr<IStream> StreamWith(std::vector<BYTE> content, std::vector<StreamFault> faults = {})
{
    FaultPlan plan;
    plan.faults = std::move(faults);
    plan.initialContent = std::move(content);
    CComPtr<IStream> stream;
    EXPECT_EQ(CreateFaultyStream(plan, &stream), S_OK);
    return stream;
}

ULONGLONG Position(IStream* stream)
{
    LARGE_INTEGER zero{};
    ULARGE_INTEGER position{};
    // A move of zero bytes from the current position changes nothing but reports where the stream
    // stands.
    EXPECT_EQ(stream->Seek(zero, STREAM_SEEK_CUR, &position), S_OK);
    return position.QuadPart;
}

// Seeks to the end to learn the size, then reads everything from the start. The position is left
// at the end, so a further read needs a Rewind first.
std::vector<BYTE> Contents(IStream* stream)
{
    LARGE_INTEGER zero{};
    ULARGE_INTEGER size{};
    EXPECT_EQ(stream->Seek(zero, STREAM_SEEK_END, &size), S_OK);
    EXPECT_EQ(stream->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
    std::vector<BYTE> bytes(static_cast<std::size_t>(size.QuadPart));
    ULONG read = 0;
    // For an empty stream this asks for zero bytes, possibly with a null buffer, and S_OK is still
    // expected.
    EXPECT_EQ(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read), S_OK);
    EXPECT_EQ(read, bytes.size());
    return bytes;
}

void Rewind(IStream* stream)
{
    LARGE_INTEGER zero{};
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(stream->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
}

// Returns the message of a std::runtime_error, or a marker that matches no expected message when
// nothing is thrown. Other exception types pass through and fail the test.
template <class Action>
std::string RuntimeErrorOf(Action action)
{
    try
    {
        action();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "<no runtime error>";
}

// ---- Counted stream strings ---------------------------------------------------------------------

TEST(CountedStreamString, IsWrittenAsByteCountAndUtf16LittleEndian)
{
    CComPtr<IStream> stream = MemoryStream();
    CStringUtilities::WriteToStream(_bstr_t(u"AB"), stream);
    // Two UTF-16 units make a count of 4, low byte first, then 41 00 and 42 00. No terminator is
    // stored.
    EXPECT_EQ(Contents(stream), (std::vector<BYTE>{0x04, 0x00, 0x00, 0x00, 0x41, 0x00, 0x42, 0x00}));

    CComPtr<IStream> empty = MemoryStream();
    // Empty and null text each write just a zero count, 4 + 4 = 8 bytes, so a reader can't tell
    // them apart.
    CStringUtilities::WriteToStream(_bstr_t(u""), empty);
    CStringUtilities::WriteToStream(_bstr_t(), empty);
    EXPECT_EQ(Contents(empty), (std::vector<BYTE>{0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(CountedStreamString, ReadsBackWhatWasWrittenInOrder)
{
    const std::u16string large(100000, u'\u00C4'); // beyond one read chunk
    CComPtr<IStream> stream = MemoryStream();
    // The last character needs a surrogate pair, so this text has 10 units and a count of 20
    // bytes.
    CStringUtilities::WriteToStream(_bstr_t(u"first \u20AC \U0001D11E"), stream);
    CStringUtilities::WriteToStream(_bstr_t(large.c_str()), stream);
    CStringUtilities::WriteToStream(_bstr_t(u""), stream);
    CStringUtilities::WriteToStream(_bstr_t(u"last"), stream);
    Rewind(stream);

    EXPECT_EQ(Wide(CStringUtilities::ReadFromStream(stream)), u"first \u20AC \U0001D11E");
    EXPECT_EQ(Wide(CStringUtilities::ReadFromStream(stream)), large);
    // The empty string must use up exactly its own count, or the next read would start in the
    // wrong place.
    EXPECT_EQ(CStringUtilities::ReadFromStream(stream).length(), 0u);
    EXPECT_EQ(Wide(CStringUtilities::ReadFromStream(stream)), u"last");
}

TEST(CountedStreamString, ZeroCountReadsAsEmptyTextAndConsumesFourBytes)
{
    // The two bytes after the count are there to show that they stay unread.
    CComPtr<IStream> stream = StreamWith({0, 0, 0, 0, 0x41, 0x00});
    const _bstr_t text = CStringUtilities::ReadFromStream(stream);
    EXPECT_EQ(text.length(), 0u);
    EXPECT_EQ(Position(stream), 4u);
}

TEST(CountedStreamString, NullStreamIsAnInvalidArgument)
{
    // std::invalid_argument is a logic_error, which RuntimeErrorOf doesn't catch, hence the
    // explicit try blocks.
    try
    {
        CStringUtilities::WriteToStream(_bstr_t(u"x"), nullptr);
        ADD_FAILURE();
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ(e.what(), "CStringUtilities::WriteToStream: Stream is null");
    }
    try
    {
        CStringUtilities::ReadFromStream(nullptr);
        ADD_FAILURE();
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ(e.what(), "CStringUtilities::ReadFromStream: Stream is null");
    }
}

TEST(CountedStreamString, FailingWritesRaiseTheWriterErrorWithTheResult)
{
    const std::string failed = "CStringUtilities::WriteToStream: Failed writing to stream. HRESULT=";
    struct Case
    {
        const char* name;
        StreamFault fault;
        std::string expected;
        std::vector<BYTE> left; // what stays in the stream
    };
    // The fault's second value selects the write, 1 for the count and 2 for the text, and its last
    // value is how many bytes still get through. Anything but S_OK raises the error, even the
    // success code S_FALSE, and so does S_OK with too few bytes. Bytes already written aren't
    // taken back.
    const Case cases[] = {
        {"count write fails", {StreamOperation::Write, 1, 1, E_FAIL, 0}, failed + "-2147467259", {}},
        {"count write answers S_FALSE", {StreamOperation::Write, 1, 1, S_FALSE, 4}, failed + "1", {4, 0, 0, 0}},
        {"count write stores nothing", {StreamOperation::Write, 1, 1, S_OK, 0}, failed + "-2147286928", {}},
        {"text write fails", {StreamOperation::Write, 2, 1, E_FAIL, 0}, failed + "-2147467259", {4, 0, 0, 0}},
        {"text write is short", {StreamOperation::Write, 2, 1, S_OK, 2}, failed + "-2147286928",
         {4, 0, 0, 0, 0x41, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CComPtr<IStream> stream = StreamWith({}, {c.fault});
        EXPECT_EQ(RuntimeErrorOf([&] { CStringUtilities::WriteToStream(_bstr_t(u"AB"), stream); }), c.expected);
        EXPECT_EQ(Contents(stream), c.left);
    }
}

TEST(CountedStreamString, FailingOrShortReadsRaiseTheReaderErrorInsteadOfGarbage)
{
    const std::string failed = "CStringUtilities::ReadFromStream: Failed reading from stream. HRESULT=";
    // Reported when the data runs out although no read call was made to fail.
    const std::string readFault = failed + "-2147287010";
    struct Case
    {
        const char* name;
        std::vector<BYTE> content;
        std::vector<StreamFault> faults;
        std::string expected;
    };
    // FE FF FF 7F is a count of 2147483646 with four bytes behind it. It must end in the reader's
    // runtime_error; a std::bad_alloc from reserving that much up front would escape
    // RuntimeErrorOf.
    const Case cases[] = {
        {"count read fails", {4, 0, 0, 0, 0x41, 0, 0x42, 0}, {{StreamOperation::Read, 1, 1, E_FAIL, 0}},
         failed + "-2147467259"},
        {"text read fails", {4, 0, 0, 0, 0x41, 0, 0x42, 0}, {{StreamOperation::Read, 2, 1, E_FAIL, 0}},
         failed + "-2147467259"},
        {"text read answers S_FALSE", {4, 0, 0, 0, 0x41, 0, 0x42, 0}, {{StreamOperation::Read, 2, 1, S_FALSE, 4}},
         failed + "1"},
        {"empty stream", {}, {}, readFault},
        {"stream ends inside the count", {4, 0}, {}, readFault},
        {"stream ends inside the text", {4, 0, 0, 0, 0x41, 0}, {}, readFault},
        {"count far beyond the stream", {0xFE, 0xFF, 0xFF, 0x7F, 0x41, 0, 0x42, 0}, {}, readFault},
        {"largest count", {0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0}, {}, readFault},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CComPtr<IStream> stream = StreamWith(c.content, c.faults);
        EXPECT_EQ(RuntimeErrorOf([&] { CStringUtilities::ReadFromStream(stream); }), c.expected);
    }
}

// ---- Text helpers ---------------------------------------------------------------------------------

TEST(StringUtilities, CuttingAndSearching)
{
    EXPECT_EQ(Narrow(CStringUtilities::SubString(_bstr_t(u"abcdef"), 4, 2)), "ef");
    // Only one character is left at index 5, and the result is empty rather than the shorter "f".
    EXPECT_EQ(Narrow(CStringUtilities::SubString(_bstr_t(u"abcdef"), 5, 2)), "");
    // In 32 bits 0xFFFFFFFF + 2 wraps to 1, so a bounds check on that sum would wrongly pass.
    EXPECT_EQ(Narrow(CStringUtilities::SubString(_bstr_t(u"abcdef"), 0xFFFFFFFFu, 2)), "");
    EXPECT_EQ(Narrow(CStringUtilities::GetAfterLastOf(_bstr_t(u"1.2.3"), _bstr_t(u"."))), "3");
    EXPECT_EQ(Narrow(CStringUtilities::GetBeforeFirstOf(_bstr_t(u"1.2.3"), _bstr_t(u"."))), "1");
    // When no separator occurs, both cutting helpers return the whole text.
    EXPECT_EQ(Narrow(CStringUtilities::GetAfterLastOf(_bstr_t(u"1.2.3"), _bstr_t(u"/"))), "1.2.3");
    EXPECT_EQ(Narrow(CStringUtilities::GetBeforeFirstOf(_bstr_t(u"1.2.3"), _bstr_t(u"/"))), "1.2.3");
    // The second argument is a set of characters, not a sequence: the last of either one counts.
    EXPECT_EQ(Narrow(CStringUtilities::GetAfterLastOf(_bstr_t(u"a\\b/c"), _bstr_t(u"/\\"))), "c");

    EXPECT_EQ(Narrow(CStringUtilities::ReplaceFirst(_bstr_t(u"HRESULT={0} {0}"), _bstr_t(u"{0}"), _bstr_t(u"5"))),
              "HRESULT=5 {0}");
    EXPECT_EQ(Narrow(CStringUtilities::ReplaceFirst(_bstr_t(u"abc"), _bstr_t(u"x"), _bstr_t(u"5"))), "abc");
    // An empty pattern matches at the very start, so the replacement is put in front.
    EXPECT_EQ(Narrow(CStringUtilities::ReplaceFirst(_bstr_t(u"abc"), _bstr_t(u""), _bstr_t(u">"))), ">abc");

    EXPECT_TRUE(CStringUtilities::Contains(_bstr_t(u"abc"), _bstr_t(u"bc")));
    EXPECT_TRUE(CStringUtilities::Contains(_bstr_t(u"abc"), _bstr_t(u"")));
    EXPECT_FALSE(CStringUtilities::Contains(_bstr_t(u"abc"), _bstr_t(u"cb")));
    EXPECT_TRUE(CStringUtilities::StartsWith(_bstr_t(u"abc"), _bstr_t(u"ab")));
    EXPECT_FALSE(CStringUtilities::StartsWith(_bstr_t(u"cabc"), _bstr_t(u"ab")));
    EXPECT_TRUE(CStringUtilities::EndsWith(_bstr_t(u"xaa"), _bstr_t(u"aa")));
    EXPECT_TRUE(CStringUtilities::EndsWith(_bstr_t(u"aaa"), _bstr_t(u"aa"))); // overlapping occurrences count
    EXPECT_TRUE(CStringUtilities::EndsWith(_bstr_t(u"Schema.xml"), _bstr_t(u".xml")));
    EXPECT_FALSE(CStringUtilities::EndsWith(_bstr_t(u"aab"), _bstr_t(u"aa")));
    // The suffix is longer than the text; an unsigned 1 - 2 would wrap instead of going negative.
    EXPECT_FALSE(CStringUtilities::EndsWith(_bstr_t(u"a"), _bstr_t(u"aa")));
}

TEST(StringUtilities, ComparingAndCaseMapping)
{
    // The last argument true means that case is ignored.
    EXPECT_TRUE(CStringUtilities::IsEqual(_bstr_t(u"Abc"), _bstr_t(u"aBC"), true));
    EXPECT_FALSE(CStringUtilities::IsEqual(_bstr_t(u"Abc"), _bstr_t(u"aBC"), false));
    EXPECT_FALSE(CStringUtilities::IsEqual(_bstr_t(u"abc"), _bstr_t(u"abcd"), true));
    EXPECT_FALSE(CStringUtilities::IsEqual(_bstr_t(u"abc"), _bstr_t(u"abcd"), false));
    EXPECT_TRUE(CStringUtilities::IsEqual(_bstr_t(), _bstr_t(u""), false));
    EXPECT_EQ(Wide(CStringUtilities::ToLower(_bstr_t(u"AbC \u00C4"))), u"abc \u00E4");
    EXPECT_EQ(Wide(CStringUtilities::ToUpper(_bstr_t(u"AbC \u00E4"))), u"ABC \u00C4");
    // Three units of two bytes each; the terminator isn't counted.
    EXPECT_EQ(CStringUtilities::GetByteLength(_bstr_t(u"abc")), 6u);
    EXPECT_EQ(CStringUtilities::GetByteLength(_bstr_t()), 0u);
}

TEST(StringUtilities, AppendingConcatenatingAndTrimming)
{
    _bstr_t text(u"n=");
    // The cast selects the overload that appends a number as decimal text.
    CStringUtilities::Append(text, static_cast<LONG>(-12));
    CStringUtilities::Append(text, u";");
    CStringUtilities::Append(text, _bstr_t(u"end"));
    EXPECT_EQ(Narrow(text), "n=-12;end");
    EXPECT_EQ(Narrow(CStringUtilities::Concat(_bstr_t(u"a"), _bstr_t())), "a");

    EXPECT_EQ(Narrow(CStringUtilities::Trim(_bstr_t(u" \tx y \r\n"))), "x y");
    EXPECT_EQ(Narrow(CStringUtilities::Trim(_bstr_t(u"   "))), "");
    EXPECT_EQ(Narrow(CStringUtilities::Trim(_bstr_t(u"\u00A0x"))), "\u00A0x"); // only the four characters
    EXPECT_TRUE(CStringUtilities::IsWhiteSpace(u'\n'));
    // Vertical tab doesn't count, unlike with the standard isspace.
    EXPECT_FALSE(CStringUtilities::IsWhiteSpace(u'\v'));
}

TEST(StringUtilities, SplitKeepsEmptyPiecesAndAppends)
{
    const auto split = [](const char16_t* text, const char16_t* separators) {
        // The entry placed here beforehand shows that Split adds to the list instead of clearing
        // it.
        std::list<_bstr_t> pieces{_bstr_t(u"kept")};
        CStringUtilities::Split(_bstr_t(text), pieces, _bstr_t(separators));
        std::vector<std::string> result;
        for (const _bstr_t& piece : pieces)
            result.push_back(Narrow(piece));
        return result;
    };
    // Three separators give four pieces, including the empty ones between neighbours and after the
    // last.
    EXPECT_EQ(split(u"a;;b;", u";"), (std::vector<std::string>{"kept", "a", "", "b", ""}));
    EXPECT_EQ(split(u"", u";"), (std::vector<std::string>{"kept", ""}));
    // Without separators the text stays one piece.
    EXPECT_EQ(split(u"a;b", u""), (std::vector<std::string>{"kept", "a;b"}));
    EXPECT_EQ(split(u";a,b", u",;"), (std::vector<std::string>{"kept", "", "a", "b"}));
}
} // namespace
