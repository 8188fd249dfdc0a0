// The test frame program ended the ways a terminal ends a program: Ctrl-C,
// SIGTERM, SIGHUP, a reader of its output that goes away, further signals
// while it ends; inside a method (with a transmitter that stays busy too) and
// outside one. Each run is the real program in a process of its own; the
// simulated transmitter's loop current is read from the run's summary and,
// where the output is gone, from the HART trace.
#include "TestFrameProgramRun.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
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

// SIGTERM and SIGHUP end the run as Ctrl-C does at every page of the methods
// that fix the output, the abort method's count-down included: the method
// is cancelled (or its abort method waited for), the output is back to
// normal, the DTM is released in the FDT order, exit code 1.
class TestFrameEndSignal : public TestFrameInterrupt,
                           public ::testing::WithParamInterface<std::tuple<int, const OutputFixingMethod*>>
{
};

TEST_P(TestFrameEndSignal, AtAnyPageOfAMethodThatFixesTheOutputLeavesItNormal)
{
    const auto [signal, method] = GetParam();
    const std::vector<std::string> arguments = method->Arguments();
    const Outcome clean = Run(arguments);
    ASSERT_EQ(0, clean.exitCode) << clean.out << clean.err;
    const std::vector<int> pages = PageNumbers(clean.out);
    ASSERT_GE(pages.size(), 5u) << clean.out;
    ASSERT_TRUE(InOrder(clean.out, {"Leave fixed current mode", "counts down by itself"})) << "no count-down";
    // The last page is answered at once: the method has ended when the signal comes.
    std::vector<RunOptions> runs;
    for (std::size_t page = 1; page < pages.size(); ++page)
        runs.push_back(SignalAtPage(static_cast<int>(page), signal));
    const std::vector<Outcome> outcomes = RunEach(arguments, runs);
    for (std::size_t page = 1; page < pages.size(); ++page)
    {
        SCOPED_TRACE(std::string(method->method) + ", " + Name(signal) + " at page " + std::to_string(page));
        const Outcome& outcome = outcomes[page - 1];
        EXPECT_EQ(1, outcome.exitCode) << outcome.out << outcome.err;
        EXPECT_TRUE(InOrder(outcome.out, {std::string(Name(signal)) + ": ", "the method has ended",
                                          "loop current +[^\n]*not fixed",
                                          "release in the FDT order \\(after the failure\\)",
                                          "final IDtm::Release +0 references left",
                                          "!! FAILED: interrupted \\(" + std::string(Name(signal)) + "\\)",
                                          "interrupted +" + std::string(Name(signal)),
                                          "result +FAILED \\(interrupted\\)"}));
    }
}

INSTANTIATE_TEST_SUITE_P(SignalsAndMethods, TestFrameEndSignal,
                         ::testing::Combine(::testing::Values(SIGTERM, SIGHUP),
                                            ::testing::Values(&kOutputFixingMethods[0], &kOutputFixingMethods[1])),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == SIGTERM ? "SIGTERM" : "SIGHUP") + "_" +
                                    std::get<1>(info.param)->method;
                         });

// A page that is shown when Ctrl-C (or SIGTERM) comes takes the cancel, not
// its scripted answer. The frame holds the page (a test hook) until the
// signal has come, so that it comes before the answer would go.
TEST_F(TestFrameInterrupt, APageShownWhenTheSignalComesIsAnsweredWithCancelNotItsScriptedAnswer)
{
    const struct
    {
        const OutputFixingMethod& method;
        int page;
        int signal;
    } cases[] = {
        {kOutputFixingMethods[0], 1, SIGINT},  // before the loop leaves automatic control
        {kOutputFixingMethods[0], 3, SIGINT},  // the choice of 20 mA, which command 40 would fix
        {kOutputFixingMethods[0], 3, SIGTERM},
        {kOutputFixingMethods[1], 5, SIGINT},  // the meter reading of the 4 mA point
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.method.method) + ", " + Name(c.signal) + " at page " + std::to_string(c.page));
        const std::string scripted = c.method.answers[static_cast<std::size_t>(c.page - 1)];
        RunOptions options;
        options.environment = {{"KR70_TESTFRAME_TEST_HOLD_PAGE", std::to_string(c.page)}};
        const std::string held = "method page " + std::to_string(c.page) + " is held";
        options.watch = [&](const std::string& out, const std::string&, RunningProgram& program) {
            if (!program.Signalled() && out.find(held) != std::string::npos)
                program.Signal(c.signal);
        };
        const Outcome outcome = Run(c.method.Arguments(), options);
        EXPECT_EQ(1, outcome.exitCode) << outcome.out << outcome.err;
        EXPECT_TRUE(InOrder(outcome.out, {"method page " + std::to_string(c.page) + ": ", held,
                                          std::string(Name(c.signal)) + ": the method is cancelled at its page",
                                          "_SetMethodResponse\\(cancel\\) +TRUE", "the method has ended",
                                          "loop current +[^\n]*not fixed", "final IDtm::Release +0 references left",
                                          "result +FAILED \\(interrupted\\)"}));
        const std::string page = outcome.out.substr(outcome.out.find(held));
        EXPECT_EQ(std::string::npos, page.find("_SetMethodResponse(" + scripted + ")"))
            << "the page's scripted answer was handed on:\n" << outcome.out;
    }
}

