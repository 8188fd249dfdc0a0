/*
 * The tests push failures through the framework's exception type from construction and text lookup
 * to the handlers that rethrow, capture or log the current exception, and finally to COM error
 * information. One table of raised failures feeds the three handler tests, so the rethrown and the
 * captured result are held to the same expectations, while the logged entry has its own columns.
 * The log sink and the text source are global slots: the fixtures occupy them for the length of a
 * scope and put the previous occupant back, so they have to end in reverse order of creation. The
 * COM tests redirect the registry to a temporary file.
 */
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/ComErrorReport.h"
#include "Framework/DefaultErrorTextsImpl.h"
#include "Framework/ExceptionServices.h"

#include "Platform/ObjBase.h"
#include "Platform/OleAuto.h"
#include "Platform/WinReg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Turns a null pointer from the conversion into an empty string, so a comparison with "" does not
// tell a null BSTR from an empty one.
std::string Narrow(const _bstr_t& text)
{
    const char* utf8 = static_cast<const char*>(text);
    return utf8 ? utf8 : "";
}

// ---- Fixtures: what the logger and the language support plug into the seam ----------------------

struct LogEntry
{
    LONG level;
    std::string source, position, message, details;
};

// Holds the sink slot for its own lifetime. Nested instances work because each remembers the sink
// it displaced.
class RecordingLog : public IExceptionLogSink
{
public:
    RecordingLog() { m_previous = SetExceptionLogSink(this); }
    ~RecordingLog() override { SetExceptionLogSink(m_previous); }
    void Log(LONG level, const _bstr_t& source, const _bstr_t& position, const _bstr_t& message,
             const _bstr_t& details) override
    {
        // The texts are copied to narrow strings during the call, so the entries stay readable
        // after the handler's own strings are gone.
        entries.push_back({level, Narrow(source), Narrow(position), Narrow(message), Narrow(details)});
    }
    std::vector<LogEntry> entries;

private:
    IExceptionLogSink* m_previous = nullptr;
};

// Stands in for the language support while it is in scope. Keys that are missing from the table
// are reported as not found, which lets a test give a translation for one code and watch another
// fall back.
class LanguageTable : public IErrorTextSource
{
public:
    using Texts = std::map<std::u16string, std::u16string>;
    explicit LanguageTable(Texts texts) : m_texts(std::move(texts))
    {
        // Registration comes after the map is filled by the initializer, so a lookup through the
        // slot finds the complete table.
        m_previous = SetErrorTextSource(this);
    }
    ~LanguageTable() override { SetErrorTextSource(m_previous); }
    // On a miss the output text is left untouched and false is returned; the caller then has to
    // find its text elsewhere.
    bool LookUpText(const _bstr_t& key, _bstr_t& text) override
    {
        const auto found = m_texts.find(static_cast<const WCHAR*>(key));
        if (found == m_texts.end())
            return false;
        text = _bstr_t(found->second.c_str());
        return true;
    }

private:
    std::map<std::u16string, std::u16string> m_texts;
    IErrorTextSource* m_previous = nullptr;
};

// Answers with fixed values, so that a test can tell which of the three the catch chain carries
// over and which it drops.
class TestAdapter : public IBaseExceptionAdapter
{
public:
    TestAdapter(WORD code, const char16_t* position, const char16_t* description)
        : m_code(code), m_position(position), m_description(description)
    {
    }
    WORD GetErrorCode() const override { return m_code; }
    _bstr_t GetPosition() const override { return m_position; }
    _bstr_t GetDescription() const override { return m_description; }

private:
    WORD m_code;
    _bstr_t m_position;
    _bstr_t m_description;
};

// Builds the error in memory with a description and a source, so the report made from it has more
// than the bare E_FAIL to show.
_com_error ComErrorWithInformation()
{
    ICreateErrorInfoPtr create;
    EXPECT_EQ(CreateErrorInfo(&create), S_OK);
    // The setters take non-const strings, hence the casts on the literals.
    create->SetDescription(const_cast<WCHAR*>(u"Device gone"));
    create->SetSource(const_cast<WCHAR*>(u"Test.Source"));
    // Building the pointer from another interface type queries the object for IErrorInfo.
    IErrorInfoPtr info(create);
    // The flag true makes the error add its own reference. Without it, the error would be left
    // with a released object once the local pointer goes out of scope.
    return _com_error(E_FAIL, info, true);
}

