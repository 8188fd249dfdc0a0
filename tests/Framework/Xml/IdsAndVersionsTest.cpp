/*
 * Checks ids, GUID texts and schema versions at their edges. The id tests draw from several
 * CIdGenerator objects, first in turn and then from four threads at once, because one counter
 * serves them all. The version tests compare one fixed four-part version with close neighbours,
 * then run a table of texts through Parse and look both at the parts left in the object and at
 * what reached the log.
 */
#include "Framework/IdGenerator.h"
#include "Framework/SchemaVersion.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <thread>

using namespace xmltest;

TEST(IdGenerator, IdsFollowEachOtherAndAreUniqueAcrossThreads)
{
    CIdGenerator generator;
    const ULONG first = generator.GetId();
    EXPECT_GE(first, 2u);
    EXPECT_EQ(CIdGenerator().GetId(), first + 1); // one counter for every generator

    std::vector<std::vector<ULONG>> perThread(4);
    std::vector<std::thread> threads;
    // Each thread writes only to its own inner vector, and the outer one is sized before the loop,
    // so the captured references stay valid without a lock.
    for (auto& ids : perThread)
        threads.emplace_back([&ids] {
            CIdGenerator own;
            for (int i = 0; i < 2000; ++i)
                ids.push_back(own.GetId());
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<ULONG> all;
    for (const auto& ids : perThread)
        all.insert(ids.begin(), ids.end());
    // The set drops duplicates, so 4 threads with 2000 ids each reach 8000 only if no id was given
    // out twice.
    EXPECT_EQ(all.size(), 8000u);
}

TEST(IdGenerator, GuidTextsAreLowerCaseWithoutBraces)
{
    CIdGenerator generator;
    const std::string a = Utf8(generator.CreateGuidString());
    const std::string b = Utf8(generator.CreateGuidString());
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    EXPECT_TRUE(std::regex_match(b, form)) << b;
    EXPECT_NE(a, b);
}

TEST(SchemaVersion, ComparesPartByPart)
{
    const SchemaVersion version(1, 2, 1, 0);
    EXPECT_EQ(version.Compare(1, 3, 0, 0), -1);
    EXPECT_EQ(version.Compare(1, 2, 1, 0), 0);
    EXPECT_EQ(version.Compare(1, 2, 0, 9), 1);
    EXPECT_EQ(version.Compare(SchemaVersion(0, 9, 9, 9)), 1);
    // Only the build differs, 0 against 3, and the result is -3 rather than -1: callers should
    // test the sign, not the value.
    EXPECT_EQ(version.Compare(1, 2, 1, 3), -3);
}

TEST(SchemaVersion, ParsesCompactAndDottedTextsAndLogsWhatItCannotRead)
{
    struct Case
    {
        const char16_t* text;
        LONG major, minor, release, build;
        const char* logged; // text of the level-1 entry, or null when nothing is logged
    };
    // Every parse starts from 9.9.9.9, so parts a text does not give stay 9.
    const Case cases[] = {
        {u"1.21", 1, 2, 1, 9, nullptr},
        {u"1.2", 1, 2, 9, 9, nullptr},
        {u"1.2a", 1, 2, 0, 9, nullptr},
        {u"2.1034", 2, 1, 0, 3, nullptr},
        {u"1.2.1", 1, 2, 1, 9, nullptr},
        {u"2.10.3.4", 2, 10, 3, 4, nullptr},
        {u"121", 9, 9, 9, 9, "Schema version error"},
        {u"x.21", 9, 9, 9, 9, "C++ Exception\nInput format is not valid"},
        {u"1.2.x", 1, 2, 9, 9, "C++ Exception\nInput format is not valid"},
    };
    // A text with a single dot gives one character to each part after it: "2.1034" sets minor 1,
    // release 0 and build 3, and the 4 is dropped. "1.2.x" keeps the 1 and 2 read before the
    // failure, so a failed parse can leave a partly changed version.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Utf8(c.text));
        LogTail tail;
        SchemaVersion version(9, 9, 9, 9);
        version.Parse(c.text);
        EXPECT_EQ(version.major, c.major);
        EXPECT_EQ(version.minor, c.minor);
        EXPECT_EQ(version.release, c.release);
        EXPECT_EQ(version.build, c.build);
        const std::string log = tail.Text();
        if (c.logged)
        {
            EXPECT_NE(log.find("Level: 1\n"), std::string::npos) << log;
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        }
        else
        {
            EXPECT_EQ(log, "");
        }
    }
}
