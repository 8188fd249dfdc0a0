// The DTM information a control's parts read from a DTMInfo text, parsed once
// per distinct text and shared by every control of the process: the values
// the queries "//@name" and "/DTMInfo/@name" select, for a table of texts, and
// the same answers while several controls' threads read texts at once (more
// distinct texts than the cache keeps, so that entries are made, moved and
// dropped meanwhile).
#include "UI/Shell/Core/DtmInfo.h"

#include "Platform/WideText.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
std::string Utf8(const _bstr_t& text)
{
    const char* chars = static_cast<const char*>(text);
    return chars != nullptr ? chars : "";
}

struct Case
{
    const char16_t* text;
    const char16_t* name;
    const char* any;  // "//@name", "-" when none
    const char* root; // "/DTMInfo/@name", "-" when none
};

const Case kCases[] = {
    {u"<DTMInfo isCommunicating='1' />", u"isCommunicating", "1", "1"},
    {u"<DTMInfo state='Online' userLevel='planningEngineer'/>", u"userLevel", "planningEngineer", "planningEngineer"},
    {u"<DTMInfo state='Online'/>", u"userLevel", "-", "-"},
    // The first in document order: the root's before its children's.
    {u"<DTMInfo state='Online'><Inner state='Offline' name='x'/></DTMInfo>", u"state", "Online", "Online"},
    {u"<DTMInfo><Inner state='Offline'/><Inner state='Aborted'/></DTMInfo>", u"state", "Offline", "-"},
    // Another root: "/DTMInfo/@name" selects nothing.
    {u"<Info languageChanged='1'/>", u"languageChanged", "1", "-"},
    // A prefixed attribute is no attribute of that name.
    {u"<DTMInfo xmlns:p='urn:p' p:state='Online'/>", u"state", "-", "-"},
    {u"<DTMInfo languageChanged='a &amp; b'/>", u"languageChanged", "a & b", "a & b"},
};

void Check(const Case& c)
{
    const std::shared_ptr<const CDtmInfo> info = CDtmInfo::Of(_bstr_t(c.text));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(Utf8(info->Any(c.name, _bstr_t(u"-"))), c.any);
    EXPECT_EQ(Utf8(info->OfRoot(c.name, _bstr_t(u"-"))), c.root);
}

TEST(DtmInfoTest, AnswersWhatTheQueriesSelect)
{
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(Utf8(_bstr_t(c.text)));
        Check(c);
        Check(c); // the second time from what was kept
    }
}

TEST(DtmInfoTest, ATextThatIsNoDocumentGivesNothing)
{
    for (const char16_t* text : {u"<DTMInfo state='Online'", u"", u"state='Online'"})
        EXPECT_EQ(CDtmInfo::Of(_bstr_t(text)), nullptr) << Utf8(_bstr_t(text));
}

TEST(DtmInfoTest, SeveralThreadsReadingAtOnceEachGetTheirTextsAnswer)
{
    // More distinct texts than are kept.
    std::vector<std::u16string> texts;
    for (int i = 0; i < 20; ++i)
        texts.push_back(u"<DTMInfo state='S" + Utf8ToWide(std::to_string(i)) + u"'/>");
    constexpr int kThreads = 4;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round)
            {
                const std::size_t i = static_cast<std::size_t>((round * 7 + t * 3) % 20);
                const std::shared_ptr<const CDtmInfo> info = CDtmInfo::Of(_bstr_t(texts[i].c_str()));
                const std::string expected = "S" + std::to_string(i);
                if (info == nullptr || Utf8(info->Any(u"state")) != expected)
                    ++wrong[static_cast<std::size_t>(t)];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrong[static_cast<std::size_t>(t)], 0) << "thread " << t;
}
} // namespace
