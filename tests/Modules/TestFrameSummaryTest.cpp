// The test frame's default report, as a field engineer reads it: the plan of
// the run and a summary that names the device, the values uploaded, the
// change applied and downloaded as before -> after, the data set saved and
// what the reloaded one holds, the device status in words, the wire's
// figures and the result, on at most 80 lines of at most 100 characters,
// the verdict first; the libraries, the registry and the COM and FDT call
// trace only with --calls. Through the real program in a process of its own.
#include "DtmTestSupport.h"
#include "TestFrameProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace
{

using testframeprogram::InOrder;
using testframeprogram::Outcome;
using testframeprogram::RunOptions;

class TestFrameSummary : public testframeprogram::TestFrameWithWorkFolder
{
protected:
    TestFrameSummary() : TestFrameWithWorkFolder("kr70-testframe-summary") {}

    // A run without --calls, as a user starts it.
    Outcome RunDefault(const std::vector<std::string>& more = {}) const
    {
        RunOptions options;
        options.calls = false;
        return Run(more, options);
    }
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size())
    {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// The report with each line broken for the width joined again (a further
// line of a label's value starts with 22 spaces, of a note with 9).
std::string Unwrapped(const std::string& text)
{
    return std::regex_replace(text, std::regex("\n {9,}"), " ");
}

// The characters of a UTF-8 line.
std::size_t Characters(const std::string& line)
{
    return static_cast<std::size_t>(
        std::count_if(line.begin(), line.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::size_t Count(const std::string& text, const std::regex& pattern)
{
    return static_cast<std::size_t>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
}

// The default run fits two screens and says what the engineer checks: the
// device's identity, the uploaded values, the damping value before -> after,
// the device status in words, the reloaded data set, the log entries the
// run brings about on purpose as expected ones, and at its end the tag, the
// change, the reloaded value and the result. No call, event, transaction id
// or "saturated" in it.
TEST_F(TestFrameSummary, TheDefaultRunIsAFieldEngineersSummaryOnAtMost80Lines)
{
    const Outcome outcome = RunDefault();
    ASSERT_EQ(0, outcome.exitCode) << outcome.out << outcome.err;
    const std::vector<std::string> lines = Lines(outcome.out);
    EXPECT_LE(lines.size(), 80u) << outcome.out;
    // Lines a terminal or a printout shows whole.
    for (const std::string& line : lines)
        EXPECT_LE(Characters(line), 100u) << line;
    // The libraries, the registry and the schemas are the developer's detail.
    for (const char* plan : {"DTM library", "satellite library", "registry ", "schema folder", "application data"})
        EXPECT_EQ(std::string::npos, outcome.out.find("  " + std::string(plan))) << plan << "\n" << outcome.out;
    const std::string unwrapped = Unwrapped(outcome.out);
    EXPECT_TRUE(InOrder(
        unwrapped,
        {"system tag +PT-101", "call trace +not shown \\(--calls shows", "== Summary\n  result +success\n",
         "device +Tarvonix KR70, tag \"KR70 PT1\": manufacturer 188, device type 125, device id 0x00A7C1, polling "
         "address 0, revision 1",
         "uploaded +tag \"KR70 PT1\", descriptor \"LINE4 DIFF PRESS\", damping \"2.500\" s, upper range value "
         "\"250.000\" kPa, lower range value \"5.000\" kPa",
         "changed +damping \"2.500\" s -> \"3.750\" s: applied to the data set and downloaded; the simulated KR70 holds "
         "3.750 s",
         "device status +[0-9]+ replies: 0 \\(no status bit set\\) in [0-9]+, first in the reply to command 0, 0x40 "
         "\\(configuration changed\\) in [0-9]+, first in the reply to command 34",
         "data set +[^\n]*PT-101.kr70data \\([0-9]+ bytes, saved by this run\\)",
         "reloaded +DTM object 2 loaded the data set: tag \"KR70 PT1\", damping \"3.750\" s; the same DTM tag",
         "DTM log +[^\n]*this run: [1-9][0-9]* expected entries that it brings about on purpose, listed below, no "
         "unexpected error\\)",
         "HART exchanges +[1-9][0-9]* \\("}))
        << outcome.out;
    EXPECT_TRUE(outcome.err.find("FAILED") == std::string::npos) << outcome.err;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[lines.size() - 2],
                                 std::regex("  PT-101 +damping \"2.500\" s -> \"3.750\" s, the reloaded data set "
                                            "holds \"3.750\" s")))
        << outcome.out;
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex("  result +success"))) << outcome.out;
    for (const char* absent : {"saturated", "\n  -> ", "\n  <- ", "channel:", "TransactionRequest", "OnProgress",
                               "== DTM object", "error entries"})
        EXPECT_EQ(std::string::npos, outcome.out.find(absent)) << absent << "\n" << outcome.out;
}

// --calls brings the call trace back before the same summary: each call
// with its answer and state, the DTM's events, the channel's requests and
// replies; a reply's device status is in words where it is not zero and
// differs from the previous reply's, so the download's configuration change
// is explained once, not on each of its replies.
TEST_F(TestFrameSummary, CallsShowsTheCallTraceAndExplainsEachDeviceStatusOnce)
{
    RunOptions options;
    options.calls = false;
    const Outcome outcome = Run({"--calls"}, options);
    ASSERT_EQ(0, outcome.exitCode) << outcome.out << outcome.err;
    EXPECT_GT(Lines(outcome.out).size(), 200u);
    EXPECT_TRUE(InOrder(outcome.out,
                        {"== Registration", "-> IDtmOnlineParameter::UploadRequest\\(upload-1\\) +TRUE",
                         "<- channel: TransactionRequest\\(\"[0-9a-f-]+\"\\) answered TRUE",
                         "channel: command 0: response code 0 \\(No command-specific errors\\), device status 0x00, "
                         "12 data bytes",
                         "<- IDtmEvents::OnUploadFinished\\(\"upload-1\", TRUE\\)",
                         "channel: command 34: response code 0 \\([^)]*\\), device status 0x40 \\(configuration "
                         "changed\\), 4 data bytes",
                         "-> final IDtm::Release +0 references left", "== Summary",
                         "changed +damping \"2.500\" s -> \"3.750\" s", "result +success"}))
        << outcome.out;
    EXPECT_EQ(1u, Count(outcome.out, std::regex("device status 0x40 \\(configuration changed\\)")));
    EXPECT_GT(Count(outcome.out, std::regex("device status 0x40, ")), 5u);
    EXPECT_EQ(std::string::npos, outcome.out.find("no status bit set),")) << "a zero status is given in words";
    EXPECT_EQ(std::string::npos, outcome.out.find("saturated")) << outcome.out;

    const Outcome help = RunDefault({"--help"});
    EXPECT_EQ(0, help.exitCode);
    EXPECT_NE(std::string::npos, help.out.find("  --calls           print the call trace on the standard output"))
        << help.out;
}

// A run that fails before the upload says so in its default output: the
// reason, and at its end the tag with nothing uploaded or reloaded.
TEST_F(TestFrameSummary, ARunThatFailsBeforeTheUploadSaysSoAtItsEnd)
{
    const Outcome outcome = RunDefault({"--method", "menu_zeroo"});
    EXPECT_EQ(1, outcome.exitCode) << outcome.out << outcome.err;
    EXPECT_LE(Lines(outcome.out).size(), 80u) << outcome.out;
    for (const std::string& line : Lines(outcome.out))
        EXPECT_LE(Characters(line), 100u) << line;
    EXPECT_TRUE(InOrder(Unwrapped(outcome.out),
                        {"!! FAILED: the DTM has no method \"menu_zeroo\"", "== Summary\n  result +FAILED\n",
                         "PT-101 +no value uploaded, no data set reloaded\n  result +FAILED"}))
        << outcome.out;
    // The reason also on stderr: a report sent into a file leaves it on the terminal.
    EXPECT_TRUE(InOrder(outcome.err, {"kr70-testframe: FAILED: the DTM has no method \"menu_zeroo\""})) << outcome.err;
    EXPECT_EQ(std::string::npos, outcome.out.find("uploaded +")) << outcome.out;
}

} // namespace
