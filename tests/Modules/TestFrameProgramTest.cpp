// The test frame program as a user runs it: the real program in a process of
// its own, with its command line, its folder, Ctrl-C, and what it prints and
// answers with its exit code.
#include "DtmTestSupport.h"
#include "TestFrameProgramRun.h"

#include "support/TempFolder.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <iterator>
#include <ostream>
#include <vector>

#include <sys/resource.h>

namespace
{
using testframeprogram::InOrder;
using testframeprogram::Outcome;
using testframeprogram::RunTestFrame;

class TestFrameProgram : public ::testing::Test
{
protected:
    // The options every run gets: the built DTM library (unless `more` names
    // another), a work folder of its own.
    std::vector<std::string> Options(std::vector<std::string> more) const
    {
        std::vector<std::string> arguments = {"--work", (m_folder.Path() / "work").string()};
        if (std::find(more.begin(), more.end(), "--dtm") == more.end())
            arguments.insert(arguments.end(), {"--dtm", KR70_DTM_LIBRARY_PATH});
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }
    Outcome Run(std::vector<std::string> more, const std::function<bool(const std::string&)>& watch = {}) const
    {
        return RunTestFrame(Options(std::move(more)), m_folder.Path(), watch);
    }

    testsupport::TempFolder m_folder{"kr70-testframe-program"};
};

// A command line the program refuses, with the reason it gives (a regular
// expression). One case each: every refusal is a program run of its own.
struct WrongCommandLine
{
    std::vector<std::string> arguments;
    const char* reason;
};

void PrintTo(const WrongCommandLine& c, std::ostream* os)
{
    std::string line;
    for (const std::string& argument : c.arguments)
    {
        line += line.empty() ? "" : " ";
        if (argument.empty())
            line += "(empty)";
        else if (argument.size() > 40)
            line += argument.substr(0, 8) + "...(" + std::to_string(argument.size()) + " characters)";
        else
            line += argument;
    }
    *os << line;
}

std::vector<WrongCommandLine> WrongCommandLines()
{
    return {
        {{"--work"}, "--work needs a value"},
        {{"--work", "--trace", "trace.txt"}, "--work needs a value, not the option --trace \\(write --work=--trace"},
        {{"--work="}, "--work needs a value after '='"},
        {{"--fdt=2"}, "--fdt takes 1.2 or 1.2.1, not 2"},
        {{"--list-methods=yes"}, "--list-methods takes no value"},
        {{"--method", "menu_zero", "--answer", "cancle"},
         "--answer cancle: \"cancle\" is no button of a method page \\(they are ok and cancel\\)"},
        {{"--method", "menu_zero", "--answer", "ok:"}, "--answer ok:: no tag=value pair after ':'"},
        {{"--method", "menu_zero", "--answer", "ok:=5"}, "--answer ok:=5: \"=5\" is no tag=value pair"},
        {{"--method", "menu_zero", "--answer", "ok:36=1,1"}, "--answer ok:36=1,1: \"1\" is no tag=value pair"},
        {{"--answer", "ok"}, "--answer answers the pages of a method: give the method with --method NAME"},
        {{"--tag="}, "--tag needs a value after '='"},
        // A single value given twice: the last would win without a word.
        {{"--work", "other"}, "--work is given twice: it takes one value"},
        {{"--ui", "online", "--ui=offline"}, "--ui is given twice: it takes one value"},
        {{"--frobnicate"}, "unknown argument --frobnicate"},
        {{"--snapshot", "out-%d.svg"},
         "--snapshot pictures the steps of a user session: give it with --ui online or --ui offline"},
        {{"--ui", "both"}, "--ui takes online or offline, not both"},
        {{"--ui"}, "--ui needs a value"},
        {{"--ui=online", "--list-methods"},
         "--list-methods ends the run before the work with the device; --ui needs that work"},
        {{"--method", "menu_zero", "--list-methods"},
         "--list-methods ends the run before the work with the device; --method runs a method after the download"},
        // An empty value (an unset variable in a script) is no value.
        {{"--method", ""}, "--method needs a value, not an empty one"},
        {{"--ui", "online", "--snapshot", ""}, "--snapshot needs a value, not an empty one"},
        {{"--trace", ""}, "--trace needs a value, not an empty one"},
        {{"--work", ""}, "--work needs a value, not an empty one"},
        // The system tag names the data set's file.
        {{"--tag", std::string(300, 'T')},
         "--tag: the system tag of 300 characters is too long: it names the data set's file, and 309 bytes \\(with "
         "\".kr70data\"\\) are more than the 255 a file name may have"},
    };
}

class TestFrameCommandLine : public TestFrameProgram, public ::testing::WithParamInterface<WrongCommandLine>
{
};

TEST_P(TestFrameCommandLine, AWrongCommandLineIsRefusedWithExitCode2BeforeAnythingRuns)
{
    const WrongCommandLine& c = GetParam();
    std::vector<std::string> arguments = {"--work", (m_folder.Path() / "refused").string()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Outcome outcome = RunTestFrame(arguments, m_folder.Path());
    EXPECT_EQ(2, outcome.exitCode) << outcome.out << outcome.err;
    EXPECT_TRUE(std::regex_search(outcome.err, std::regex(std::string("kr70-testframe: ") + c.reason))) << outcome.err;
    EXPECT_TRUE(outcome.out.empty()) << outcome.out;
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "refused")) << "the run started";
}

