/*
 * Exercises the logger end to end: configuration from an XML element, the layout of entries, level
 * filtering, encoding, buffering, concurrent use and replacement by another logger. A
 * CDefaultLogger refuses entries until Configure succeeds, and the first success fixes its file
 * and level. Tests with a local logger look at its debugger callback or at a file in a temporary
 * folder. The device model logger, the catch macro and GetLogger work on the process's logger,
 * which outlives a test. A changed clock, environment or installed logger is process-wide too, so
 * the tests that change one put it back.
 */
#include "Framework/CatchChain.h"
#include "Framework/DeviceModelLogger.h"
#include "Framework/Logger.h"
#include "Framework/Paths.h"
#include "Platform/Clock.h"
#include "Platform/OleAuto.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace xmltest;

namespace
{
// A logger whose debugger output is collected.
struct CapturedLogger
{
    // The callback writes to lines through this, so lines must be declared before logger, which
    // makes it the member destroyed last, and the struct must not be copied or moved.
    std::vector<std::string> lines;
    CDefaultLogger logger{[this](const _bstr_t& line) { lines.push_back(Utf8(line)); }};
};

// Matches the start of an entry, up to the blank after the thread number. The hour may be padded
// with a blank instead of a zero, so both 09 and a blank followed by 9 are accepted.
const std::string kPrefix = R"(\[\d{4}-\d{2}-\d{2} [ \d]\d:\d{2}:\d{2}\.\d{3}\] \[TID=\d+\] )";

// The attributes are pasted in as they are: the caller chooses the quotes, and a value containing
// its own quote character breaks the element.
std::string Config(const std::string& attributes)
{
    return "<Configuration " + attributes + "/>";
}

// Changes one environment variable for as long as the object lives; a null value removes it. The
// environment belongs to the whole process, so no other thread should use it meanwhile. Objects
// for the same name must end in reverse order, or the wrong old value comes back.
class EnvironmentVariable
{
public:
    EnvironmentVariable(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied before setenv or unsetenv runs, because the pointer from getenv
        // may be invalid afterwards.
        if (const char* old = std::getenv(name))
            m_old = old, m_had = true;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvironmentVariable()
    {
        if (m_had)
            ::setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_old;
    // Tells a variable that was unset from one that was empty, so that the destructor removes the
    // first and restores the second.
    bool m_had = false;
};
} // namespace

TEST(Logger, WritesNothingBeforeItIsConfigured)
{
    CapturedLogger captured;
    EXPECT_FALSE(captured.logger.Log(1, u"src", u"pos", u"msg", u"details"));
    EXPECT_FALSE(captured.logger.Log(u"plain line"));
    EXPECT_TRUE(captured.lines.empty());
}

TEST(Logger, EntryLayoutOnTheDebuggerOutput)
{
    CapturedLogger captured;
    ASSERT_TRUE(captured.logger.Configure(Config("logLevel='5'").c_str()));
    EXPECT_TRUE(captured.logger.Log(1, u"", u"P2 (.\\a.cpp:2)\nP1 (.\\a.cpp:1)", u"Message", u"Details"));
    EXPECT_TRUE(captured.logger.Log(3, u"PT-101", u"Pos", u"M", u""));
    EXPECT_TRUE(captured.logger.Log(u"just text"));
    ASSERT_EQ(captured.lines.size(), 3u);
    EXPECT_TRUE(std::regex_match(captured.lines[0],
                                 std::regex(kPrefix + "Level: 1\nP2 \\(.\\\\a.cpp:2\\)\nP1 \\(.\\\\a.cpp:1\\)\nMessage\nDetails\n")))
        << captured.lines[0];
    EXPECT_TRUE(std::regex_match(captured.lines[1], std::regex(kPrefix + "Level: 3, PT-101\nPos\nM\n\n")))
        << captured.lines[1];
    EXPECT_TRUE(std::regex_match(captured.lines[2], std::regex(kPrefix + "just text\n"))) << captured.lines[2];
}

TEST(Logger, LevelComesFromNameOrNumber)
{
    struct Case
    {
        const char* attributes;
        LONG level;
    };
    // Without logLevel the level is 2. A name must match exactly, including case, and a number
    // must lie from 1 to 5; the other values, such as 0, 9 and verbose, fall back to 1, the least
    // detailed level.
    const Case cases[] = {
        {"", 2},
        {"logLevel='LOG_LEVEL_ERROR'", 1},
        {"logLevel='LOG_LEVEL_WARNING'", 2},
        {"logLevel='LOG_LEVEL_INFO'", 3},
        {"logLevel='LOG_LEVEL_TRACE'", 4},
        {"logLevel='LOG_LEVEL_LIBRARY_TRACE'", 5},
        {"logLevel='3'", 3},
        {"logLevel='5'", 5},
        {"logLevel='0'", 1},
        {"logLevel='9'", 1},
        {"logLevel='verbose'", 1},
        {"logLevel='log_level_trace'", 1},
        {"truncate='1' logLevel='5'", 5},
    };
    for (const Case& c : cases)
    {
        CapturedLogger captured;
        ASSERT_TRUE(captured.logger.Configure(Config(c.attributes).c_str())) << c.attributes;
        EXPECT_EQ(captured.logger.GetLevel(), c.level) << c.attributes;
        for (LONG level = 1; level <= 5; ++level)
            EXPECT_EQ(captured.logger.Log(level, u"", u"", u"", u""), level <= c.level) << c.attributes << " " << level;
    }
}

TEST(Logger, BadConfigurationLeavesItUnconfigured)
{
    TempFolder folder;
    CapturedLogger captured;
    EXPECT_FALSE(captured.logger.Configure(u"<Configuration outFile='x'"));
    const std::string missingFolder = folder.File("missing/sub/log.txt");
    EXPECT_FALSE(captured.logger.Configure(Config("outFile='" + missingFolder + "' logLevel='5'").c_str()));
    EXPECT_FALSE(captured.logger.Log(1, u"", u"", u"", u""));
    EXPECT_TRUE(captured.lines.empty());
    // A later configuration may still succeed.
    const std::string file = folder.File("log.txt");
    EXPECT_TRUE(captured.logger.Configure(Config("outFile='" + file + "'").c_str()));
    EXPECT_TRUE(captured.logger.Log(2, u"", u"", u"later", u""));
    EXPECT_NE(ReadFile(file).find("later"), std::string::npos);
}

TEST(Logger, FileAppendsOrTruncatesAndOnlyTheFirstConfigurationCounts)
{
    TempFolder folder;
    const std::string file = folder.File("log.txt");
    WriteFile(file, "old line\n");
    {
        CDefaultLogger logger;
        ASSERT_TRUE(logger.Configure(Config("outFile='" + file + "' truncate='0'").c_str()));
        EXPECT_TRUE(logger.Log(2, u"", u"pos", u"appended", u""));
        // A second configuration changes neither file nor level.
        EXPECT_TRUE(logger.Configure(Config("outFile='" + folder.File("other.txt") + "' logLevel='5'").c_str()));
        EXPECT_FALSE(logger.Log(5, u"", u"", u"too detailed", u""));
    }
    std::string text = ReadFile(file);
    EXPECT_EQ(text.rfind("old line\n", 0), 0u);
    EXPECT_NE(text.find("appended"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder.File("other.txt")));
    {
        CDefaultLogger logger;
        ASSERT_TRUE(logger.Configure(Config("outFile='" + file + "' truncate='1'").c_str()));
        EXPECT_TRUE(logger.Log(1, u"", u"pos", u"fresh", u""));
    }
    text = ReadFile(file);
    EXPECT_EQ(text.find("old line"), std::string::npos);
    EXPECT_TRUE(std::regex_match(text, std::regex(kPrefix + "Level: 1\npos\nfresh\n\n"))) << text;
}

TEST(Logger, FileLinesAreUtf8OfEveryPartAndEndAtANullCharacter)
{
    // Each case: message characters -> the bytes the file holds for them.
    const struct
    {
        // Some literals in the table are split in two because a hex escape takes in all hex digits
        // that follow: unsplit, the b would become part of the character before it.
        std::u16string message;
        std::string bytes;
    } cases[] = {
        {u"plain", "plain\n\n"},
        {u"\u00E4\u00DF", "\xC3\xA4\xC3\x9F\n\n"},                 // two bytes each
        {u"\u20AC\uFFFF", "\xE2\x82\xAC\xEF\xBF\xBF\n\n"},         // three bytes each
        {u"\U0001D11E", "\xF0\x9D\x84\x9E\n\n"},                     // a pair of surrogates: four bytes
        {u"a\xD800" u"b\xDC00", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\n\n"}, // lone surrogates: U+FFFD
        {std::u16string(u"cut\0off", 7), "cut\n"},                      // the rest goes, the line still ends
    };
    for (const auto& c : cases)
    {
        TempFolder folder;
        const std::string file = folder.File("log.txt");
        {
            CDefaultLogger logger;
            ASSERT_TRUE(logger.Configure(Config("outFile='" + file + "' truncate='1'").c_str()));
            BSTR message = SysAllocStringLen(c.message.data(), static_cast<UINT>(c.message.size()));
            // With false the _bstr_t takes over the BSTR instead of copying it, and frees it after
            // the call. The empty details normally add a second line break; after a null character
            // in the message the entry ends with one.
            EXPECT_TRUE(logger.Log(2, u"S\u00F6", u"p", _bstr_t(message, false), u""));
        }
        const std::string text = ReadFile(file);
        const std::string head = "Level: 2, S\xC3\xB6\np\n";
        const std::size_t at = text.find(head);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_TRUE(std::regex_match(text.substr(0, at), std::regex(kPrefix))) << text;
        EXPECT_EQ(text.substr(at + head.size()), c.bytes);
    }
}

TEST(Logger, EachLineOfOneLoggerHoldsItsOwnTextWhateverCameBefore)
{
    // One logger writes lines of every length and kind one after the other:
    // each holds its own text, none a rest of the line before it.
    const std::u16string longAscii(9000, u'x');
    // This message has 5000 letters, one two-byte character and one surrogate pair: 5003 UTF-16
    // units that become 5006 bytes. It is logged first, so a rest of it would show in the two-byte
    // line that follows.
    const std::u16string longMixed = std::u16string(5000, u'y') + u"\u00E4\U0001D11E";
    const struct
    {
        std::u16string message;
        std::string bytes;
    } lines[] = {
        {longMixed, std::string(5000, 'y') + "\xC3\xA4\xF0\x9D\x84\x9E"},
        {u"\u00E4", "\xC3\xA4"},
        {longAscii, std::string(9000, 'x')},
        {u"ab", "ab"},
        {u"", ""},
        {u"\u20AC" + std::u16string(100, u'z'), "\xE2\x82\xAC" + std::string(100, 'z')},
        {u"c", "c"},
    };
    TempFolder folder;
    const std::string file = folder.File("log.txt");
    {
        CDefaultLogger logger;
        ASSERT_TRUE(logger.Configure(Config("outFile='" + file + "' truncate='1'").c_str()));
        for (const auto& line : lines)
        {
            BSTR message = SysAllocStringLen(line.message.data(), static_cast<UINT>(line.message.size()));
            EXPECT_TRUE(logger.Log(2, u"", u"p", _bstr_t(message, false), u"d"));
        }
    }
    const std::string text = ReadFile(file);
    std::size_t at = 0;
    for (const auto& line : lines)
    {
        const std::string entry = "Level: 2\np\n" + line.bytes + "\nd\n";
        // The search starts where the last entry ended. What lies between must be exactly one
        // prefix, and at the end the position must equal the file size, so no byte goes unchecked.
        const std::size_t found = text.find(entry, at);
        ASSERT_NE(found, std::string::npos) << line.bytes.substr(0, 20);
        EXPECT_TRUE(std::regex_match(text.substr(at, found - at), std::regex(kPrefix))) << text.substr(at, found - at);
        at = found + entry.size();
    }
    EXPECT_EQ(at, text.size());
}

TEST(Logger, ErrorEntriesReachTheFileAtOnceAndTraceLinesOnFlushOrAfterTheInterval)
{
    // Trace lines may wait in the buffer, but not beyond an error entry, a
    // Flush or the interval; what reaches the file keeps its order.
    Kr70ManualClock clock(5000);
    Kr70SetClock(&clock);
    // The unique_ptr owns nothing: its deleter unsets the manual clock when the test ends, also
    // after a failed ASSERT, so no later test runs on a clock that is gone.
    const std::unique_ptr<Kr70ManualClock, void (*)(Kr70ManualClock*)> restore(&clock,
                                                                           [](Kr70ManualClock*) { Kr70SetClock(nullptr); });
    TempFolder folder;
    const std::string file = folder.File("log.txt");
    // Reads the file afresh on each call. A missing text gives npos, the largest value, so a
    // less-than check on two positions proves that the first text is there but not the second;
    // that takes a check of its own.
    const auto position = [&](const std::string& text) { return ReadFile(file).find(text); };
    {
        CDefaultLogger logger;
        ASSERT_TRUE(logger.Configure(Config("outFile='" + file + "' truncate='1' logLevel='3'").c_str()));
        EXPECT_TRUE(logger.Log(3, u"", u"", u"first trace", u""));
        EXPECT_TRUE(logger.Log(3, u"", u"", u"trace before the error", u""));
        EXPECT_TRUE(logger.Log(1, u"", u"", u"the error", u""));
        EXPECT_NE(position("the error"), std::string::npos);
        EXPECT_LT(position("first trace"), position("trace before the error"));
        EXPECT_LT(position("trace before the error"), position("the error"));

        EXPECT_TRUE(logger.Log(2, u"", u"", u"flushed trace", u""));
        EXPECT_TRUE(logger.Flush());
        EXPECT_NE(position("flushed trace"), std::string::npos);

        EXPECT_TRUE(logger.Log(2, u"", u"", u"waiting trace", u""));
        // The manual clock moves exactly one interval, which is enough: the next Log call writes
        // out both its own entry and the one before.
        clock.Advance(CDefaultLogger::kFlushMilliseconds);
        EXPECT_TRUE(logger.Log(2, u"", u"", u"trace after the interval", u""));
        EXPECT_LT(position("waiting trace"), position("trace after the interval"));
        EXPECT_NE(position("trace after the interval"), std::string::npos);
        EXPECT_TRUE(logger.Log(2, u"", u"", u"last trace", u""));
    }
    // The logger's end writes the rest.
    EXPECT_NE(position("last trace"), std::string::npos);
}

TEST(Logger, ObjectsOfTwoThreadsConfiguringAtOnceGiveOneFileEveryLine)
{
    // Two objects set up at once on two threads: each asks whether the
    // process's logger is configured and, if not, configures it with its own
    // file; one configuration takes, and every line of both reaches its file.
    TempFolder folder;
    const std::string files[] = {folder.File("first.txt"), folder.File("second.txt")};
    CDefaultLogger logger;
    std::vector<std::thread> objects;
    for (int i = 0; i < 2; ++i)
        objects.emplace_back([&, i] {
            // Both threads may find the logger unconfigured and call Configure; the later call
            // changes nothing. Either way the logger is configured when a thread goes on to log,
            // so no entry is refused.
            if (!logger.IsConfigured())
                logger.Configure(Config("outFile='" + files[i] + "' truncate='1'").c_str());
            for (int line = 0; line < 20; ++line)
                EXPECT_TRUE(logger.Log(2, u"", u"", i == 0 ? u"from the first" : u"from the second", u""));
        });
    for (std::thread& object : objects)
        object.join();
    ASSERT_TRUE(logger.IsConfigured());
    ASSERT_TRUE(logger.Flush());
    const std::string first = ReadFile(files[0]);
    const std::string second = ReadFile(files[1]);
    const std::string& written = first.empty() ? second : first;
    EXPECT_TRUE(first.empty() != second.empty()) << first.size() << " " << second.size();
    const auto count = [&](const std::string& text) {
        std::size_t found = 0;
        for (std::size_t at = written.find(text); at != std::string::npos; at = written.find(text, at + 1))
            ++found;
        return found;
    };
    EXPECT_EQ(count("from the first"), 20u);
    EXPECT_EQ(count("from the second"), 20u);
}

TEST(Logger, PathsWithApostrophesWorkWhenTheElementIsWellFormed)
{
    // A user folder such as "O'Brien": written with the other quote or as
    // &apos;, the configuration reads the path unchanged.
    TempFolder folder;
    std::filesystem::create_directories(folder.Path() / "O'Brien");
    const std::string file = (folder.Path() / "O'Brien" / "log.txt").string();
    for (const std::string& configuration :
         {"<Configuration outFile=\"" + file + "\" truncate='1'/>",
          "<Configuration outFile='" + std::regex_replace(file, std::regex("'"), "&apos;") + "' truncate='1'/>"})
    {
        // truncate='1' empties the file in each round, so the text found comes from this spelling
        // and not from the one before.
        CDefaultLogger logger;
        ASSERT_TRUE(logger.Configure(configuration.c_str())) << configuration;
        EXPECT_TRUE(logger.Log(1, u"", u"", u"quoted folder", u""));
        EXPECT_NE(ReadFile(file).find("quoted folder"), std::string::npos);
    }
    // Spliced in unescaped, the element is not well-formed and the logger stays silent.
    CDefaultLogger logger;
    // The apostrophe in the folder name ends the attribute value after the O, and the rest of the
    // path is no valid markup.
    EXPECT_FALSE(logger.Configure(("<Configuration outFile='" + file + "'/>").c_str()));
}

TEST(Logger, LinesOfConcurrentThreadsNeverInterleave)
{
    TempFolder folder;
    const std::string file = folder.File("log.txt");
    CDefaultLogger logger;
    ASSERT_TRUE(logger.Configure(Config("outFile='" + file + "'").c_str()));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&logger, t] {
            const _bstr_t message(("message of thread " + std::to_string(t)).c_str());
            for (int i = 0; i < 200; ++i)
                logger.Log(1, u"source", u"position", message, u"details");
        });
    for (std::thread& thread : threads)
        thread.join();
    // No Flush is needed although the logger still lives: these are level 1 entries, which reach
    // the file at once.
    const std::string text = ReadFile(file);
    const std::regex entry(kPrefix + "Level: 1, source\nposition\nmessage of thread \\d\ndetails\n");
    std::size_t count = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it)
        ++count;
    EXPECT_EQ(count, 800u);
    // The count of 4 times 200 entries would not notice stray fragments; removing the entries and
    // finding nothing left does.
    EXPECT_EQ(std::regex_replace(text, entry, ""), "");
}

