// String, character and UTF functions of the UTF-16 runtime.
#include "Platform/WideText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace
{
// Checks the UTF-16 string functions with literal inputs: searching, comparing, case mapping,
// bounded copying and conversion to and from UTF-8. Most tests are independent lists of calls, but
// the copy and case-mapping tests reuse one buffer, so there each expectation builds on the call
// before it. The edge results matter as much as the ordinary ones: null pointers, searches for the
// terminator, full buffers and malformed encodings each have a defined outcome that callers can
// build on.
TEST(WideText, LengthComparisonAndSearch)
{
    EXPECT_EQ(wcslen(u"abc"), 3u);
    // A null pointer counts as an empty text here, which the standard function does not promise.
    EXPECT_EQ(wcslen(static_cast<const WCHAR*>(nullptr)), 0u);
    EXPECT_LT(wcscmp(u"abc", u"abd"), 0);
    EXPECT_GT(wcscmp(u"abc", u"ab"), 0);
    EXPECT_GT(wcscmp(u"\uFFFF", u"a"), 0); // code units compare unsigned
    EXPECT_EQ(wcsncmp(u"abcX", u"abcY", 3), 0);

    const WCHAR* text = u"1.2.3";
    EXPECT_EQ(wcschr(text, u'.'), text + 1);
    EXPECT_EQ(wcsrchr(text, u'.'), text + 3);
    EXPECT_EQ(wcschr(text, u'x'), nullptr);
    // The terminator is part of the searched text, so looking for it yields the end pointer, five
    // units in.
    EXPECT_EQ(wcschr(text, u'\0'), text + 5);
    EXPECT_EQ(wcsstr(text, u"2.3"), text + 2);
    EXPECT_EQ(wcsstr(text, u""), text);
    EXPECT_EQ(wcsstr(text, u"3.4"), nullptr);
    EXPECT_EQ(wcscspn(text, u"."), 1u);
    // The earliest match in the text wins, not the first in the set: the 2 at index 2 comes before
    // the 3.
    EXPECT_EQ(wcspbrk(text, u"32"), text + 2);
}

TEST(WideText, CaseInsensitiveComparisonFoldsAsciiAndLatin1)
{
    EXPECT_EQ(_wcsicmp(u"Abc", u"aBC"), 0);
    EXPECT_EQ(_wcsicmp(u"\u00C4RGER", u"\u00e4rger"), 0);
    EXPECT_LT(_wcsicmp(u"abc", u"ABD"), 0);
    EXPECT_GT(_wcsicmp(u"abcd", u"ABC"), 0);
    // Only the first four units are compared, so the differing fifth does not matter.
    EXPECT_EQ(_wcsnicmp(u"HARTx", u"hartY", 4), 0);
    // Both sides fold to lower case, so '_' (0x5F) sorts before 'A' (as 'a', 0x61);
    // folding to upper case would put it after.
    EXPECT_LT(_wcsicmp(u"_", u"A"), 0);
}

TEST(WideText, CaseMappingInPlace)
{
    // Mixes Latin-1, Cyrillic and Latin Extended-A letters. Mapping replaces one unit with one
    // unit, so the length stays the same even where a letter leaves Latin-1, as U+00FF does when
    // it becomes U+0178.
    std::u16string s = u"Hello \u00c9t\u00e9 \u0416\u0436 \u0100\u017d \u00ff";
    CharUpperBuffW(s.data(), static_cast<DWORD>(s.size()));
    EXPECT_EQ(s, u"HELLO \u00c9T\u00c9 \u0416\u0416 \u0100\u017d \u0178");
    CharLowerBuffW(s.data(), static_cast<DWORD>(s.size()));
    EXPECT_EQ(s, u"hello \u00e9t\u00e9 \u0436\u0436 \u0101\u017e \u00ff");
    EXPECT_EQ(towupper(u'\u00df'), u'\u00df'); // no single upper-case form
    EXPECT_EQ(towlower(u'\u00d7'), u'\u00d7'); // the multiplication sign is not a letter
    EXPECT_EQ(CharLowerBuffW(nullptr, 5), 0u);
    std::u16string partial = u"ABCD";
    // The count bounds the change: two units are lowered and the rest of the buffer stays as it
    // was.
    EXPECT_EQ(CharLowerBuffW(partial.data(), 2), 2u);
    EXPECT_EQ(partial, u"abCD");
}

TEST(WideText, CharNextAndPrevStopAtTheEnds)
{
    const WCHAR* text = u"ab";
    EXPECT_EQ(CharNextW(text), text + 1);
    // Stepping forward from the terminator and back from the start both stay put, so a loop must
    // compare pointers to notice the end.
    EXPECT_EQ(CharNextW(text + 2), text + 2);
    EXPECT_EQ(CharPrevW(text, text + 2), text + 1);
    EXPECT_EQ(CharPrevW(text, text), text);
}

TEST(WideText, WhiteSpaceClassification)
{
    for (WCHAR c : {u' ', u'\t', u'\n', u'\r', u'\v', u'\f', u'\u00a0', u'\u3000'})
        EXPECT_TRUE(iswspace(c)) << static_cast<int>(c);
    // The terminator is not white space, so a loop that skips blanks stops at the end of the text.
    for (WCHAR c : {u'a', u'0', u'\0', u'_'})
        EXPECT_FALSE(iswspace(c)) << static_cast<int>(c);
}

TEST(WideText, SecureCopiesNeverOverrunAndReportErrors)
{
    // Room for three characters and the terminator, which makes abc the longest text that fits in
    // the calls below.
    WCHAR buffer[4];
    EXPECT_EQ(wcscpy_s(buffer, u"abc"), 0);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    EXPECT_EQ(wcscpy_s(buffer, u"abcd"), ERANGE);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(wcscpy_s(buffer, nullptr), EINVAL);
    EXPECT_EQ(wcscpy_s(nullptr, 4, u"a"), EINVAL);

    EXPECT_EQ(wcsncpy_s(buffer, u"abcdef", 2), 0);
    EXPECT_EQ(std::u16string(buffer), u"ab");
    // With _TRUNCATE the copy keeps what fits and reports STRUNCATE. The explicit count of 4 below
    // needs five units, so that call fails and empties the buffer.
    EXPECT_EQ(wcsncpy_s(buffer, u"abcdef", _TRUNCATE), STRUNCATE);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    EXPECT_EQ(wcsncpy_s(buffer, u"abcdef", 4), ERANGE);
    EXPECT_EQ(buffer[0], 0);

    EXPECT_EQ(wcscpy_s(buffer, u"a"), 0);
    EXPECT_EQ(wcscat_s(buffer, u"bc"), 0);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    // Appending to a full buffer discards the text already there too, so a caller can't go on
    // using abc after the error.
    EXPECT_EQ(wcscat_s(buffer, u"d"), ERANGE);
    EXPECT_EQ(buffer[0], 0);
}

TEST(WideText, Utf8ConversionsRoundTripAndReplaceMalformedInput)
{
    // The last character lies outside the 16-bit range: it is a surrogate pair in UTF-16 and four
    // bytes in UTF-8.
    const std::u16string wide = u"K\u00e4se \u20ac \U0001F600";
    const std::string utf8 = WideToUtf8(wide);
    EXPECT_EQ(utf8, "K\xc3\xa4se \xe2\x82\xac \xf0\x9f\x98\x80");
    EXPECT_EQ(Utf8ToWide(utf8), wide);
    EXPECT_EQ(WideToUtf8(static_cast<const WCHAR*>(nullptr)), "");
    EXPECT_EQ(Utf8ToWide(static_cast<const char*>(nullptr)), u"");
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    // The literal is split so that the letter b is not read as another hexadecimal digit of the
    // escape before it.
    EXPECT_EQ(WideToUtf8(lone), "a\xef\xbf\xbd" "b");
    EXPECT_EQ(Utf8ToWide("a\xff" "b"), u"a\uFFFDb");
    EXPECT_EQ(Utf8ToWide("\xe2\x82"), u"\uFFFD");         // truncated sequence
    // The number of replacement characters differs by case: the two overlong bytes yield two,
    // while the truncated sequence above and the three surrogate bytes below yield one each.
    EXPECT_EQ(Utf8ToWide("\xc0\xaf"), u"\uFFFD\uFFFD");   // overlong form
    EXPECT_EQ(Utf8ToWide("\xed\xa0\x80"), u"\uFFFD");     // encoded surrogate
}
} // namespace