INSTANTIATE_TEST_SUITE_P(Lines, TestFrameCommandLine, ::testing::ValuesIn(WrongCommandLines()),
                         [](const auto& info) { return "Line" + std::to_string(info.index + 1); });

TEST_F(TestFrameProgram, TheHelpNamesTheOptionsAndTheExitCodes)
{
    const Outcome help = RunTestFrame({"--help"}, m_folder.Path());
    EXPECT_EQ(0, help.exitCode);
    EXPECT_TRUE(InOrder(help.out, {"--list-methods +set up a DTM object, list the device methods",
                                   "and end the run\n +without talking to the device", "--work=FOLDER",
                                   "Exit code: 0 when every step answered", "1 when one did not",
                                   "2 for a wrong command line or a refusal"}));
    EXPECT_NE(std::string::npos, help.out.find("  --help, -h ")) << help.out;
    const Outcome shortHelp = RunTestFrame({"-h"}, m_folder.Path());
    EXPECT_EQ(0, shortHelp.exitCode);
    EXPECT_EQ(help.out, shortHelp.out);
}

// Option values the command line cannot judge are checked before the DTM is
// created: the run fails with the reason and leaves the device untouched.
TEST_F(TestFrameProgram, AnOptionValueThatCannotWorkFailsTheRunBeforeTheDtmIsCreated)
{
    const std::filesystem::path file = m_folder.Path() / "a-file";
    std::ofstream(file) << "not a folder, not a library";
    const struct
    {
        std::vector<std::string> arguments;
        std::string reason;
    } cases[] = {
        {{"--schemas", file.string()}, "the schema folder .*a-file is not a folder"},
        {{"--schemas", (m_folder.Path() / "none").string()}, "the schema folder .*none does not exist"},
        // A library that cannot be reached is named with the system's reason.
        {{"--dtm", (m_folder.Path() / "loop.so").string()},
         "the DTM library .*loop.so cannot be reached: Too many levels of symbolic links"},
        {{"--dtm", file.string()}, "the library .*a-file cannot be loaded: "},
        // A folder without schemas would let the DTM validate nothing.
        {{"--schemas", m_folder.Path().string() + "/empty"},
         "the schema folder .*empty holds no schema \\(no .xml file\\): the DTM would validate nothing"},
    };
    std::filesystem::create_directories(m_folder.Path() / "empty");
    std::filesystem::create_symlink("loop.so", m_folder.Path() / "loop.so");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reason);
        const Outcome outcome = Run(c.arguments);
        EXPECT_EQ(1, outcome.exitCode) << outcome.out << outcome.err;
        EXPECT_TRUE(InOrder(outcome.out, {"!! FAILED: " + c.reason, "result +FAILED"}));
        EXPECT_EQ(std::string::npos, outcome.out.find("CoCreateInstance")) << outcome.out;
        // No DTM was loaded: nothing in the summary blames the DTM's settings.
        EXPECT_EQ(std::string::npos, outcome.out.find("DTMSettings")) << outcome.out;
    }
    EXPECT_TRUE(InOrder(Run({"--dtm", file.string()}).out, {"DTM log +\\(none: the DTM library was not loaded\\)"}));
    // A file given as the work folder is blamed as the work folder.
    const Outcome fileAsWork = RunTestFrame({"--dtm", KR70_DTM_LIBRARY_PATH, "--work", file.string()}, m_folder.Path());
    EXPECT_EQ(1, fileAsWork.exitCode) << fileAsWork.out << fileAsWork.err;
    EXPECT_TRUE(InOrder(fileAsWork.out, {"!! FAILED: the work folder .*a-file is not a folder \\(choose another one "
                                         "with --work\\)"}));

    // The run checks the DTM's log for this run's errors: a log folder that
    // cannot be written would make that check void (the application-data
    // folder, appdata/ of the work folder here, is a file).
    std::filesystem::create_directories(m_folder.Path() / "work");
    std::ofstream(m_folder.Path() / "work" / "appdata") << "in the way";
    const Outcome noLog = Run({});
    EXPECT_EQ(1, noLog.exitCode) << noLog.out << noLog.err;
    EXPECT_TRUE(InOrder(noLog.out, {"!! FAILED: the DTM's log folder .*/work/appdata/Zenvard/DTMlogging cannot be "
                                    "created: .* \\(the application-data folder .*/work/appdata must be writable: "
                                    "KR70_APPDATA names it, else it is appdata/ in the work folder\\)",
                                    "result +FAILED"}));
    EXPECT_EQ(std::string::npos, noLog.out.find("CoCreateInstance")) << noLog.out;
}