// A transmitter busy for ever at the abort method's command 40: a signal at
// any page once the output is fixed (the abort method's count-down included)
// cancels the abort method's count-downs as a user would; command 40 is sent
// each time, and the DTM gives up within its bound and says that the output
// may still be fixed; the run says so too and exits with 1.
class TestFrameBusyAbort : public TestFrameInterrupt, public ::testing::WithParamInterface<const OutputFixingMethod*>
{
};

TEST_P(TestFrameBusyAbort, ATransmitterBusyForEverAtTheAbortsCommand40EndsWithinABoundAndSaysTheOutputMayBeFixed)
{
    const OutputFixingMethod& method = *GetParam();
    const Outcome clean = Run(method.Arguments());
    ASSERT_EQ(0, clean.exitCode) << clean.out << clean.err;
    // The pages from the method's last command 40 (the output fixed) up to
    // the abort method's count-down, and the command 40s before it.
    const std::string::size_type abort = clean.out.find("Leave fixed current mode");
    ASSERT_NE(std::string::npos, abort) << clean.out;
    const std::string before = clean.out.substr(0, abort);
    const std::string::size_type lastOwn = before.rfind("channel: command 40: response code");
    ASSERT_NE(std::string::npos, lastOwn) << clean.out;
    int own = 0;
    for (std::string::size_type at = before.find("channel: command 40: response code"); at != std::string::npos;
         at = before.find("channel: command 40: response code", at + 1))
        ++own;
    std::vector<int> pages = PageNumbers(clean.out, lastOwn, abort);
    pages.push_back(PageNumbers(clean.out, 0, abort + 30).back()); // the count-down
    std::vector<RunOptions> runs;
    std::vector<std::string> traces;
    for (const int page : pages)
    {
        for (const int signal : {SIGINT, SIGTERM})
        {
            RunOptions options = SignalAtPage(page, signal);
            options.environment = {{"KR70_TESTFRAME_TEST_BUSY_COMMAND_40_AFTER", std::to_string(own)}};
            options.limit = 150s;
            runs.push_back(options);
            traces.push_back(std::string(method.method) + ", " + Name(signal) + " at page " + std::to_string(page));
        }
    }
    const std::vector<Outcome> outcomes = RunEach(method.Arguments(), runs);
    for (std::size_t i = 0; i < runs.size(); ++i)
    {
        const int signal = i % 2 == 0 ? SIGINT : SIGTERM;
        SCOPED_TRACE(traces[i]);
        const Outcome& outcome = outcomes[i];
        EXPECT_EQ(1, outcome.exitCode) << outcome.out << outcome.err;
        // Three cancelled count-downs of three seconds at most, and the release.
        EXPECT_LT(outcome.afterSignal, 90s) << outcome.out;
        EXPECT_TRUE(InOrder(
            outcome.out,
            {"test hook +KR70_TESTFRAME_TEST_BUSY_COMMAND_40_AFTER",
             std::string(Name(signal)) + ": ",
             "cancelling the abort method's count-down: " + std::string(Name(signal)),
             "channel: command 40: response code 32 \\(Device is busy\\)",
             "could not be returned to normal operation and may still be fixed", "the method has ended",
             "loop current +the simulated KR70's output is fixed at",
             "final IDtm::Release +0 references left",
             "!! FAILED: interrupted \\(" + std::string(Name(signal)) +
                 "\\): the method \"[a-z_]+\" [^\n]*; its abort method could not return the output to "
                 "normal: it may still be fixed",
             "output +may still be fixed", "result +FAILED \\(interrupted\\)"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, TestFrameBusyAbort,
                         ::testing::Values(&kOutputFixingMethods[0], &kOutputFixingMethods[1]),
                         [](const auto& info) { return std::string(info.param->method); });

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
// released in the FDT order.
TEST_F(TestFrameInterrupt, FurtherSignalsSayWhatTheRunWaitsForAndDoNotEndIt)
{
    RunOptions options;
    int sent = 0;
    options.watch = [&](const std::string& out, const std::string& err, RunningProgram& program) {
        if (sent == 0 && out.find("fixed at 20.000 mA") != std::string::npos)
            program.Signal(SIGINT), ++sent;
        else if (sent == 1 && out.find("Ctrl-C: the method is cancelled at its page") != std::string::npos)
            program.Signal(SIGINT), ++sent;
        else if (sent == 2 && err.find("Ctrl-C again") != std::string::npos &&
                 out.find("release in the FDT order (after the failure)") != std::string::npos)
            program.Signal(SIGTERM), ++sent;
    };
    const Outcome outcome = Run(kOutputFixingMethods[0].Arguments(), options);
    EXPECT_EQ(3, sent) << outcome.out << outcome.err;
    EXPECT_EQ(1, outcome.exitCode) << outcome.out << outcome.err;
    EXPECT_TRUE(InOrder(outcome.err, {"kr70-testframe: Ctrl-C again: the run is ending and waits for [^\n]+\n",
                                      "kr70-testframe: SIGTERM again: the run is ending and waits for [^\n]+\n"}));
    EXPECT_TRUE(InOrder(outcome.out, {"Ctrl-C: the method is cancelled at its page", "the method has ended",
                                      "loop current +[^\n]*not fixed", "final IDtm::Release +0 references left",
                                      "DllCanUnloadNow +S_OK", "result +FAILED \\(interrupted\\)"}));
}

// Ctrl-C or SIGTERM outside a method (the plain run, the user session) ends
// the current step, releases the DTM in the FDT order and prints the summary
// with "interrupted"; the exit code is 1.
TEST_F(TestFrameInterrupt, AnInterruptOutsideAMethodEndsTheStepReleasesTheDtmAndSaysInterrupted)
{
    const struct
    {
        std::vector<std::string> arguments;
        const char* at; // the signal goes once this text is printed
        int signal;
        const char* object; // the DTM object released after the interrupt
    } cases[] = {
        {{}, "IDtmOnlineParameter::UploadRequest(upload-1)", SIGINT, "DTM object 1"},
        {{}, "IPersistStreamInit::Save(clear dirty)", SIGTERM, "DTM object 1"},
        {{}, "DTM object 2: the saved data set loaded back", SIGINT, "DTM object 2"},
        {{"--ui", "online", "--online-ui", KR70_ONLINE_UI_LIBRARY_PATH}, "== step 2: ", SIGTERM, "DTM object 1"},
        {{"--ui", "offline", "--offline-ui", KR70_OFFLINE_UI_LIBRARY_PATH}, "== step 1: ", SIGINT, "DTM object 1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(Name(c.signal)) + " at " + c.at);
        RunOptions options;
        const std::string at = c.at;
        const int signal = c.signal;
        options.watch = [&](const std::string& out, const std::string&, RunningProgram& program) {
            if (!program.Signalled() && out.find(at) != std::string::npos)
                program.Signal(signal);
        };
        const Outcome outcome = Run(c.arguments, options);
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
}

// Ctrl-C at the loop test's early pages, before and just after the output is
// fixed, and the plain list of methods, over and over: each run ends with its
// summary and exit code, never with a crash while the libraries are unloaded
// (no thread of theirs runs on when the frame unloads them).
// KR70_INTERRUPT_REPEAT sets the number of rounds (default 3).
TEST_F(TestFrameInterrupt, CtrlCAtTheLoopTestsEarlyPagesAndAPlainListEndCleanlyEveryTime)
{
    const char* repeat = std::getenv("KR70_INTERRUPT_REPEAT");
    const int rounds = repeat != nullptr && std::atoi(repeat) > 0 ? std::atoi(repeat) : 3;
    std::vector<RunOptions> runs;
    std::vector<std::string> traces;
    for (int round = 0; round < rounds; ++round)
        for (const int page : {1, 2, 4})
        {
            runs.push_back(SignalAtPage(page, SIGINT));
            traces.push_back("round " + std::to_string(round) + ", Ctrl-C at page " + std::to_string(page));
        }
    const std::vector<Outcome> outcomes = RunEach(kOutputFixingMethods[0].Arguments(), runs);
    for (std::size_t i = 0; i < outcomes.size(); ++i)
    {
        SCOPED_TRACE(traces[i]);
        const Outcome& outcome = outcomes[i];
        EXPECT_EQ(0, outcome.killedBy) << outcome.out << outcome.err;
        EXPECT_EQ(1, outcome.exitCode) << outcome.out << outcome.err;
        EXPECT_TRUE(InOrder(outcome.out, {"DllCanUnloadNow +S_OK", "result +FAILED \\(interrupted\\)"}));
        EXPECT_EQ(std::string::npos, outcome.err.find("Sanitizer")) << outcome.err;
    }
    const std::vector<Outcome> listed = RunEach({"--list-methods"}, std::vector<RunOptions>(static_cast<std::size_t>(rounds)));
    for (const Outcome& outcome : listed)
    {
        EXPECT_EQ(0, outcome.killedBy) << outcome.out << outcome.err;
        EXPECT_EQ(0, outcome.exitCode) << outcome.out << outcome.err;
        EXPECT_EQ(std::string::npos, outcome.err.find("Sanitizer")) << outcome.err;
    }
}

} // namespace