// ---- Construction, messages and results -----------------------------------------------------------

TEST(BaseException, DefaultIsNotSetUntilAssignedFromACaughtFailure)
{
    CBaseException failure;
    EXPECT_FALSE(failure.IsSet());
    EXPECT_EQ(failure.GetErrorCode(), 512);
    EXPECT_EQ(Narrow(failure.GetPosition()), "");
    EXPECT_EQ(Narrow(failure.GetDescription()), "");
    EXPECT_EQ(Narrow(failure.GetMessage()), "");
    // The error code is the low part of the result: 512 is 0x200, and 0x80040000 plus 0x200 gives
    // 0x80040200.
    EXPECT_EQ(failure.GetHResult(), static_cast<HRESULT>(0x80040200u));

    try
    {
        throw std::runtime_error("broken");
    }
    // The macro supplies the handler that closes the try block, and stores the converted failure
    // in its first argument. A standard exception gets code 550 and its what() text as additional
    // information.
    KR70_CATCH_CAPTURE(failure, u"Tester::Capture")
    EXPECT_TRUE(failure.IsSet());
    EXPECT_EQ(failure.GetErrorCode(), 550);
    EXPECT_EQ(Narrow(failure.GetAdditionalInfo()), "broken");

    // Assignment has to carry the set state along with the values, since the capturing handler
    // delivers its result by assignment.
    CBaseException copy;
    copy = failure;
    EXPECT_TRUE(copy.IsSet());
}

TEST(BaseException, MessageComesFromTheLanguageThenTheBuiltInTexts)
{
    // A text as second argument is the message itself, and the code becomes 512; a WORD in the
    // same place is a code whose message is looked up.
    const CBaseException withMessage(_bstr_t(u"P"), _bstr_t(u"Shown as is"), _bstr_t(u"details"));
    EXPECT_EQ(withMessage.GetErrorCode(), 512);
    EXPECT_EQ(Narrow(withMessage.GetMessage()), "Shown as is");

    const CBaseException refused(_bstr_t(u"P"), static_cast<WORD>(525), _bstr_t(u""));
    EXPECT_EQ(Narrow(refused.GetErrorTextKey()), "ERROR_TEXT_525");
    EXPECT_EQ(Narrow(refused.GetMessage()), "Operation rejected by the state machine");
    {
        // The entry for 512 is a trap: a failure that brings its own message must not have it
        // replaced by a translation.
        LanguageTable german(LanguageTable::Texts{{u"ERROR_TEXT_525", u"Vom Zustandsautomaten abgelehnt"},
                              {u"ERROR_TEXT_512", u"never used for 512"}});
        // This object was built, and had already given its built-in text, before the table was
        // installed. The new answer shows that the text is looked up at each request and not kept
        // from the first.
        EXPECT_EQ(Narrow(refused.GetMessage()), "Vom Zustandsautomaten abgelehnt");
        EXPECT_EQ(Narrow(withMessage.GetMessage()), "Shown as is");
        // 526 is not in the table, so the built-in text is used although a language source is
        // present.
        EXPECT_EQ(Narrow(CBaseException(_bstr_t(u"P"), static_cast<WORD>(526), _bstr_t(u"")).GetMessage()),
                  "Invalid XML format");
    }

    // 600 has neither a translation nor a built-in text. The message becomes the marker text, but
    // the result is still formed from the code: 600 is 0x258.
    const CBaseException unknown(_bstr_t(u"P"), static_cast<WORD>(600), _bstr_t(u""));
    EXPECT_EQ(Narrow(unknown.GetMessage()), "_not_found_");
    EXPECT_EQ(unknown.GetHResult(), static_cast<HRESULT>(0x80040258u));
    EXPECT_EQ(CBaseException(_bstr_t(u"P"), static_cast<WORD>(525), _bstr_t(u"")).GetHResult(),
              static_cast<HRESULT>(0x8004020Du));
    EXPECT_EQ(CBaseException(_bstr_t(u"P"), static_cast<WORD>(583), _bstr_t(u"")).GetHResult(),
              static_cast<HRESULT>(0x80040247u));
}