// The frame hands the DTM the schema folder it is given, whatever FDT version
// its schemas describe: an FDT 1.2 frame's documents are valid against the
// FDT 1.2.1 schemas, while the DTM's validation refuses FDT 1.2.1 documents
// against the FDT 1.2 schemas and the run fails with those log errors.
TEST_F(TestFrameProgram, TheSchemaFolderOfTheOtherFdtVersionIsHandedOnAsGiven)
{
    const Outcome older = Run({"--fdt", "1.2", "--schemas", KR70_SCHEMA_ROOT "/FDT1.2.1"});
    EXPECT_EQ(0, older.exitCode) << older.out << older.err;
    EXPECT_TRUE(InOrder(older.out, {"schema folder +[^\n]*/FDT1\\.2\\.1\n", "IDtm2::Environment2\\(FDT 1\\.2\\) +TRUE",
                                    "result +success"}));

    const Outcome newer = Run({"--fdt", "1.2.1", "--schemas", KR70_SCHEMA_ROOT "/FDT1.2"});
    EXPECT_EQ(1, newer.exitCode) << newer.out << newer.err;
    EXPECT_TRUE(InOrder(newer.out, {"schema folder +[^\n]*/FDT1\\.2\n", "!! FAILED: the DTM wrote [0-9]+ error entr",
                                    "NOT expected", "result +FAILED"}));
}

// While it lives, files the process writes may grow to `bytes` at most, and
// a write beyond that fails (a full disk, as far as the writer can tell);
// child processes inherit the limit.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limited = m_previous;
        limited.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool IsSet() const { return m_set; }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = SIG_DFL;
    bool m_set = false;
};

using testframeprogram::ReadFile;

// The data set a run saved stays whole: a listing does not write it, and a
// save that fails (the disk full) leaves it as it was, names the reason and
// leaves no temporary file behind.
TEST_F(TestFrameProgram, NoRunLosesTheSavedDataSet)
{
    const std::filesystem::path work = m_folder.Path() / "work";
    const std::filesystem::path dataSet = work / "PT-101.kr70data";
    const Outcome first = Run({});
    ASSERT_EQ(0, first.exitCode) << first.out << first.err;
    const std::string saved = ReadFile(dataSet);
    ASSERT_GT(saved.size(), 1000u);

    const Outcome listing = Run({"--list-methods"});
    ASSERT_EQ(0, listing.exitCode) << listing.out << listing.err;
    EXPECT_TRUE(InOrder(listing.out, {"IFdtContainer::SaveRequest\\(\"PT-101\"\\) answered TRUE \\(data set kept in "
                                      "the frame's memory\\)",
                                      "== Summary",
                                      "data set +not saved \\(--list-methods leaves the data set in the work "
                                      "folder as it was\\)"}));
    EXPECT_EQ(saved, ReadFile(dataSet)) << "the listing wrote the data set";

    Outcome full;
    {
        const FileSizeLimit limit(saved.size() - 1);
        ASSERT_TRUE(limit.IsSet());
        full = Run({});
    }
    EXPECT_EQ(1, full.exitCode) << full.out << full.err;
    const std::string reason = "the data set cannot be written to " + dataSet.string() + ": cannot write " +
                               std::to_string(saved.size()) + " bytes: File too large";
    EXPECT_TRUE(InOrder(full.out, {"!! the save request cannot be carried out: " + reason,
                                   "!! FAILED: the data set could not be saved \\(cannot write " +
                                       std::to_string(saved.size()) + " bytes: File too large\\)",
                                   "result +FAILED"}));
    EXPECT_EQ(saved, ReadFile(dataSet)) << "the failed save changed the data set";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(work))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // The lock files stay (the data set's and the work folder's); their
    // locks ended with the run that held them.
    ASSERT_FALSE(names.empty());
    EXPECT_TRUE(std::regex_match(names.front(), std::regex("\\.kr70-dataset-[0-9a-f]{16}\\.lock"))) << names.front();
    names.erase(names.begin());
    EXPECT_EQ(names, (std::vector<std::string>{".kr70-testframe.lock", "PT-101.kr70data", "appdata", "registry"}));
}