TEST(Logger, FileLivesInThePerUserDataFolder)
{
    TempFolder appData;
    EnvironmentVariable override("KR70_APPDATA", appData.Path().c_str());
    EXPECT_EQ(Utf8(GetAppDataFolder()), appData.Path().string());

    const _bstr_t logFolder = GetAppDataFolder() + _bstr_t(u"\\Zenvard\\DTMlogging");
    // One call creates both folder levels. It returns true when it created something, so false for
    // an existing folder is not a failure.
    EXPECT_TRUE(CreateDirectoryPath(logFolder));
    EXPECT_FALSE(CreateDirectoryPath(logFolder)); // already there
    const _bstr_t logFile = CombinePath(logFolder, u"TarvonixKR70.log");
    EXPECT_TRUE(FileExists(logFolder));
    EXPECT_FALSE(FileExists(logFile));

    CDefaultLogger logger;
    ASSERT_TRUE(logger.Configure(_bstr_t(u"<Configuration outFile='") + logFile + _bstr_t(u"' truncate='1'/>")));
    EXPECT_TRUE(logger.Log(1, u"", u"", u"in the user's folder", u""));
    const auto expected = appData.Path() / "Zenvard" / "DTMlogging" / "TarvonixKR70.log";
    EXPECT_NE(ReadFile(expected.string()).find("in the user's folder"), std::string::npos);
}