TEST(BaseException, BuiltInTextsCoverEveryCodeFrom512To583)
{
    CDefaultErrorTexts& texts = GetDefaultErrorTexts();
    for (WORD code = 512; code <= 583; ++code)
        EXPECT_NE(Narrow(texts.GetText(code)), "_not_found_") << code;
    // The neighbours on both sides of the range pin its limits.
    EXPECT_EQ(Narrow(texts.GetText(511)), "_not_found_");
    EXPECT_EQ(Narrow(texts.GetText(584)), "_not_found_");
    // Texts are compared letter by letter; the last row of ChainCases expects the same one.
    EXPECT_EQ(Narrow(texts.GetText(516)), "Unknwon error");
    EXPECT_EQ(Narrow(texts.GetText(583)), "Call to Frame Application returned an error or was not accepted");

    // The changes go to an object of its own and not to the shared one from GetDefaultErrorTexts,
    // which other tests read. 600 adds a code outside the built-in range, 512 overrides one inside
    // it.
    CDefaultErrorTextsImpl own;
    own.SetText(600, _bstr_t(u"Added"));
    own.SetText(512, _bstr_t(u"Replaced"));
    EXPECT_EQ(Narrow(own.GetText(600)), "Added");
    EXPECT_EQ(Narrow(own.GetText(512)), "Replaced");
}

TEST(BaseException, FormatFillsEachPlaceholderOnceFromTheFormatOnly)
{
    CBaseException failure(_bstr_t(u"P1"), static_cast<WORD>(528), _bstr_t(u"the details"));
    // A later position goes in front of the earlier ones, separated by a line feed, so P2 added to
    // P1 gives "P2\nP1".
    failure.AddPosition(_bstr_t(u"P2"));
    EXPECT_EQ(Narrow(failure.Format(_bstr_t(u"%s %m %d"))), "P2\nP1 Class is not initialized the details");
    EXPECT_EQ(Narrow(failure.Format(_bstr_t(u"no placeholders"))), "no placeholders");
    // The first %d is replaced and the second one stays in the output as it was written.
    EXPECT_EQ(Narrow(failure.Format(_bstr_t(u"%d|%d"))), "the details|%d");

    // Texts put in are not searched again for placeholders.
    const CBaseException tricky(_bstr_t(u"at %m"), _bstr_t(u"100%d done %s"), _bstr_t(u"xpath %s"));
    // Replacing one placeholder after another over the growing result would fail here: the
    // position "at %m" would swallow the message, and the %d inside the message would swallow the
    // details.
    EXPECT_EQ(Narrow(tricky.Format(_bstr_t(u"%s %m %d"))), "at %m 100%d done %s xpath %s");
}

TEST(BaseException, FormatLocationNamesMethodFileAndLine)
{
    // Slashes in the file name come out as backslashes. An empty method name still leaves the
    // blank before the bracket, as the next check shows.
    EXPECT_EQ(Narrow(FormatLocation(_bstr_t(u"CFoo::Bar"), _bstr_t(u"./Framework/Foo.cpp"), 12)),
              "CFoo::Bar (.\\Framework\\Foo.cpp:12)");
    EXPECT_EQ(Narrow(FormatLocation(_bstr_t(u""), _bstr_t(u".\\Foo.cpp"), 7)), " (.\\Foo.cpp:7)");
    // Must stay directly above the line that uses KR70_POSITION, because the expected number is
    // this line plus one.
    const int line = __LINE__ + 1;
    const std::string here = Narrow(KR70_POSITION(u"Tester::Here"));
    EXPECT_EQ(here, "Tester::Here (.\\tests\\Framework\\BaseExceptionTest.cpp:" + std::to_string(line) + ")");
}