// Relative paths mean the user's folder, in either option form; the list
// holds the methods of the online control's views, not their helpers.
TEST_F(TestFrameProgram, ListsTheMethodsAUserCanStartWithRelativePathsInTheUsersFolder)
{
    const Outcome outcome = RunTestFrame(
        {"--dtm", KR70_DTM_LIBRARY_PATH, "--work=relative-work", "--trace", "relative-trace.txt", "--list-methods"},
        m_folder.Path());
    ASSERT_EQ(0, outcome.exitCode) << outcome.out << outcome.err;
    const std::filesystem::path work = std::filesystem::canonical(m_folder.Path()) / "relative-work";
    EXPECT_TRUE(std::filesystem::is_regular_file(work / "registry"));
    EXPECT_TRUE(std::filesystem::is_regular_file(m_folder.Path() / "relative-trace.txt"));
    EXPECT_NE(std::string::npos, outcome.out.find(" " + work.string() + "\n")) << outcome.out;

    EXPECT_TRUE(InOrder(outcome.out, {"the device methods a user can start", "menu_span +Set span",
                                      "menu_zero +Set zero", "user_loop_test +Loop test",
                                      "toggle_write_protect +Write protection", "change_protect_code ",
                                      "12 methods", "final IDtm::Release +0 references left", "result +success"}));
    // The helpers that the methods run are no entries of their own.
    for (const char* helper : {"leave_fixed_current_mode", "return_to_normal"})
        EXPECT_EQ(std::string::npos, outcome.out.find(helper)) << helper;
    EXPECT_EQ(std::string::npos, outcome.out.find("UploadRequest")) << "the list needs no device";
}

TEST_F(TestFrameProgram, AnUnknownMethodIsRefusedBeforeTheWorkWithTheDevice)
{
    const Outcome outcome = Run({"--method", "menu_zeroo"});
    EXPECT_EQ(1, outcome.exitCode) << outcome.out << outcome.err;
    EXPECT_TRUE(InOrder(outcome.out, {"!! FAILED: the DTM has no method \"menu_zeroo\" that a user can start; its "
                                      "methods are: menu_span, menu_zero, .*change_protect_code \\(--list-methods",
                                      "result +FAILED"}));
    EXPECT_EQ(std::string::npos, outcome.out.find("UploadRequest")) << outcome.out;
}

// The loop test never ends by itself: the scripted answers choose "Other"
// and enter a current, and when they have run out the choice, shown before,
// is cancelled; the abort method returns the output to normal. Every page
// shows its choices and values, the channel its codes in words.
TEST_F(TestFrameProgram, ALoopingMethodShowsItsChoicesAndValuesAndIsCancelledOnceTheAnswersRunOut)
{
    const Outcome outcome =
        Run({"--method", "user_loop_test", "--answer", "ok", "--answer", "ok", "--answer=ok:user_selection=2",
             "--answer", "ok:16=12.5"});
    ASSERT_EQ(0, outcome.exitCode) << outcome.out << outcome.err;
    EXPECT_TRUE(InOrder(
        outcome.out,
        {"method page 3: Loop test", "\\| Choose the analog output level\\.", "choice 0: 4 mA", "choice 1: 20 mA",
         "choice 2: Other", "choice 3: End", "value selection \\(user_selection\\) = \"0\" \\(4 mA\\)",
         "_SetMethodResponse\\(ok:user_selection=2\\) +TRUE", "method page 4: ",
         "value Output current[^\n]*\\(16\\) = \"[0-9.]+\" mA", "_SetMethodResponse\\(ok:16=12.5\\) +TRUE",
         "channel: command 40: response code 0 \\(No command-specific errors\\), device status 0x48 "
         "\\(configuration changed, loop current fixed\\), 4 data bytes",
         "fixed at 12.500 mA", "method page 6: Loop test", "choice 3: End",
         "no scripted answer left and this page was shown before: cancel", "_SetMethodResponse\\(cancel\\) +TRUE",
         "method page 7: Leave fixed current mode", "counts down by itself", "channel: command 40: response code 0",
         "method page 8: Leave fixed current mode", "_SetMethodResponse\\(ok\\) +TRUE",
         "OnUpdateUI\\(5001\\): the method has ended",
         "loop current +the simulated KR70's output follows the pressure \\(not fixed", "result +success"}));
}

