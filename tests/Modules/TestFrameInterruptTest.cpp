// The test frame program ended the ways a terminal ends a program: Ctrl-C,
// SIGTERM, SIGHUP, a reader of its output that goes away, further signals
// while it ends; inside a method (with a transmitter that stays busy too) and
// outside one. Each run is the real program in a process of its own; the
// simulated transmitter's loop current is read from the run's summary and,
// where the output is gone, from the HART trace. The matrices are
// value-parameterised, one case per page or step (one program run each) and
// per page of the repeated rounds, so that CTest schedules each on its own.
#include "TestFrameProgramRun.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <ostream>
#include <regex>
#include <sstream>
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
using namespace std::chrono_literals;

const char* Name(int signal)
{
    return signal == SIGINT ? "Ctrl-C" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
}

// The numbers of the method pages of a run's output, in order.
std::vector<int> PageNumbers(const std::string& output, std::string::size_type from = 0,
                             std::string::size_type to = std::string::npos)
{
    static const std::regex page("method page ([0-9]+): ");
    std::vector<int> numbers;
    const std::string part = output.substr(from, to == std::string::npos ? to : to - from);
    for (auto it = std::sregex_iterator(part.begin(), part.end(), page); it != std::sregex_iterator(); ++it)
        numbers.push_back(std::stoi((*it)[1].str()));
    return numbers;
}

// Sends `signal` once the line "method page N: " has been printed.
RunOptions SignalAtPage(int page, int signal)
{
    RunOptions options;
    const std::string line = "method page " + std::to_string(page) + ": ";
    options.watch = [line, signal](const std::string& out, const std::string&, RunningProgram& program) {
        if (!program.Signalled() && out.find(line) != std::string::npos)
            program.Signal(signal);
    };
    return options;
}

// The device status byte of the last reply in a HART trace ("< " lines: the
// frame's bytes in hex, preambles first): the byte after the response code.
int LastDeviceStatus(const std::filesystem::path& trace)
{
    std::ifstream in(trace);
    std::string line;
    std::string last;
    while (std::getline(in, line))
        if (line.rfind("< ", 0) == 0)
            last = line.substr(2);
    std::vector<int> bytes;
    std::istringstream hex(last);
    std::string byte;
    while (hex >> byte)
        bytes.push_back(std::stoi(byte, nullptr, 16));
    std::size_t at = 0;
    while (at < bytes.size() && bytes[at] == 0xFF)
        ++at;
    // delimiter, long address (5 bytes), command, byte count, response code, status
    if (at >= bytes.size() || (bytes[at] & 0x80) == 0 || at + 9 >= bytes.size())
        return -1;
    return bytes[at + 9];
}