// KR70_POSITION makes its text in one go from the compiler's names: the same
// text as FormatLocation, whichever form the method name comes in.
TEST(BaseException, PositionIsTheLocationTextOfTheSameParts)
{
    // The cases cover a missing and an empty method name, an empty file name, letters outside
    // ASCII in both parts, and the largest LONG as line number.
    struct Case
    {
        const char16_t* method;
        const char* file;
        LONG line;
    };
    const Case cases[] = {
        {u"CFoo::Bar", "./Framework/Foo.cpp", 12},
        {u"", ".\\Foo.cpp", 7},
        {nullptr, "./a/b/c.cpp", 1},
        {u"CM\u00e4rz::\u00dcber", "./Dtm/x.cpp", 2147483647},
        {u"CFoo::Bar", "./D\u00e4ta/\u00c4.cpp", 99},
        {u"CFoo::Bar", "", 0},
    };
    for (const Case& c : cases)
    {
        const std::string expected = Narrow(FormatLocation(_bstr_t(c.method), _bstr_t(c.file), c.line));
        // Both overloads are compared with FormatLocation, once with the plain pointer and once
        // with a _bstr_t made from it.
        EXPECT_EQ(Narrow(FormatPosition(c.method, c.file, c.line)), expected) << c.file;
        EXPECT_EQ(Narrow(FormatPosition(_bstr_t(c.method), c.file, c.line)), expected) << c.file;
    }
    // A literal expectation backs up the comparisons above, which would not notice an error common
    // to both functions.
    EXPECT_EQ(Narrow(FormatPosition(u"CM\u00e4rz", "./D\u00e4ta/b.cpp", 5)), Narrow(_bstr_t(u"CM\u00e4rz (.\\D\u00e4ta\\b.cpp:5)")));
}

// ---- The catch chain --------------------------------------------------------------------------------

struct ChainCase
{
    const char* name;
    // A function and not a stored exception, because the static type in the throw expression
    // decides which handler matches.
    std::function<void()> raise;
    // What the rethrowing form throws, with the position "P2".
    WORD code;
    std::string message, description, trail;
    // The logging form's entry, with the handler position "P2".
    std::string logPosition, logMessage, logDetails;
};

// The COM report is computed with the same formatter the chain is expected to use, so the COM row
// checks that the report arrives in the right field and not how it is worded.
std::vector<ChainCase> ChainCases()
{
    const std::string comReport = Narrow(FormatComErrorReport(ComErrorWithInformation()));
    // Rethrowing puts P2 in front of the existing trail, while logging writes the trail the
    // exception brought: the framework row expects "P2\nP1" in one and "P1" in the other. An
    // adapter's position is lost on rethrowing, leaving "P2\n", but is logged as "AP". Failures
    // without a position of their own get P2 in both.
    return {
        {"framework exception",
         [] { throw CBaseException(_bstr_t(u"P1"), static_cast<WORD>(525), _bstr_t(u"state 4")); }, 525,
         "Operation rejected by the state machine", "state 4", "P2\nP1", "P1",
         "Operation rejected by the state machine", "state 4"},
        {"COM error", [] { throw ComErrorWithInformation(); }, 549, "Catched COM wrapper exception", comReport, "P2",
         "P2", "COM exception", comReport},
        {"thrown text", [] { throw _bstr_t(u"thrown text"); }, 512, "thrown text", "", "P2", "P2", "thrown text",
         ""},
        {"standard exception", [] { throw std::out_of_range("index 7"); }, 550, "Catched standard C++ exception",
         "index 7", "P2", "P2", "C++ Exception", "index 7"},
        {"adapter", [] { throw TestAdapter(560, u"AP", u"AD"); }, 560, "Unknown Parameter", "AD", "P2\n", "AP",
         "IBaseExceptionAdapter Exception, ErrorCode=560", "AD"},
        {"anything else", [] { throw 42; }, 516, "Unknwon error", "", "P2", "P2", "Unhandled Exception", ""},
    };
}

// Compares all the fields that rethrowing and capturing must agree on.
void ExpectException(const CBaseException& e, const ChainCase& c)
{
    EXPECT_TRUE(e.IsSet());
    EXPECT_EQ(e.GetErrorCode(), c.code);
    EXPECT_EQ(Narrow(e.GetMessage()), c.message);
    EXPECT_EQ(Narrow(e.GetDescription()), c.description);
    EXPECT_EQ(Narrow(e.GetPosition()), c.trail);
}

TEST(CatchChain, RethrowingFormTurnsEveryFailureIntoAFrameworkException)
{
    for (const ChainCase& c : ChainCases())
    {
        SCOPED_TRACE(c.name);
        try
        {
            try
            {
                c.raise();
            }
            catch (...)
            {
                // Has to be called while the handler is active, because the exception to convert
                // is the one currently being handled.
                RethrowCurrentException(_bstr_t(u"P2"));
            }
            // Reached if the case raises nothing or if the call above returns normally.
            ADD_FAILURE() << "nothing thrown";
        }
        catch (const CBaseException& e)
        {
            ExpectException(e, c);
        }
    }
}

