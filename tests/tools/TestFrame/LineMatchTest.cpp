// The test frame's hand-written line matchers against the patterns they
// stand for: for every line of a table (real lines of the DTM's log and of
// the channel, and near misses: a digit too few or too many, a wrong
// separator, CR or LF inside, empty and long lines, bytes above 0x7F), the
// matcher and std::regex agree on whether the line matches and on every
// sub-match.
#include "LineMatch.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace
{
using testframe::FailureLine;
using testframe::ReplyLine;

// Runs tables of text through the hand-written matchers and through std::regex, which serves as
// the reference. For each text the two verdicts are compared first, and the sub-matches only when
// both say it matches. Headers and channel lines must match as a whole, while the number after a
// prefix is searched for anywhere in the text. The exact match counts at the end of each test show
// that its table really exercised the matching side, so they have to change with the tables.
const std::string kLong(5000, 'x');

std::vector<std::string> HeaderLines()
{
    // Ends with the blank the pattern asks for after the bracket, so ok alone is a match with an
    // empty rest.
    const std::string ok = "[2026-12-15 20:21:13.042] [TID=4711] ";
    // The hour may start with a blank or a digit: two blanks before 9 match, a single blank or a
    // third digit does not. The line with the NUL is given an explicit length, since a plain
    // literal would end there: 43 characters, the NUL, the x and the closing NUL make 46.
    return {"",
            ok + "Level: 1, CDTMCoreImpl",
            ok + "Level: 1",
            ok,
            ok + kLong,
            ok + "Level: 3, Ger\xc3\xa4t \xe2\x82\xac \xff\x80",
            "[2026-12-15  9:01:02.003] [TID=1] Level: 2",
            "[2026-12-15 09:01:02.003] [TID=1] Level: 2",
            "[2026-12-15 x9:01:02.003] [TID=1] Level: 2",
            "[2026-12-15 9:01:02.003] [TID=1] Level: 2",
            "[2026-12-15 009:01:02.003] [TID=1] Level: 2",
            "[226-12-15 09:01:02.003] [TID=1] Level: 2",
            "[20226-12-15 09:01:02.003] [TID=1] Level: 2",
            "[2026/12/15 09:01:02.003] [TID=1] Level: 2",
            "[2026-12-15 09:01:02,003] [TID=1] Level: 2",
            "[2026-12-15 09:01:02.03] [TID=1] Level: 2",
            "[2026-12-15 09:01:02.0033] [TID=1] Level: 2",
            "[2026-12-15 09:01:02.003] [TID=] Level: 2",
            "[2026-12-15 09:01:02.003] [TID=12a] Level: 2",
            "[2026-12-15 09:01:02.003] [TID=12]Level: 2",
            "[2026-12-15 09:01:02.003] [TID=12] ",
            "[2026-12-15 09:01:02.003] [TID=12]",
            "[2026-12-15 09:01:02.003]  [TID=12] Level: 1",
            " [2026-12-15 09:01:02.003] [TID=12] Level: 1",
            "[2026-12-15 09:01:02.003] [TID=12] Level: 1\r",
            "[2026-12-15 09:01:02.003] [TID=12] Level: 1\rmore",
            "[2026-12-15 09:01:02.003] [TID=12] Level: 1\nmore",
            std::string("[2026-12-15 09:01:02.003] [TID=12] Level: 1\0x", 46),
            "[\xd9\xa0\xd9\xa0\xd9\xa0\xd9\xa0-12-15 09:01:02.003] [TID=12] Level: 1",
            "\xef\xbb\xbf[2026-12-15 09:01:02.003] [TID=12] Level: 1",
            "[2026-12-15 09:01:02.003] [TID=12",
            "[2026-12-15 09:01",
            "[",
            " | No commands to write parameter with ID 15",
            kLong};
}

TEST(TestFrameLineMatch, LogEntryHeaderAgreesWithItsPattern)
{
    // The dot takes neither CR nor LF, and regex_match wants the whole line, so either of them in
    // the rest turns the line down. Bytes above 0x7F and NUL pass.
    const std::regex header(R"(^\[\d{4}-\d{2}-\d{2} [ \d]\d:\d{2}:\d{2}\.\d{3}\] \[TID=\d+\] (.*)$)");
    int matched = 0;
    for (const std::string& line : HeaderLines())
    {
        std::smatch match;
        const bool expected = std::regex_match(line, match, header);
        std::string_view rest;
        // Ends the test when the verdicts differ, so rest is compared only where both sides found
        // a match.
        ASSERT_EQ(expected, testframe::MatchLogEntryHeader(line, rest)) << line;
        if (expected)
        {
            ++matched;
            EXPECT_EQ(match[1].str(), std::string(rest)) << line;
        }
    }
    // Five lines built from ok, the hours " 9" and "09", the empty rest after TID=12 and the line
    // with the NUL make nine.
    EXPECT_EQ(matched, 9); // the table holds matches as well as near misses
}

TEST(TestFrameLineMatch, NumberAfterAgreesWithItsPattern)
{
    const std::string prefix = "No commands to write parameter with ID ";
    // The prefix holds no character special to a regex, so the same text serves as pattern here
    // and as plain text for the matcher.
    const std::regex pattern(prefix + R"((\d+))");
    // The search goes on past an occurrence without digits and stops at the first with them: x and
    // then 23 gives 23, 007 and then 8 gives 007. The digits stay text, so thirty of them cannot
    // overflow and leading zeros are kept.
    const std::vector<std::string> texts = {
        "",
        prefix,
        prefix + "15",
        "CHARTCommandSelector\n | " + prefix + "15\n | more",
        prefix + "x" + "\n" + prefix + "23",
        prefix + prefix + "7",
        prefix + " 7",
        prefix + "-7",
        prefix + "\xd9\xa1\xd9\xa2",
        prefix + "007" + prefix + "8",
        prefix + "123456789012345678901234567890",
        "No commands to read parameter with ID 100",
        "no commands to write parameter with ID 15",
        "No commands to write parameter with ID15",
        kLong + prefix + "42" + kLong,
        "\xe2\x82\xac" + prefix + "9\r\n",
    };
    int matched = 0;
    for (const std::string& text : texts)
    {
        std::smatch match;
        const bool expected = std::regex_search(text, match, pattern);
        std::string_view digits;
        ASSERT_EQ(expected, testframe::SearchNumberAfter(text, prefix, digits)) << text;
        if (expected)
        {
            ++matched;
            EXPECT_EQ(match[1].str(), std::string(digits)) << text;
        }
    }
    EXPECT_EQ(matched, 8);
}

TEST(TestFrameLineMatch, ChannelLinesAgreeWithTheirPatterns)
{
    // The status takes exactly two hex digits and the tail whatever follows: 0xAbc gives status Ab
    // and tail c, while 0xA is no match.
    const std::regex reply(R"(^command (\d+): response code (\d+), device status 0x([0-9A-Fa-f]{2})(.*)$)");
    const std::regex failure(
        R"(^command (\d+): the device reports a communication error 0x([0-9A-Fa-f]{2}), device status 0x([0-9A-Fa-f]{2})(.*)$)");
    const std::vector<std::string> lines = {
        "",
        "command 0: response code 0, device status 0x00",
        "command 48: response code 8, device status 0x4f, 26 data bytes",
        "command 3: response code 0, device status 0xAb; retried",
        "command 3: response code 0, device status 0xA",
        "command 3: response code 0, device status 0xAbc",
        "command 3: response code 0, device status 0xg0",
        "command 3: response code , device status 0x00",
        "command : response code 0, device status 0x00",
        "command 3: response code 0, device status 0x00\r",
        "command 3: response code 0, device status 0x00 \xc3\xa4" + kLong,
        "command 3: response code 0, device status 0x00\nnext",
        "command 3: response code 0,device status 0x00",
        " command 3: response code 0, device status 0x00",
        "Command 3: response code 0, device status 0x00",
        "command 1: the device reports a communication error 0x88, device status 0x00",
        "command 1: the device reports a communication error 0xC0, device status 0x4F (retry)",
        "command 1: the device reports a communication error 0x8, device status 0x00",
        "command 1: the device reports a communication error 0x88, device status 0x0",
        "command 1: the device reports a communication error 0x88 device status 0x00",
        "command 1: no reply",
        kLong,
    };
    int replies = 0;
    int failures = 0;
    for (const std::string& line : lines)
    {
        std::smatch match;
        const bool isReply = std::regex_match(line, match, reply);
        ReplyLine got;
        ASSERT_EQ(isReply, testframe::MatchReplyLine(line, got)) << line;
        if (isReply)
        {
            ++replies;
            EXPECT_EQ(match[1].str(), got.command) << line;
            EXPECT_EQ(match[2].str(), got.code) << line;
            EXPECT_EQ(match[3].str(), got.status) << line;
            EXPECT_EQ(match[4].str(), got.tail) << line;
        }
        // Overwrites match, so the sub-matches of the reply have to be compared before this call.
        const bool isFailure = std::regex_match(line, match, failure);
        FailureLine gotFailure;
        ASSERT_EQ(isFailure, testframe::MatchFailureLine(line, gotFailure)) << line;
        if (isFailure)
        {
            ++failures;
            EXPECT_EQ(match[1].str(), gotFailure.command) << line;
            EXPECT_EQ(match[2].str(), gotFailure.error) << line;
            EXPECT_EQ(match[3].str(), gotFailure.status) << line;
            EXPECT_EQ(match[4].str(), gotFailure.tail) << line;
        }
    }
    EXPECT_EQ(replies, 5);
    EXPECT_EQ(failures, 2);
}

} // namespace