class TestFrameInterrupt : public ::testing::Test
{
protected:
    std::vector<std::string> Options(std::vector<std::string> more) const
    {
        std::vector<std::string> arguments = {"--dtm", KR70_DTM_LIBRARY_PATH, "--work",
                                              (m_folder.Path() / "work").string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }
    Outcome Run(std::vector<std::string> more, const RunOptions& options = {}) const
    {
        return RunTestFrame(Options(std::move(more)), m_folder.Path(), options);
    }
    // Runs the programs three at a time, each with a work folder of its own;
    // the outcomes in the order of `runs`.
    std::vector<Outcome> RunEach(const std::vector<std::string>& more, const std::vector<RunOptions>& runs) const
    {
        std::vector<Outcome> outcomes(runs.size());
        constexpr std::size_t kAtOnce = 3;
        for (std::size_t first = 0; first < runs.size(); first += kAtOnce)
        {
            std::vector<std::future<Outcome>> started;
            for (std::size_t i = first; i < runs.size() && i < first + kAtOnce; ++i)
            {
                std::vector<std::string> arguments = {"--dtm", KR70_DTM_LIBRARY_PATH, "--work",
                                                      (m_folder.Path() / ("work-" + std::to_string(i))).string()};
                arguments.insert(arguments.end(), more.begin(), more.end());
                started.push_back(std::async(std::launch::async, [this, arguments, &runs, i] {
                    return RunTestFrame(arguments, m_folder.Path(), runs[i]);
                }));
            }
            for (std::size_t i = 0; i < started.size(); ++i)
                outcomes[first + i] = started[i].get();
        }
        return outcomes;
    }

    testsupport::TempFolder m_folder{"kr70-testframe-interrupt"};
};

// A signal at one page of a method that fixes the output.
struct SignalAtAPage
{
    const OutputFixingMethod* method;
    int page;
    int signal;
};

void PrintTo(const SignalAtAPage& c, std::ostream* os)
{
    *os << Name(c.signal) << " at page " << c.page << " of " << c.method->method;
}

std::string CaseName(const ::testing::TestParamInfo<SignalAtAPage>& info)
{
    const int signal = info.param.signal;
    return std::string(info.param.method->method) + "_Page" + std::to_string(info.param.page) + "_" +
           (signal == SIGINT ? "CtrlC" : signal == SIGTERM ? "SIGTERM" : "SIGHUP");
}

// An undisturbed run of each method that fixes the output shows its pages
// where the cases below signal: all of them numbered from 1, the output fixed
// from a page on, the method's own command 40s, the abort method's count-down.
class TestFrameMethodPages : public TestFrameInterrupt, public ::testing::WithParamInterface<const OutputFixingMethod*>
{
};

TEST_P(TestFrameMethodPages, AnUndisturbedRunShowsThePagesTheInterruptCasesSignalAt)
{
    const OutputFixingMethod& method = *GetParam();
    const Outcome clean = Run(method.Arguments());
    ASSERT_EQ(0, clean.exitCode) << clean.out << clean.err;
    std::vector<int> every(static_cast<std::size_t>(method.pages));
    for (std::size_t i = 0; i < every.size(); ++i)
        every[i] = static_cast<int>(i) + 1;
    EXPECT_EQ(every, PageNumbers(clean.out)) << clean.out;
    const std::string command40 = "channel: command 40: response code";
    const std::string::size_type abort = clean.out.find("Leave fixed current mode");
    const std::string::size_type first = clean.out.find(command40);
    ASSERT_NE(std::string::npos, abort) << clean.out;
    ASSERT_LT(first, abort) << clean.out;
    const std::string before = clean.out.substr(0, abort);
    const std::string::size_type last = before.rfind(command40);
    int own = 0;
    for (std::string::size_type at = first; at != std::string::npos; at = before.find(command40, at + 1))
        ++own;
    EXPECT_EQ(method.ownCommand40s, own) << clean.out;
    EXPECT_EQ(method.firstFixed, PageNumbers(clean.out, first).front()) << clean.out;
    EXPECT_EQ(method.afterLastFixed, PageNumbers(clean.out, last).front()) << clean.out;
    EXPECT_TRUE(InOrder(clean.out, {"method page " + std::to_string(method.countDown) + ": Leave fixed current mode",
                                    "counts down by itself", "channel: command 40: response code 0 ",
                                    "method page " + std::to_string(method.countDown + 1) + ": ",
                                    "the method has ended", "loop current +[^\n]*not fixed", "result +success"}));
}

INSTANTIATE_TEST_SUITE_P(Methods, TestFrameMethodPages,
                         ::testing::Values(&kOutputFixingMethods[0], &kOutputFixingMethods[1]),
                         [](const auto& info) { return std::string(info.param->method); });

// Ctrl-C, SIGTERM and SIGHUP end the run in order at every page of the
// methods that fix the output, the abort method's count-down included: the
// method is cancelled (or its abort method waited for), the output is back to
// normal, the DTM is released in the FDT order, exit code 1. The last page is
// left out: the frame answers it at once and the method has ended when the
// signal comes. One run per page; the three signals take the pages in turn,
// so that each comes before the output is fixed and while it is fixed, and
// the count-downs get two of them (the frame acts on all three alike: only
// the name it prints differs).
class TestFrameEndSignal : public TestFrameInterrupt, public ::testing::WithParamInterface<SignalAtAPage>
{
};

std::vector<SignalAtAPage> EveryPageButTheLast()
{
    constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    std::vector<SignalAtAPage> cases;
    std::size_t turn = 0;
    for (const OutputFixingMethod& method : kOutputFixingMethods)
        for (int page = 1; page < method.pages; ++page)
            cases.push_back({&method, page, kSignals[turn++ % std::size(kSignals)]});
    return cases;
}

TEST_P(TestFrameEndSignal, AtAPageOfAMethodThatFixesTheOutputLeavesItNormal)
{
    const SignalAtAPage& c = GetParam();
    const Outcome outcome = Run(c.method->Arguments(), SignalAtPage(c.page, c.signal));
    ASSERT_TRUE(outcome.signalled) << "no page " << c.page << ":\n" << outcome.out;
    EXPECT_EQ(1, outcome.exitCode) << outcome.out << outcome.err;
    const std::string name = Name(c.signal);
    EXPECT_TRUE(InOrder(outcome.out, {name + ": ", "the method has ended", "loop current +[^\n]*not fixed",
                                      "release in the FDT order \\(after the failure\\)",
                                      "final IDtm::Release +0 references left",
                                      "!! FAILED: interrupted \\(" + name + "\\)", "interrupted +" + name,
                                      "result +FAILED \\(interrupted\\)"}));
}

INSTANTIATE_TEST_SUITE_P(Pages, TestFrameEndSignal, ::testing::ValuesIn(EveryPageButTheLast()), CaseName);

// A page that is shown when Ctrl-C (or SIGTERM) comes takes the cancel, not
// its scripted answer. The frame holds the page (a test hook) until the
// signal has come, so that it comes before the answer would go.
class TestFrameHeldPage : public TestFrameInterrupt, public ::testing::WithParamInterface<SignalAtAPage>
{
};

TEST_P(TestFrameHeldPage, APageShownWhenTheSignalComesIsAnsweredWithCancelNotItsScriptedAnswer)
{
    const SignalAtAPage& c = GetParam();
    const std::string scripted = c.method->answers[static_cast<std::size_t>(c.page - 1)];
    RunOptions options;
    options.environment = {{"KR70_TESTFRAME_TEST_HOLD_PAGE", std::to_string(c.page)}};
    const std::string held = "method page " + std::to_string(c.page) + " is held";
    options.watch = [&](const std::string& out, const std::string&, RunningProgram& program) {
        if (!program.Signalled() && out.find(held) != std::string::npos)
            program.Signal(c.signal);
    };
    const Outcome outcome = Run(c.method->Arguments(), options);
    ASSERT_TRUE(outcome.signalled) << outcome.out;
    EXPECT_EQ(1, outcome.exitCode) << outcome.out << outcome.err;
    EXPECT_TRUE(InOrder(outcome.out, {"method page " + std::to_string(c.page) + ": ", held,
                                      std::string(Name(c.signal)) + ": the method is cancelled at its page",
                                      "_SetMethodResponse\\(cancel\\) +TRUE", "the method has ended",
                                      "loop current +[^\n]*not fixed", "final IDtm::Release +0 references left",
                                      "result +FAILED \\(interrupted\\)"}));
    const std::string page = outcome.out.substr(std::min(outcome.out.size(), outcome.out.find(held)));
    EXPECT_EQ(std::string::npos, page.find("_SetMethodResponse(" + scripted + ")"))
        << "the page's scripted answer was handed on:\n" << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, TestFrameHeldPage,
    ::testing::Values(SignalAtAPage{&kOutputFixingMethods[0], 1, SIGINT},  // before the loop leaves automatic control
                      SignalAtAPage{&kOutputFixingMethods[0], 3, SIGINT},  // the choice of 20 mA, which command 40 would fix
                      SignalAtAPage{&kOutputFixingMethods[0], 3, SIGTERM},
                      SignalAtAPage{&kOutputFixingMethods[1], 5, SIGINT}), // the meter reading of the 4 mA point
    CaseName);

// A transmitter busy for ever at the abort method's command 40: a signal at
// any page once the output is fixed for the last time (the abort method's
// count-down included) cancels the abort method's count-downs as a user
// would; command 40 is sent each time, and the DTM gives up within its bound
// and says that the output may still be fixed; the run says so too and exits
// with 1. One run per page; Ctrl-C and SIGTERM take the pages in turn, so
// that each comes at a page of the method and at a count-down.
class TestFrameBusyAbort : public TestFrameInterrupt, public ::testing::WithParamInterface<SignalAtAPage>
{
};

std::vector<SignalAtAPage> EveryPageWhileTheOutputIsFixed()
{
    constexpr int kSignals[] = {SIGINT, SIGTERM};
    std::vector<SignalAtAPage> cases;
    std::size_t turn = 0;
    for (const OutputFixingMethod& method : kOutputFixingMethods)
        for (int page = method.afterLastFixed; page <= method.countDown; ++page)
            cases.push_back({&method, page, kSignals[turn++ % std::size(kSignals)]});
    return cases;
}

TEST_P(TestFrameBusyAbort, ATransmitterBusyForEverAtTheAbortsCommand40EndsWithinABoundAndSaysTheOutputMayBeFixed)
{
    const SignalAtAPage& c = GetParam();
    RunOptions options = SignalAtPage(c.page, c.signal);
    options.environment = {
        {"KR70_TESTFRAME_TEST_BUSY_COMMAND_40_AFTER", std::to_string(c.method->ownCommand40s)}};
    options.limit = 150s;
    const Outcome outcome = Run(c.method->Arguments(), options);
    ASSERT_TRUE(outcome.signalled) << outcome.out;
    EXPECT_EQ(1, outcome.exitCode) << outcome.out << outcome.err;
    // Three cancelled count-downs of three seconds at most, and the release.
    EXPECT_LT(outcome.afterSignal, 90s) << outcome.out;
    const std::string name = Name(c.signal);
    EXPECT_TRUE(InOrder(
        outcome.out,
        {"test hook +KR70_TESTFRAME_TEST_BUSY_COMMAND_40_AFTER", name + ": ",
         "cancelling the abort method's count-down: " + name,
         "channel: command 40: response code 32 \\(Device is busy\\)",
         "could not be returned to normal operation and may still be fixed", "the method has ended",
         "loop current +the simulated KR70's output is fixed at", "final IDtm::Release +0 references left",
         "!! FAILED: interrupted \\(" + name +
             "\\): the method \"[a-z_]+\" [^\n]*; its abort method could not return the output to "
             "normal: it may still be fixed",
         "output +may still be fixed", "result +FAILED \\(interrupted\\)"}));
}

INSTANTIATE_TEST_SUITE_P(Pages, TestFrameBusyAbort, ::testing::ValuesIn(EveryPageWhileTheOutputIsFixed()), CaseName);

// The reader of the output goes away while the output is fixed (`| head`):
// the run goes on to its end without its output, the loop test returns the
// output to normal (the trace shows the last reply without the "loop
// current fixed" bit) and the run says on stderr what happened.
TEST_F(TestFrameInterrupt, AClosedOutputDoesNotEndTheRunBeforeTheOutputIsNormal)
{
    const std::filesystem::path trace = m_folder.Path() / "trace.txt";
    std::vector<std::string> arguments = kOutputFixingMethods[0].Arguments();
    arguments.insert(arguments.end(), {"--trace", trace.string()});
    RunOptions options;
    bool closed = false;
    options.watch = [&](const std::string& out, const std::string&, RunningProgram& program) {
        if (!closed && out.find("fixed at 20.000 mA") != std::string::npos)
        {
            program.CloseOutput();
            closed = true;
        }
    };
    const Outcome outcome = Run(arguments, options);
    ASSERT_TRUE(closed) << outcome.out;
    EXPECT_EQ(0, outcome.killedBy) << "killed by signal " << outcome.killedBy;
    EXPECT_EQ(0, outcome.exitCode) << outcome.err;
    EXPECT_TRUE(InOrder(outcome.err, {"kr70-testframe: the output could not be written \\(Broken pipe\\); the run "
                                      "went on to its end: success"}));
    const int status = LastDeviceStatus(trace);
    ASSERT_GE(status, 0) << "no reply in the trace";
    EXPECT_EQ(0, status & 0x08) << "the last reply says that the loop current is fixed";
}

// Further signals while the run ends do not end it: each says on stderr
// what the run waits for; the output goes back to normal and the DTM is
// released in the FDT order. The page that says the output is fixed is held
// (a test hook) until the first signal has come, so that it finds the
// method's page and not the abort method's count-down that follows at once.
TEST_F(TestFrameInterrupt, FurtherSignalsSayWhatTheRunWaitsForAndDoNotEndIt)
{
    // The page holds until the first signal, the release of DTM object 1
    // until the third: each further signal lands while the run is ending.
    const OutputFixingMethod& method = kOutputFixingMethods[0];
    const std::string held = "method page " + std::to_string(method.firstFixed) + " is held";
    RunOptions options;
    options.environment = {{"KR70_TESTFRAME_TEST_HOLD_PAGE", std::to_string(method.firstFixed)},
                           {"KR70_TESTFRAME_TEST_HOLD_RELEASE", "1"}};
    int sent = 0;
    options.watch = [&](const std::string& out, const std::string& err, RunningProgram& program) {
        if (sent == 0 && out.find(held) != std::string::npos)
            program.Signal(SIGINT), ++sent;
        else if (sent == 1 && out.find("Ctrl-C: the method is cancelled at its page") != std::string::npos)
            program.Signal(SIGINT), ++sent;
        else if (sent == 2 && err.find("Ctrl-C again") != std::string::npos &&
                 out.find("the release of DTM object 1 holds until a signal") != std::string::npos)
            program.Signal(SIGTERM), ++sent;
    };
    const Outcome outcome = Run(method.Arguments(), options);
    EXPECT_EQ(3, sent) << outcome.out << outcome.err;
    EXPECT_EQ(1, outcome.exitCode) << outcome.out << outcome.err;
    EXPECT_TRUE(InOrder(outcome.err, {"kr70-testframe: Ctrl-C again: the run is ending and waits for [^\n]+\n",
                                      "kr70-testframe: SIGTERM again: the run is ending and waits for [^\n]+\n"}));
    EXPECT_TRUE(InOrder(outcome.out, {"Ctrl-C: the method is cancelled at its page", "the method has ended",
                                      "loop current +[^\n]*not fixed", "release in the FDT order \\(after the failure\\)",
                                      "final IDtm::Release +0 references left",
                                      "DllCanUnloadNow +S_OK", "result +FAILED \\(interrupted\\)"}));
}

// Ctrl-C or SIGTERM outside a method (the plain run, the user session) ends
// the current step, releases the DTM in the FDT order and prints the summary
// with "interrupted"; the exit code is 1. One run per case. The run is held
// (a test hook) before a step of its own or after a step of the user
// session, and the signal goes once the program says that it holds: it
// lands at that moment, however busy the machine is.
struct InterruptOutsideAMethod
{
    const char* name;
    std::vector<std::string> arguments;
    const char* hold;   // the test hook that holds the run
    std::string at;     // its value: the step held
    const char* held;   // what the program says when it holds there
    int signal;
    const char* object; // the DTM object released after the interrupt
};

void PrintTo(const InterruptOutsideAMethod& c, std::ostream* os)
{
    *os << Name(c.signal) << " once this is printed: " << c.held;
}

class TestFrameStepInterrupt : public TestFrameInterrupt,
                               public ::testing::WithParamInterface<InterruptOutsideAMethod>
{
};

TEST_P(TestFrameStepInterrupt, AnInterruptOutsideAMethodEndsTheStepReleasesTheDtmAndSaysInterrupted)
{
    const InterruptOutsideAMethod& c = GetParam();
    RunOptions options;
    options.environment = {{c.hold, c.at}};
    const std::string held = c.held;
    const int signal = c.signal;
    options.watch = [&](const std::string& out, const std::string& err, RunningProgram& program) {
        if (!program.Signalled() && (out + err).find(held) != std::string::npos)
            program.Signal(signal);
    };
    const Outcome outcome = Run(c.arguments, options);
    ASSERT_TRUE(outcome.signalled) << outcome.out;
    const std::string name = Name(c.signal);
    EXPECT_EQ(1, outcome.exitCode) << outcome.out << outcome.err;
    EXPECT_TRUE(InOrder(outcome.out,
                        {"!! " + name + ": the run ends after its current step",
                         "!! interrupted \\(" + name + "\\); the DTM is released before the run ends",
                         "== " + std::string(c.object) + ": release in the FDT order \\(after the interrupt\\)",
                         "IDtm::PrepareToRelease +TRUE", "final IDtm::Release +0 references left",
                         "DllCanUnloadNow +S_OK", "!! FAILED: interrupted \\(" + name + "\\)", "== Summary",
                         "interrupted +" + name + ": the run ended after its current step, with no DTM object left",
                         "result +FAILED \\(interrupted\\)"}));
}

constexpr char kHoldBefore[] = "KR70_TESTFRAME_TEST_HOLD_BEFORE";
constexpr char kHoldStep[] = "KR70_TESTFRAME_TEST_HOLD_STEP";

INSTANTIATE_TEST_SUITE_P(
    Steps, TestFrameStepInterrupt,
    ::testing::Values(
        InterruptOutsideAMethod{"Upload_CtrlC", {}, kHoldBefore, "work with the device",
                                "holds before the step \"work with the device\"", SIGINT, "DTM object 1"},
        InterruptOutsideAMethod{"Save_SIGTERM", {}, kHoldBefore, "release DTM object 1",
                                "holds before the step \"release DTM object 1\"", SIGTERM, "DTM object 1"},
        InterruptOutsideAMethod{"LoadBack_CtrlC", {}, kHoldBefore, "compare",
                                "holds before the step \"compare\"", SIGINT, "DTM object 2"},
        InterruptOutsideAMethod{"OnlineSession_SIGTERM",
                                {"--ui", "online", "--online-ui", KR70_ONLINE_UI_LIBRARY_PATH},
                                kHoldStep,
                                "2",
                                "the session holds after step 2",
                                SIGTERM,
                                "DTM object 1"},
        InterruptOutsideAMethod{"OfflineSession_CtrlC",
                                {"--ui", "offline", "--offline-ui", KR70_OFFLINE_UI_LIBRARY_PATH},
                                kHoldStep,
                                "1",
                                "the session holds after step 1",
                                SIGINT,
                                "DTM object 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Ctrl-C at the loop test's early pages, before and just after the output is
// fixed, and the plain list of methods, over and over: each run ends with its
// summary and exit code, never with a crash while the libraries are unloaded
// (no thread of theirs runs on when the frame unloads them). One case per
// page and one for the list, each with its rounds run three at a time.
// KR70_INTERRUPT_REPEAT sets the number of rounds (default 3).
class TestFrameRepeatedEnd : public TestFrameInterrupt, public ::testing::WithParamInterface<int>
{
protected:
    static int Rounds()
    {
        const char* repeat = std::getenv("KR70_INTERRUPT_REPEAT");
        return repeat != nullptr && std::atoi(repeat) > 0 ? std::atoi(repeat) : 3;
    }
};

TEST_P(TestFrameRepeatedEnd, CtrlCAtTheLoopTestsEarlyPagesAndAPlainListEndCleanlyEveryTime)
{
    const int page = GetParam(); // 0: the plain list of methods
    const std::size_t rounds = static_cast<std::size_t>(Rounds());
    const std::vector<Outcome> outcomes =
        page == 0 ? RunEach({"--list-methods"}, std::vector<RunOptions>(rounds))
                  : RunEach(kOutputFixingMethods[0].Arguments(),
                            std::vector<RunOptions>(rounds, SignalAtPage(page, SIGINT)));
    for (std::size_t round = 0; round < outcomes.size(); ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        const Outcome& outcome = outcomes[round];
        EXPECT_EQ(0, outcome.killedBy) << outcome.out << outcome.err;
        EXPECT_EQ(page == 0 ? 0 : 1, outcome.exitCode) << outcome.out << outcome.err;
        if (page != 0)
        {
            EXPECT_TRUE(outcome.signalled) << outcome.out;
            EXPECT_TRUE(InOrder(outcome.out, {"DllCanUnloadNow +S_OK", "result +FAILED \\(interrupted\\)"}));
        }
        EXPECT_EQ(std::string::npos, outcome.err.find("Sanitizer")) << outcome.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, TestFrameRepeatedEnd, ::testing::Values(1, 2, 4, 0), [](const auto& info) {
    return info.param == 0 ? std::string("ListOfMethods") : "CtrlCAtPage" + std::to_string(info.param);
});

} // namespace
