// The test frame's user session (--ui online, --ui offline) asked to end at
// one of its steps by Ctrl-C or SIGTERM: from the step at which the signal
// came on, the session takes no further step that writes (online the zero
// trim is cancelled at its page, offline neither Apply nor the download
// follows), closes its control, and the DTM is released in the FDT order.
// The HART trace of each run is read: once the session has said that it
// stops (it names the number of frames traced by then), no request writes
// the device.
#include "TestFrameProgramRun.h"
#include "TestFrameWireTrace.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using testframeprogram::InOrder;
using testframeprogram::Outcome;
using testframeprogram::RunningProgram;
using testframeprogram::RunOptions;
using testframeprogram::RunTestFrame;
using testframeprogram::TraceRequest;

struct SessionCase
{
    const char* ui;
    // The session holds after this step (a test hook) until the signal,
    // which goes once the hold is printed.
    int step;
    int signal;
    // A write of the session that must not reach the device (online the zero
    // trim's command 37, offline the download's damping write, command 34).
    int forbiddenCommand;
};

std::string CaseName(const SessionCase& c)
{
    return std::string(c.ui) + "_step" + std::to_string(c.step) + (c.signal == SIGINT ? "_CtrlC" : "_SIGTERM");
}

void PrintTo(const SessionCase& c, std::ostream* out)
{
    *out << CaseName(c);
}

class TestFrameUserSessionInterrupt : public ::testing::TestWithParam<SessionCase>
{
protected:
    testsupport::TempFolder m_folder{"kr70-testframe-ui-interrupt"};
};

TEST_P(TestFrameUserSessionInterrupt, NoRequestWritesTheDeviceOnceTheStepAtWhichTheSignalCameHasEnded)
{
    const SessionCase& c = GetParam();
    const bool online = std::string(c.ui) == "online";
    const std::filesystem::path trace = m_folder.Path() / "trace.txt";
    const std::vector<std::string> arguments = {"--dtm",   KR70_DTM_LIBRARY_PATH, "--work", (m_folder.Path() / "work").string(),
                                                "--trace", trace.string(),        "--ui",   c.ui,
                                                online ? "--online-ui" : "--offline-ui",
                                                online ? KR70_ONLINE_UI_LIBRARY_PATH : KR70_OFFLINE_UI_LIBRARY_PATH};
    RunOptions options;
    options.environment = {{"KR70_TESTFRAME_TEST_HOLD_STEP", std::to_string(c.step)}};
    const std::string at = "== step " + std::to_string(c.step) + ": ";
    const std::string held = "the session holds after step " + std::to_string(c.step) + " until";
    options.watch = [&](const std::string& out, const std::string&, RunningProgram& program) {
        if (!program.Signalled() && out.find(held) != std::string::npos)
            program.Signal(c.signal);
    };
    const Outcome outcome = RunTestFrame(arguments, m_folder.Path(), options);
    const std::string name = c.signal == SIGINT ? "Ctrl-C" : "SIGTERM";
    EXPECT_EQ(1, outcome.exitCode) << outcome.out << outcome.err;
    EXPECT_TRUE(InOrder(outcome.out,
                        {at, held, "!! " + name + ": the user session takes no further step that writes to the device or "
                                            "edits the data set; it closes its control \\(when the DTM then asks "
                                            "the frame to save, the frame saves the data set as committed before\\) "
                                            "\\(the HART trace holds [0-9]+ frames\\)",
                         online ? "clicked \"Close\": the DTM asked the frame to close the control"
                                : "(clicked \"Cancel\"|the frame closed the control)",
                         "release in the FDT order \\(after the interrupt\\)", "IDtm::PrepareToRelease +TRUE",
                         "final IDtm::Release +0 references left", "DllCanUnloadNow +S_OK",
                         "!! FAILED: interrupted \\(" + name + "\\)", "interrupted +" + name,
                         "result +FAILED \\(interrupted\\)"}));
    // Cancelled at its first page, the zero trim says so in the singular.
    if (online && c.step == 5)
    {
        EXPECT_TRUE(InOrder(outcome.out, {"== step [0-9]+: the zero trim has ended after 1 page \\(cancelled\\)"}));
    }
    // Offline nothing after the signal is applied or downloaded.
    if (!online)
    {
        EXPECT_EQ(std::string::npos, outcome.out.find("the frame downloaded the data set")) << outcome.out;
        EXPECT_EQ(std::string::npos, outcome.out.find("DownloadRequest(download-ui)")) << outcome.out;
    }

    std::smatch stop;
    ASSERT_TRUE(std::regex_search(outcome.out, stop, std::regex("the HART trace holds ([0-9]+) frames")));
    const std::size_t before = std::stoul(stop[1].str());
    const std::vector<TraceRequest> requests = testframeprogram::ReadTraceRequests(trace);
    ASSERT_FALSE(requests.empty()) << "no request in the trace";
    for (const TraceRequest& request : requests)
    {
        if (request.command == c.forbiddenCommand)
            ADD_FAILURE() << "command " << c.forbiddenCommand << " reached the device (trace line " << request.line
                          << ")";
        if (request.line <= before)
            continue;
        EXPECT_TRUE(request.IsRead() || request.LeavesFixedCurrent())
            << "trace line " << request.line << ": command " << request.command
            << " writes the device after the session said that it stops";
    }
}

// Online, held after: the damping value written (the zero trim would
// follow), the zero trim's first page shown (it takes the cancel), its first
// page answered (the second takes the cancel; its command 37 would move the
// lower range value once the second page is answered). Offline, held after:
// the control opened, the value typed (Apply would follow), the value
// applied (the download would follow).
INSTANTIATE_TEST_SUITE_P(Steps, TestFrameUserSessionInterrupt,
                         ::testing::Values(SessionCase{"online", 3, SIGINT, 37}, SessionCase{"online", 5, SIGTERM, 37},
                                           SessionCase{"online", 6, SIGINT, 37},
                                           SessionCase{"offline", 1, SIGINT, 34},
                                           SessionCase{"offline", 3, SIGTERM, 34},
                                           SessionCase{"offline", 4, SIGINT, 34}),
                         [](const auto& info) { return CaseName(info.param); });

} // namespace
