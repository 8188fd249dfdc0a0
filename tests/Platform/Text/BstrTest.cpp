// BSTR allocation: layout, lengths and the null cases.
#include "Platform/OleAuto.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
TEST(Bstr, LengthPrefixPrecedesTheCharactersAndAZeroFollows)
{
    BSTR b = SysAllocString(u"AB");
    ASSERT_NE(b, nullptr);
    std::uint32_t prefix = 0;
    std::memcpy(&prefix, reinterpret_cast<const char*>(b) - 4, 4);
    // The prefix counts bytes without the terminator: two characters of two bytes each give 4.
    EXPECT_EQ(prefix, 4u);
    EXPECT_EQ(SysStringLen(b), 2u);
    EXPECT_EQ(SysStringByteLen(b), 4u);
    EXPECT_EQ(b[2], 0);
    SysFreeString(b);
}

TEST(Bstr, AllocationsWithLengthsKeepEmbeddedZerosAndZeroFillWithoutSource)
{
    const OLECHAR withZero[] = {u'a', 0, u'b'};
    // The length is passed explicitly because a search for the terminator would stop after the
    // first character.
    BSTR b = SysAllocStringLen(withZero, 3);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(b[2], u'b');
    SysFreeString(b);

    BSTR zeros = SysAllocStringLen(nullptr, 4);
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(SysStringLen(zeros), 4u);
    // Runs up to and including index 4, which is the terminator after the four requested
    // characters.
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ(zeros[i], 0);
    SysFreeString(zeros);

    BSTR bytes = SysAllocStringByteLen(nullptr, 5); // odd byte count
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(SysStringByteLen(bytes), 5u);
    // Five bytes hold two whole characters, so the character count rounds down.
    EXPECT_EQ(SysStringLen(bytes), 2u);
    EXPECT_EQ(bytes[3], 0); // terminated after the odd byte as well
    SysFreeString(bytes);

    BSTR copy = SysAllocStringByteLen("hello", 4);
    // The bytes are taken over as they are, not widened to UTF-16.
    EXPECT_EQ(std::memcmp(copy, "hell", 4), 0);
    SysFreeString(copy);
}

TEST(Bstr, NullTextsAreToleratedWhereWindowsToleratesThem)
{
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
    BSTR empty = SysAllocString(u"");
    // An empty text is a real allocation, distinct from null, and has to be freed.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x7FFFFFFFu), nullptr); // beyond the 32-bit byte count
}

TEST(Bstr, ReallocationMayUseTheOldTextAsSource)
{
    BSTR b = SysAllocString(u"abcdef");
    // The source points into the text being replaced, so the new text must be built before the old
    // one is freed.
    ASSERT_TRUE(SysReAllocString(&b, b + 3));
    EXPECT_EQ(std::u16string(b), u"def");
    // Here the source is the whole old text, cut to two characters.
    ASSERT_TRUE(SysReAllocStringLen(&b, b, 2));
    EXPECT_EQ(std::u16string(b), u"de");
    EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
    SysFreeString(b);
}
} // namespace