TEST(CatchChain, CapturingFormStoresWhatTheRethrowingFormWouldThrow)
{
    for (const ChainCase& c : ChainCases())
    {
        SCOPED_TRACE(c.name);
        // Declared outside the try block so that the captured failure can be examined after the
        // handler has ended and the original exception is gone.
        CBaseException failure;
        try
        {
            c.raise();
        }
        catch (...)
        {
            failure = CaptureCurrentException(_bstr_t(u"P2"));
        }
        ExpectException(failure, c);
    }
}

TEST(CatchChain, LoggingFormWritesOneErrorEntryAndThrowsNothing)
{
    for (const ChainCase& c : ChainCases())
    {
        SCOPED_TRACE(c.name);
        // A new log for each case keeps the count at one and stops entries of earlier cases from
        // being taken for this one.
        RecordingLog log;
        try
        {
            c.raise();
        }
        catch (...)
        {
            LogCurrentException(_bstr_t(u"KR70 tag"), _bstr_t(u"P2"));
        }
        // Ends the test on a wrong count, since reading entries[0] of an empty vector would be
        // undefined.
        ASSERT_EQ(log.entries.size(), 1u);
        const LogEntry& entry = log.entries[0];
        EXPECT_EQ(entry.level, 1);
        EXPECT_EQ(entry.source, "KR70 tag");
        EXPECT_EQ(entry.position, c.logPosition);
        EXPECT_EQ(entry.message, c.logMessage);
        EXPECT_EQ(entry.details, c.logDetails);
    }

    // Without a sink nothing is written and nothing escapes.
    try
    {
        // The logs of the loop are destroyed by now, so the slot again holds what it held before
        // the test.
        throw 1;
    }
    KR70_CATCH_LOG(_bstr_t(u""), u"Tester::NoSink")
}

// Starts the trail: the macro is expanded here, so this function's location becomes the oldest
// line.
void Raise()
{
    throw CBaseException(KR70_POSITION(u"Tester::Raise"), static_cast<WORD>(538), _bstr_t(u"worker running"));
}

// Adds its location in front of the one from Raise and lets the exception travel on.
void Inner()
{
    try
    {
        Raise();
    }
    KR70_CATCH_RETHROW(u"Tester::Inner")
}

void Outer()
{
    try
    {
        Inner();
    }
    KR70_CATCH_RETHROW(u"Tester::Outer")
}

// The exception passes Raise, Inner and Outer before it is logged. The three locations appear in
// the order Outer, Inner, Raise, and the logging handler's own name is not added, because the
// exception already has a position.
TEST(CatchChain, TrailGrowsNewestFirstAndIsTheLoggedPosition)
{
    RecordingLog log;
    try
    {
        Outer();
    }
    KR70_CATCH_LOG(_bstr_t(u"tag"), u"Tester::Boundary")

    ASSERT_EQ(log.entries.size(), 1u);
    const std::string& trail = log.entries[0].position;
    const std::string file = " (.\\tests\\Framework\\BaseExceptionTest.cpp:";
    const auto first = trail.find('\n');
    const auto second = trail.find('\n', first + 1);
    // Two line feeds are needed to cut the trail into three parts; with fewer, the substr calls
    // below would use npos.
    ASSERT_NE(second, std::string::npos) << trail;
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // test. Line numbers are left out of it, and edits above do not break it.
    EXPECT_EQ(trail.substr(0, first).rfind("Tester::Outer" + file, 0), 0u) << trail;
    EXPECT_EQ(trail.substr(first + 1, second - first - 1).rfind("Tester::Inner" + file, 0), 0u) << trail;
    EXPECT_EQ(trail.substr(second + 1).rfind("Tester::Raise" + file, 0), 0u) << trail;
    // The message is the built-in text for 538, the code given in Raise.
    EXPECT_EQ(log.entries[0].message, "DTM is busy");
    EXPECT_EQ(log.entries[0].details, "worker running");
}

TEST(CatchChain, AdapterCaughtByRethrowingHandlerKeepsOnlyCodeAndDescription)
{
    try
    {
        try
        {
            throw TestAdapter(528, u"elsewhere", u"module detail");
        }
        KR70_CATCH_RETHROW(u"")
    }
    catch (const CBaseException& e)
    {
        EXPECT_EQ(e.GetErrorCode(), 528);
        EXPECT_EQ(Narrow(e.GetMessage()), "Class is not initialized");
        const std::string trail = Narrow(e.GetPosition());
        // With an empty method name the location starts with the blank before the bracket.
        EXPECT_EQ(trail.rfind(" (.\\tests\\Framework\\", 0), 0u) << trail;
        // The line feed that separates positions is there although nothing follows it.
        EXPECT_EQ(trail.back(), '\n');
        EXPECT_EQ(trail.find("elsewhere"), std::string::npos);
    }
}