// An enumeration that a page edits brings its choices in the page's control
// data; a scripted cancel there ends the method before it writes anything.
TEST_F(TestFrameProgram, AnEnumerationOnAMethodPageShowsItsChoicesAndAScriptedCancelEndsTheMethod)
{
    const Outcome outcome = Run({"--method", "toggle_write_protect", "--answer", "ok", "--answer",
                                 "ok:1=00-00-00-00", "--answer", "cancel"});
    ASSERT_EQ(0, outcome.exitCode) << outcome.out << outcome.err;
    EXPECT_TRUE(InOrder(outcome.out, {"method page 2: Write protection", "value 1 = \"[^\"]*\"",
                                      "_SetMethodResponse\\(ok:1=00-00-00-00\\) +TRUE", "method page 3: ",
                                      "choice 0: No", "choice 1: Yes", "value [^\n]*\\(36\\) = \"0\" \\(No\\)",
                                      "_SetMethodResponse\\(cancel\\) +TRUE", "the method has ended",
                                      "result +success"}));
    EXPECT_EQ(std::string::npos, outcome.out.find("command 247")) << "the write protection was written";
}

// A value the page does not have, or Ctrl-C, cancels the running method; the
// frame waits until its abort methods have run, then fails the run.
TEST_F(TestFrameProgram, ARefusedAnswerOrCtrlCCancelsTheMethodAndWaitsForItsAbortMethods)
{
    const Outcome refused = Run({"--method", "menu_zero", "--answer", "ok:99=1"});
    EXPECT_EQ(1, refused.exitCode) << refused.out << refused.err;
    EXPECT_TRUE(InOrder(refused.out, {"method page 1: ", "!! method page 1 has no value 99 for the answer "
                                                          "\"ok:99=1\" \\(its values: none\\)",
                                      "cancelling the method: method page 1 has no value 99",
                                      "_SetMethodResponse\\(cancel\\) +TRUE", "the method has ended",
                                      "!! FAILED: method page 1 has no value 99", "result +FAILED"}));
    EXPECT_EQ(std::string::npos, refused.out.find("_SetMethodResponse(ok:99=1)")) << "the answer was passed on";
    EXPECT_EQ(std::string::npos, refused.out.find("command 43")) << "the zero was set";

    // Ctrl-C once the output is fixed; the loop test would go on for many
    // more rounds of scripted answers.
    std::vector<std::string> arguments = {"--method", "user_loop_test", "--answer", "ok", "--answer", "ok"};
    for (int round = 0; round < 200; ++round)
        for (const char* answer : {"ok:user_selection=0", "ok"})
            arguments.insert(arguments.end(), {"--answer", answer});
    const Outcome interrupted = Run(arguments, [](const std::string& output) {
        return output.find("The field device output is fixed at 4.000 mA.") != std::string::npos;
    });
    EXPECT_EQ(1, interrupted.exitCode) << interrupted.out << interrupted.err;
    EXPECT_TRUE(InOrder(interrupted.out,
                        {"fixed at 4.000 mA", "Ctrl-C: the method is cancelled at its page",
                         "cancelling the method: Ctrl-C", "_SetMethodResponse\\(cancel\\) +TRUE",
                         "method page [0-9]+: Leave fixed current mode",
                         "channel: command 40: response code 0 \\([^)]*\\), device status 0x[0-9A-F]{2} \\(",
                         "the method has ended", "loop current +[^\n]*not fixed",
                         "interrupted \\(Ctrl-C\\): the method \"user_loop_test\" was cancelled and has ended; the "
                         "DTM is released before the run fails",
                         "release in the FDT order \\(after the failure\\)", "IDtm::ReleaseCommunication +TRUE",
                         "final IDtm::Release +0 references left", "DllCanUnloadNow +S_OK",
                         "!! FAILED: interrupted \\(Ctrl-C\\): the method \"user_loop_test\" was cancelled",
                         "result +FAILED"}));
}

