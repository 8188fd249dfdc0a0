// The data set in the work folder across runs of the test frame program: a
// run replaces it only with a data set that holds what it uploaded from the
// device (and what the user applied since), written through a symbolic link
// to its target and with the mode the user gave it; a run that ends before
// (a mistyped method, a listing, a refused command line, a signal before the
// start) leaves it byte for byte as it was and says so. Besides: a run
// started with its standard output and error closed writes none of its
// report into a file it opens, and a signal that comes while the last DTM
// object is released is reported as come with nothing left to stop.
#include "TestFrameProgramRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace
{
using testframeprogram::InOrder;
using testframeprogram::Outcome;
using testframeprogram::ReadFile;
using testframeprogram::RunningProgram;
using testframeprogram::RunOptions;

// Sends `signal` once `line` is on the standard output or error.
RunOptions SignalOnceShown(const std::string& line, int signal = SIGINT)
{
    RunOptions options;
    options.watch = [line, signal](const std::string& out, const std::string& err, RunningProgram& program) {
        if (!program.Signalled() && (out.find(line) != std::string::npos || err.find(line) != std::string::npos))
            program.Signal(signal);
    };
    return options;
}

class TestFrameDataSet : public testframeprogram::TestFrameWithWorkFolder
{
protected:
    TestFrameDataSet() : TestFrameWithWorkFolder("kr70-testframe-data-set") {}
    std::filesystem::path DataSet() const { return Work() / "PT-101.kr70data"; }
};

// After a good run, each run that ends before its upload leaves the data set
// (and the registry, for those that end before the start) byte for byte,
// and its summary says that it did not save and what the file holds; the
// save the DTM asks for after its set-up stays in the frame's memory.
TEST_F(TestFrameDataSet, ARunThatEndsBeforeItsUploadLeavesTheDataSetAsItWas)
{
    const Outcome good = Run({});
    ASSERT_EQ(0, good.exitCode) << good.out << good.err;
    const std::string saved = ReadFile(DataSet());
    ASSERT_GT(saved.size(), 1000u);
    const std::string size = std::to_string(saved.size());
    EXPECT_TRUE(InOrder(good.out, {"UploadRequest\\(upload-1\\) +TRUE",
                                   "SaveRequest\\(\"PT-101\"\\) answered TRUE \\(data set written to ",
                                   "data set +[^\n]*PT-101.kr70data \\(" + size + " bytes, saved by this run\\)",
                                   "result +success"}));
    const std::string earlier = "[^\n]*PT-101.kr70data holds " + size + " bytes, the data set as an earlier run left it";
    // The registry's file itself: the frame makes a new one for every run it starts.
    auto inode = [](const std::filesystem::path& file) {
        struct stat status{};
        return ::stat(file.c_str(), &status) == 0 ? status.st_ino : ino_t{0};
    };

    RunOptions holdStart = SignalOnceShown("the start holds until a signal");
    holdStart.environment = {{"KR70_TESTFRAME_TEST_HOLD_START", "1"}};
    const struct
    {
        const char* name;
        std::vector<std::string> arguments;
        RunOptions options;
        int exitCode;
        std::vector<std::string> lines;
        bool registryKept; // the run ends before the frame makes its registry anew
    } cases[] = {
        {"a mistyped method",
         {"--method", "menu_zreo"},
         {},
         1,
         {"SaveRequest\\(\"PT-101\"\\) answered TRUE \\(data set kept in the frame's memory\\)",
          "!! FAILED: the DTM has no method \"menu_zreo\"",
          "data set +NOT saved by this run \\(it ended before anything was uploaded or applied\\); " + earlier,
          "result +FAILED"},
         false},
        {"a listing",
         {"--list-methods"},
         {},
         0,
         {"SaveRequest\\(\"PT-101\"\\) answered TRUE \\(data set kept in the frame's memory\\)",
          "data set +not saved \\(--list-methods leaves the data set in the work folder as it was\\); " + earlier,
          "result +success"},
         false},
        {"a trace over the registry", {"--trace", (Work() / "registry").string()}, {}, 2, {"result +FAILED"}, true},
        {"Ctrl-C before the start",
         {},
         holdStart,
         1,
         {"!! Ctrl-C before the run began: it ends with nothing done", "!! FAILED: interrupted \\(Ctrl-C\\)",
          "data set +NOT saved by this run \\(it ended before its first step\\); " + earlier,
          "interrupted +Ctrl-C before the run began: no step was taken", "result +FAILED \\(interrupted\\)"},
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string registry = ReadFile(Work() / "registry");
        const ino_t registryFile = inode(Work() / "registry");
        const Outcome outcome = Run(c.arguments, c.options);
        EXPECT_EQ(c.exitCode, outcome.exitCode) << outcome.out << outcome.err;
        EXPECT_TRUE(InOrder(outcome.out, c.lines));
        EXPECT_EQ(std::string::npos, outcome.out.find("UploadRequest")) << outcome.out;
        EXPECT_EQ(std::string::npos, outcome.out.find("(data set saved)")) << outcome.out;
        EXPECT_EQ(saved, ReadFile(DataSet())) << "the data set was replaced";
        if (c.registryKept)
        {
            EXPECT_EQ(registry, ReadFile(Work() / "registry")) << "the registry was written";
            EXPECT_EQ(registryFile, inode(Work() / "registry")) << "the registry was made anew";
        }
    }
}

// A run whose upload fails, because the simulated KR70 goes silent during
// it (a test hook: no answer after its first exchanges), never replaces the
// good data set an earlier run left: the DTM asks the frame to save after
// the failure, and the frame keeps that save (a new instance's data set) in
// its memory. The file stays byte for byte, the summary says that the run
// saved nothing, and the reason of the failure is on stderr too.
TEST_F(TestFrameDataSet, AFailedUploadNeverReplacesTheLastGoodDataSet)
{
    const Outcome good = Run({});
    ASSERT_EQ(0, good.exitCode) << good.out << good.err;
    const std::string saved = ReadFile(DataSet());
    ASSERT_GT(saved.size(), 1000u);
    // After the identity's command 0, and after a few of the upload's commands.
    for (const char* after : {"1", "4"})
    {
        SCOPED_TRACE(std::string("silent after ") + after + " exchanges");
        RunOptions silent;
        silent.environment = {{"KR70_TESTFRAME_TEST_SILENT_AFTER", after}};
        const Outcome failed = Run({}, silent);
        EXPECT_EQ(1, failed.exitCode) << failed.out << failed.err;
        EXPECT_EQ(saved, ReadFile(DataSet())) << "the failed run replaced the good data set";
        EXPECT_TRUE(InOrder(failed.out,
                            {"UploadRequest\\(upload-1\\) +TRUE", "OnUploadFinished\\(\"upload-1\", FALSE\\)",
                             "!! FAILED: IDtmOnlineParameter::UploadRequest: the DTM reported a failure", "== Summary",
                             "data set +NOT saved by this run \\(the upload failed: the DTM's data set holds nothing "
                             "of this run\\); [^\n]*PT-101.kr70data holds " + std::to_string(saved.size()) +
                                 " bytes, the data set as an earlier run left it",
                             "result +FAILED"}));
        EXPECT_EQ(std::string::npos, failed.out.find("saved by this run)")) << failed.out;
        EXPECT_EQ(std::string::npos, failed.out.find("data set written to")) << failed.out;
        // The log's entry in plain words; its source places only as logged (--calls).
        EXPECT_TRUE(InOrder(failed.out, {"NOT expected: FDT communication error; timeout: no answer from the "
                                         "device\n"}))
            << failed.out;
        EXPECT_FALSE(std::regex_search(failed.out, std::regex("NOT expected: [^\n]*\\.cpp:"))) << failed.out;
        EXPECT_TRUE(InOrder(failed.err, {"FAILED: IDtmOnlineParameter::UploadRequest: the DTM reported a failure"}))
            << failed.err;
    }
}

// A data set that is a symbolic link stays one and its target gets the
// run's data set, with the mode the user gave it; no temporary file is left
// in either folder.
TEST_F(TestFrameDataSet, AReplacedDataSetKeepsItsModeAndItsLink)
{
    const std::filesystem::path elsewhere = m_folder.Path() / "project";
    const std::filesystem::path target = elsewhere / "pt-101.data";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directories(Work());
    std::ofstream(target) << "an earlier data set";
    std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::create_symlink(target, DataSet());

    const Outcome outcome = Run({});
    ASSERT_EQ(0, outcome.exitCode) << outcome.out << outcome.err;
    EXPECT_TRUE(std::filesystem::is_symlink(DataSet()));
    const std::string written = ReadFile(target);
    EXPECT_GT(written.size(), 1000u) << written;
    EXPECT_TRUE(InOrder(outcome.out, {"data set +[^\n]*PT-101.kr70data \\(" + std::to_string(written.size()) +
                                      " bytes, saved by this run\\)"}));
    struct stat status{};
    ASSERT_EQ(0, ::stat(target.c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 07777);
    for (const std::filesystem::path& folder : {elsewhere, Work()})
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".tmp")) << entry.path();
}

// Started with its standard output and error closed, the run opens its
// files on other descriptors: the DTM's log holds none of the report and
// the HART trace holds only frames.
TEST_F(TestFrameDataSet, ClosedStandardStreamsLeaveTheFilesOfTheRunToTheirOwnContent)
{
    const std::filesystem::path trace = m_folder.Path() / "trace.txt";
    RunOptions closed;
    closed.closedStreams = {STDOUT_FILENO, STDERR_FILENO};
    const Outcome outcome = Run({"--trace", trace.string()}, closed);
    EXPECT_EQ(0, outcome.exitCode);
    EXPECT_GT(ReadFile(DataSet()).size(), 1000u);
    const std::string log = ReadFile(Work() / "appdata" / "Zenvard" / "DTMlogging" / "TarvonixKR70.log");
    EXPECT_FALSE(log.empty());
    for (const char* report : {"KR70 test frame", "== ", "-> ", "kr70-testframe:"})
        EXPECT_EQ(std::string::npos, log.find(report)) << report;
    std::istringstream lines(ReadFile(trace));
    int frames = 0;
    for (std::string line; std::getline(lines, line); ++frames)
        EXPECT_TRUE(std::regex_match(line, std::regex("[<>]( [0-9A-F]{2})+"))) << line;
    EXPECT_GT(frames, 10);
}

// Ctrl-C while DTM object 2 is released (the release held by a test hook):
// every step had been done, so the run ends as it would have, and says that
// the signal came with nothing left to stop.
TEST_F(TestFrameDataSet, ASignalDuringTheLastReleaseIsReportedWithNothingLeftToStop)
{
    RunOptions options = SignalOnceShown("the release of DTM object 2 holds until a signal");
    options.environment = {{"KR70_TESTFRAME_TEST_HOLD_RELEASE", "2"}};
    const Outcome outcome = Run({}, options);
    EXPECT_EQ(0, outcome.exitCode) << outcome.out << outcome.err;
    EXPECT_TRUE(outcome.signalled);
    EXPECT_TRUE(InOrder(outcome.out, {"== DTM object 2: release", "holds until a signal", "IDtm::PrepareToRelease +TRUE",
                                      "final IDtm::Release +0 references left", "DllCanUnloadNow +S_OK",
                                      "interrupt +Ctrl-C came during the release of DTM object 2 or the unload, "
                                      "when every step had been done: there was nothing left to stop",
                                      "result +success"}));
}

} // namespace
