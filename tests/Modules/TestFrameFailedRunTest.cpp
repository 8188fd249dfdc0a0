// The test frame program's runs that fail: every run that created the DTM
// ends it in the FDT order (release, unload); a save that fails (the
// file-size limit reached) ends the scripted steps, and the summary says that
// this run did not save the data set and what the file holds; a file past
// the size limit fails its write instead of ending the process; with its
// output gone the lines that matter reach stderr, and a further signal
// during a method says that the run waits for the method.
#include "TestFrameProgramRun.h"

#include "support/TempFolder.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using testframeprogram::InOrder;
using testframeprogram::kOutputFixingMethods;
using testframeprogram::Outcome;
using testframeprogram::OutputFixingMethod;
using testframeprogram::RunningProgram;
using testframeprogram::RunOptions;
using testframeprogram::RunTestFrame;

std::string Read(const std::filesystem::path& file) { return testsupport::ReadFile(file.string()); }

class TestFrameFailedRun : public ::testing::Test
{
protected:
    std::filesystem::path Work() const { return m_folder.Path() / "work"; }
    Outcome Run(std::vector<std::string> more, const RunOptions& options = {}) const
    {
        std::vector<std::string> arguments = {"--dtm", KR70_DTM_LIBRARY_PATH, "--work", Work().string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return RunTestFrame(arguments, m_folder.Path(), options);
    }

    testsupport::TempFolder m_folder{"kr70-testframe-failed-run"};
};

// Under a file-size limit smaller than the data set (ulimit -f 8) the save
// the DTM asks for after the upload fails with the system's reason (the
// process is not ended by SIGXFSZ); neither the edit nor the download
// follows; the DTM is released
// in the FDT order and unloaded; the summary says that this run did not save
// the data set and what the file holds; the file is the earlier run's.
TEST_F(TestFrameFailedRun, AFailedSaveEndsTheStepsReleasesTheDtmAndSaysWhatTheFileHolds)
{
    const Outcome first = Run({});
    ASSERT_EQ(0, first.exitCode) << first.out << first.err;
    const std::filesystem::path dataSet = Work() / "PT-101.kr70data";
    const std::string saved = Read(dataSet);
    ASSERT_GT(saved.size(), 8192u);

    RunOptions limited;
    limited.fileSizeLimit = 8192;
    const Outcome outcome = Run({}, limited);
    EXPECT_EQ(0, outcome.killedBy) << "ended by signal " << outcome.killedBy << "\n" << outcome.out << outcome.err;
    EXPECT_EQ(1, outcome.exitCode) << outcome.out << outcome.err;
    EXPECT_TRUE(InOrder(outcome.out,
                        {"UploadRequest\\(upload-1\\) +TRUE",
                         "!! the save request cannot be carried out: the data set cannot be written to "
                         "[^\n]*PT-101.kr70data: [^\n]*File too large",
                         "!! the data set could not be saved \\([^\n]*\\); the run's further steps are not taken; the "
                         "DTM is released before the run ends",
                         "== DTM object 1: release in the FDT order \\(after the failure\\)",
                         "IDtm::PrepareToReleaseCommunication +TRUE", "IDtm::PrepareToRelease +TRUE",
                         "final IDtm::Release +0 references left", "DllCanUnloadNow +S_OK", "!! FAILED: ",
                         "data set +NOT saved by this run \\([^\n]*File too large[^\n]*\\); [^\n]*PT-101.kr70data "
                         "holds " + std::to_string(saved.size()) + " bytes",
                         "result +FAILED"}));
    EXPECT_EQ(std::string::npos, outcome.out.find("_ManageEditSession")) << outcome.out;
    EXPECT_EQ(std::string::npos, outcome.out.find("DownloadRequest")) << outcome.out;
    EXPECT_EQ(saved, Read(dataSet));
}

// A check that fails after the DTM was created (an unknown method) ends the
// DTM in the FDT order before the run fails.
TEST_F(TestFrameFailedRun, AnUnknownMethodEndsTheDtmInTheFdtOrder)
{
    const Outcome outcome = Run({"--method", "nosuch"});
    EXPECT_EQ(1, outcome.exitCode) << outcome.out << outcome.err;
    EXPECT_TRUE(InOrder(outcome.out, {"the DTM has no method \"nosuch\"[^\n]*; the DTM is released before the run ends",
                                      "== DTM object 1: release in the FDT order \\(after the failure\\)",
                                      "IDtm::PrepareToReleaseCommunication +TRUE", "IDtm::PrepareToRelease +TRUE",
                                      "final IDtm::Release +0 references left", "DllCanUnloadNow +S_OK",
                                      "!! FAILED: the DTM has no method \"nosuch\"", "result +FAILED"}));
}

// The output is gone (its reader went away) when Ctrl-C comes with the
// output fixed at 20 mA and the transmitter busy for ever at the abort
// method's command 40, and SIGTERM follows at once (a second SIGINT sent at
// once could merge with the first): stderr says
// that the method is cancelled, what the second one waits for (the
// method), the loop current, that the output may still be fixed,
// interrupted and the result. The frame holds the page that says the
// output is fixed (a test hook) until the signal has come: it would
// otherwise answer that page and the next one at once, and a signal that
// reached it a little later (a loaded machine) would find the abort
// method's count-down instead of the method's page.
TEST_F(TestFrameFailedRun, WithTheOutputGoneTheLinesThatMatterReachStderr)
{
    const OutputFixingMethod& method = kOutputFixingMethods[0];
    const std::string held = "method page " + std::to_string(method.firstFixed) + " is held";
    RunOptions options;
    options.environment = {{"KR70_TESTFRAME_TEST_BUSY_COMMAND_40_AFTER", std::to_string(method.ownCommand40s)},
                           {"KR70_TESTFRAME_TEST_HOLD_PAGE", std::to_string(method.firstFixed)}};
    options.watch = [&held](const std::string& out, const std::string&, RunningProgram& program) {
        if (!program.Signalled() && out.find(held) != std::string::npos)
        {
            program.CloseOutput();
            program.Signal(SIGINT);
            program.Signal(SIGTERM);
        }
    };
    const Outcome outcome = Run(method.Arguments(), options);
    ASSERT_TRUE(outcome.signalled) << "no held page:\n" << outcome.out << outcome.err;
    EXPECT_EQ(0, outcome.killedBy) << outcome.err;
    EXPECT_EQ(1, outcome.exitCode) << outcome.err;
    EXPECT_TRUE(InOrder(outcome.err,
                        {"kr70-testframe: (Ctrl-C|SIGTERM) again: the run is ending and waits for the method "}))
        << outcome.err;
    EXPECT_EQ(std::string::npos, outcome.err.find("waits for the current step to end")) << outcome.err;
    EXPECT_TRUE(InOrder(outcome.err, {"kr70-testframe: (Ctrl-C|SIGTERM): the method is cancelled at its page",
                                      "kr70-testframe: loop current: the simulated KR70's output is fixed at",
                                      "kr70-testframe: output: may still be fixed",
                                      "kr70-testframe: interrupted: (Ctrl-C|SIGTERM)",
                                      "kr70-testframe: result: FAILED \\(interrupted\\)",
                                      "kr70-testframe: the output could not be written \\(Broken pipe\\)"}))
        << outcome.err;
}

} // namespace