using testframeprogram::kOutputFixingMethods;
using testframeprogram::OutputFixingMethod;

// Ctrl-C while an abort method counts down before its command 40 (the loop
// test ended by its End entry, the DAC trim after its second point): the
// frame cancels nothing, waits for the abort method, which releases the
// output, then releases the DTM in the FDT order and fails the run.
TEST_F(TestFrameProgram, CtrlCWhileAnAbortMethodRunsWaitsForItAndReleasesTheDtm)
{
    for (const OutputFixingMethod& c : kOutputFixingMethods)
    {
        SCOPED_TRACE(c.method);
        const std::vector<std::string> arguments = c.Arguments();
        const std::regex countDown(R"(method page [0-9]+: Leave fixed current mode\n(.*\n)*.*counts down by itself)");
        const Outcome outcome = Run(arguments, [&](const std::string& output) {
            return std::regex_search(output, countDown);
        });
        EXPECT_EQ(1, outcome.exitCode) << outcome.out << outcome.err;
        EXPECT_TRUE(InOrder(outcome.out,
                            {"method page [0-9]+: Leave fixed current mode",
                             "Ctrl-C: an abort method of the method runs; the frame waits for it to end",
                             "channel: command 40: response code 0 ", "_SetMethodResponse\\(ok\\) +TRUE",
                             "the method has ended", "loop current +[^\n]*not fixed",
                             "release in the FDT order \\(after the failure\\)", "final IDtm::Release +0 references left",
                             "!! FAILED: interrupted \\(Ctrl-C\\): the method \"" + std::string(c.method) +
                                 "\" has ended with its abort methods",
                             "result +FAILED"}));
        EXPECT_EQ(std::string::npos, outcome.out.find("cancelling the method")) << outcome.out;
    }
}

// The summary counts the log entries of its own run that it brings about on
// purpose, which stay the same from run to run in one work folder, says so
// before it says that no error is unexpected, and gives the reason why the
// run brings each kind about.
TEST_F(TestFrameProgram, TheSummaryCountsThisRunsLogErrorsAndSaysWhyEachIsExpected)
{
    const std::regex count(R"(DTM log +\S+ \([0-9]+ bytes; this run: ([0-9]+) expected entries([^)]*)\))");
    std::vector<std::string> counts;
    for (int run = 0; run < 2; ++run)
    {
        const Outcome outcome = Run({"--list-methods"});
        ASSERT_EQ(0, outcome.exitCode) << outcome.out << outcome.err;
        std::smatch match;
        ASSERT_TRUE(std::regex_search(outcome.out, match, count)) << outcome.out;
        counts.push_back(match[1].str());
        EXPECT_EQ(" that it brings about on purpose, listed below, no unexpected error", match[2].str())
            << outcome.out;
        EXPECT_TRUE(InOrder(outcome.out, {"== Summary", "x \"No commands to write parameter with ID n\" \\(parameters "
                                                        "[0-9, ]+\\): expected, not a fault: "}));
        EXPECT_EQ(std::string::npos, outcome.out.find("NOT expected")) << outcome.out;
    }
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_NE("0", counts[0]);
}

// An error entry in the DTM's log that the run does not expect fails a run
// whose steps all answered as a frame expects. The entry is written beside the
// DTM's own while the DTM object lives, as the DTM writes one.
TEST_F(TestFrameProgram, AnErrorInTheDtmsLogThatTheRunDoesNotExpectFailsTheRun)
{
    const std::filesystem::path log = modtest::DtmLogFile(m_folder.Path() / "work" / "appdata");
    bool written = false;
    const Outcome outcome = Run({"--list-methods"}, [&](const std::string& output) {
        if (!written && output.find("the device methods a user can start") != std::string::npos)
        {
            std::ofstream(log, std::ios::app) << "[2026-01-02 03:04:05.678] [TID=7] Level: 1, >>DeviceModel<<\n\n"
                                                 "Something the run does not expect\n\n";
            written = true;
        }
        return false;
    });
    ASSERT_TRUE(written) << outcome.out;
    EXPECT_EQ(1, outcome.exitCode) << outcome.out << outcome.err;
    EXPECT_TRUE(InOrder(outcome.out, {"final IDtm::Release +0 references left",
                                      "!! FAILED: the DTM wrote 1 error entry into its log that this run does not "
                                      "expect",
                                      "DTM log +[^\n]*, 1 unexpected error\\)",
                                      "NOT expected: Something the run does not expect", "result +FAILED"}));
}

} // namespace