TEST(Logger, AppDataFolderFallsBackToTheXdgDataFolder)
{
    EnvironmentVariable noOverride("KR70_APPDATA", nullptr);
    {
        EnvironmentVariable xdg("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(Utf8(GetAppDataFolder()), "/srv/data");
    }
    EnvironmentVariable relative("XDG_DATA_HOME", "relative/data");
    EnvironmentVariable home("HOME", "/home/operator");
    EXPECT_EQ(Utf8(GetAppDataFolder()), "/home/operator/.local/share");
}

TEST(Logger, DeviceModelEntriesMapTheirLevels)
{
    LogTail tail;
    {
        // The constructor and the destructor each write an entry of their own, so the block must
        // close before the log text is taken.
        CDeviceModelLogger deviceModelLogger;
        // Device model levels are mapped to the logger's: 7 comes out as 4, 0 as 1, and the
        // overload without a level as 3.
        deviceModelLogger.Log(7, u"seven", u"details of seven");
        deviceModelLogger.Log(0, u"zero", u"");
        deviceModelLogger.Log(u"default level", u"");
    }
    const std::string text = tail.Text();
    const auto has = [&text](const std::string& pattern) {
        return std::regex_search(text, std::regex(pattern));
    };
    EXPECT_TRUE(has("Level: 3, >>DeviceModel<<\n\nDevice Model Logger created\\.\n\n")) << text;
    EXPECT_TRUE(has("Level: 4, >>DeviceModel<<\n\nseven\ndetails of seven\n")) << text;
    EXPECT_TRUE(has("Level: 1, >>DeviceModel<<\n\nzero\n\n")) << text;
    EXPECT_TRUE(has("Level: 3, >>DeviceModel<<\n\ndefault level\n\n")) << text;
    EXPECT_TRUE(has("Level: 3, >>DeviceModel<<\n\nDevice Model Logger terminated\\.\n\n")) << text;
}

TEST(Logger, CatchChainEntriesReachTheProcessLog)
{
    LogTail tail;
    // KR70_CATCH_LOG supplies the catch clause that this try needs. The entry carries the source
    // given to the macro and the position, message and description of the exception.
    try
    {
        throw CBaseException(KR70_POSITION(u"CInner::Work"), 525, u"IDtm::Config [State:Up]");
    }
    KR70_CATCH_LOG(u"PT-101", u"COuter::Call")
    const std::string text = tail.Text();
    // The message is the built-in one for 525, so the process's language table must hold no text
    // for that error when this test runs.
    EXPECT_TRUE(std::regex_search(
        text, std::regex("Level: 1, PT-101\nCInner::Work \\(\\.\\\\tests\\\\Framework\\\\Xml\\\\LoggerTest\\.cpp:\\d+\\)\n"
                         "Operation rejected by the state machine\nIDtm::Config \\[State:Up\\]\n")))
        << text;
}

TEST(Logger, AnInstalledLoggerReceivesEveryEntryUntilItIsRemoved)
{
    // Records level, source and message and leaves out position and details. Returning true from
    // Log reports the entry as written.
    class Recording : public CLogger
    {
    public:
        bool Log(const _bstr_t& text) override
        {
            lines.push_back(Utf8(text));
            return true;
        }
        bool Log(LONG level, const _bstr_t& source, const _bstr_t&, const _bstr_t& message, const _bstr_t&) override
        {
            lines.push_back(std::to_string(level) + " " + Utf8(source) + " " + Utf8(message));
            return true;
        }
        bool Configure(const _bstr_t&) override { return false; }
        std::vector<std::string> lines;
    } recording;

    CLogger* const standard = GetLogger();
    // SetLogger returns the logger installed before, null here since none was; GetLogger hands out
    // the standard one while none is installed.
    EXPECT_EQ(nullptr, SetLogger(&recording));
    EXPECT_EQ(&recording, GetLogger());
    {
        CDeviceModelLogger deviceModelLogger;
        deviceModelLogger.Log(0, u"zero", u"");
    }
    try
    {
        throw std::runtime_error("failed");
    }
    KR70_CATCH_LOG(u"PT-101", u"COuter::Call")
    GetLogger()->Log(u"plain");
    // recording is a local object known to the framework by its address, so it must be removed
    // before the test ends.
    EXPECT_EQ(&recording, SetLogger(nullptr));
    EXPECT_EQ(standard, GetLogger());
    GetLogger()->Log(u"not recorded");

    const std::vector<std::string> expected = {"3 >>DeviceModel<< Device Model Logger created.",
                                               "1 >>DeviceModel<< zero",
                                               "3 >>DeviceModel<< Device Model Logger terminated.",
                                               "1 PT-101 (the catch chain's entry)",
                                               "plain"};
    ASSERT_EQ(expected.size(), recording.lines.size());
    // The text of the catch entry is not fixed here beyond its beginning. After that check the
    // line is replaced by the placeholder, so the whole list can be compared at once.
    EXPECT_EQ(0u, recording.lines[3].rfind("1 PT-101 ", 0)) << recording.lines[3];
    recording.lines[3] = expected[3];
    EXPECT_EQ(expected, recording.lines);
}