// ---- COM error information ----------------------------------------------------------------------------

class ErrorInfoTest : public ::testing::Test
{
protected:
    // The process id in the file name keeps parallel runs apart, and a file left over from an
    // earlier run is deleted before use.
    void SetUp() override
    {
        m_registry = std::filesystem::temp_directory_path() /
                     ("kr70-baseexception-" + std::to_string(::getpid()) + ".reg");
        std::filesystem::remove(m_registry);
        ASSERT_EQ(Kr70SetRegistryFile(m_registry.string().c_str()), S_OK);
    }
    void TearDown() override
    {
        Kr70SetRegistryFile(nullptr);
        std::filesystem::remove(m_registry);
    }

    // Takes the getter as a member pointer, so that description and source share the same handling
    // of the returned string.
    static std::string Text(HRESULT (IErrorInfo::*get)(BSTR*), IErrorInfo* info)
    {
        BSTR text = nullptr;
        EXPECT_EQ((info->*get)(&text), S_OK);
        // With false the wrapper takes over the BSTR without copying and frees it at the end of
        // the function.
        const _bstr_t owned(text, false);
        return Narrow(owned);
    }

    std::filesystem::path m_registry;
};

TEST_F(ErrorInfoTest, NullIdsGiveTheHResultAndADescriptionWithoutSource)
{
    const CBaseException failure(_bstr_t(u"P"), static_cast<WORD>(528), _bstr_t(u"details"));
    // 528 is 0x210, which gives 0x80040210.
    EXPECT_EQ(failure.SetErrorInfo(CLSID_NULL, IID_NULL), static_cast<HRESULT>(0x80040210u));

    IErrorInfo* raw = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &raw), S_OK);
    // GetErrorInfo hands its reference to the caller, so the pointer adopts it with false and adds
    // none of its own.
    IErrorInfoPtr info(raw, false);
    EXPECT_EQ(Text(&IErrorInfo::GetDescription, info), "Class is not initialized");
    EXPECT_EQ(Text(&IErrorInfo::GetSource, info), "");
    // Filled with a value other than zero first, so that finding GUID_NULL afterwards proves that
    // GetGUID wrote it.
    GUID guid = MakeGuid("11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(info->GetGUID(&guid), S_OK);
    EXPECT_EQ(guid, GUID_NULL);
}

TEST_F(ErrorInfoTest, RegisteredClassGivesItsProgIdAsSourceAndTheInterfaceAsGuid)
{
    // The source is expected to come from the ProgID key of the class, so that key is created in
    // the redirected registry before SetErrorInfo is called.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{0A1B2C3D-0000-1111-2222-333344445555}\\ProgID", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char16_t progId[] = u"TarvonixKR70.DTMCore.1";
    // The size is in bytes and includes the terminating zero, as REG_SZ data requires.
    ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(progId), sizeof progId),
              ERROR_SUCCESS);
    RegCloseKey(key);

    const IID iid = MakeGuid("99999999-8888-7777-6666-555555555555");
    // A translation for 524 shows that the description in the error object goes through the same
    // lookup as GetMessage.
    LanguageTable english(LanguageTable::Texts{{u"ERROR_TEXT_524", u"Item not found (language)"}});
    const CBaseException failure(_bstr_t(u"P"), static_cast<WORD>(524), _bstr_t(u""));
    EXPECT_EQ(failure.SetErrorInfo(MakeGuid("0A1B2C3D-0000-1111-2222-333344445555"), iid),
              static_cast<HRESULT>(0x8004020Cu));

    IErrorInfo* raw = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &raw), S_OK);
    IErrorInfoPtr info(raw, false);
    EXPECT_EQ(Text(&IErrorInfo::GetDescription, info), "Item not found (language)");
    EXPECT_EQ(Text(&IErrorInfo::GetSource, info), "TarvonixKR70.DTMCore.1");
    GUID guid{};
    EXPECT_EQ(info->GetGUID(&guid), S_OK);
    EXPECT_EQ(guid, iid);
}
} // namespace
