// The files the test frame program is given to write (--trace, --snapshot)
// and the ones it checks before the device is touched: an output file that
// is a file the run writes itself (the data set, the registry, the DTM's
// log: by name or by another name of the same file) is refused before
// anything is written (exit code 2); a trace is opened only once every check
// has passed; a snapshot that is a folder or a control library that does not
// register the session's control fail the run before the DTM is created.
#include "TestFrameProgramRun.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using testframeprogram::InOrder;
using testframeprogram::Outcome;
using testframeprogram::RunTestFrame;

std::string Read(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

class TestFrameOutputFiles : public ::testing::Test
{
protected:
    std::filesystem::path Work() const { return m_folder.Path() / "work"; }
    Outcome Run(std::vector<std::string> more) const
    {
        std::vector<std::string> arguments = {"--dtm", KR70_DTM_LIBRARY_PATH, "--work", Work().string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return RunTestFrame(arguments, m_folder.Path());
    }

    testsupport::TempFolder m_folder{"kr70-testframe-output-files"};
};

// Each of the run's own files named as the trace (by its name, through a
// link, by the name the run will give it) or as the snapshot: refused with
// exit code 2 and the file as it was; a snapshot named as another format
// than SVG is refused too.
TEST_F(TestFrameOutputFiles, AnOutputFileThatIsAFileTheRunWritesIsRefusedBeforeAnythingIsWritten)
{
    const std::filesystem::path dataSet = Work() / "PT-101.kr70data";
    const std::filesystem::path registry = Work() / "registry";
    const std::filesystem::path log = Work() / "appdata" / "Zenvard" / "DTMlogging" / "TarvonixKR70.log";
    const std::filesystem::path link = m_folder.Path() / "link-to-data-set";
    Write(dataSet, "the data set of an earlier run");
    Write(registry, "the registry of an earlier run");
    Write(log, "the log of earlier runs\n");
    std::filesystem::create_symlink(dataSet, link);
    const struct
    {
        std::vector<std::string> arguments;
        const char* reason;
    } cases[] = {
        {{"--trace", dataSet.string(), "--method", "nosuch"}, "--trace [^\n]* is the saved data set"},
        {{"--trace", link.string()}, "--trace [^\n]* is the saved data set"},
        {{"--trace", (Work() / "." / "registry").string()}, "--trace [^\n]* is the frame's registry"},
        {{"--tag", "PT-102", "--trace", (Work() / "PT-102.kr70data").string()}, "--trace [^\n]* is the saved data set"},
        {{"--ui", "offline", "--snapshot", (m_folder.Path() / "step.png").string()}, "the pictures are SVG"},
        // Found once the DTM's settings have been read: the frame's own
        // registry has been made anew by then.
        {{"--trace", log.string()}, "--trace [^\n]* is the DTM's log"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments[1]);
        const Outcome outcome = Run(c.arguments);
        EXPECT_EQ(2, outcome.exitCode) << outcome.out << outcome.err;
        EXPECT_TRUE(InOrder(outcome.err, {c.reason})) << outcome.err;
        EXPECT_EQ(std::string::npos, outcome.out.find("CoCreateInstance(")) << outcome.out;
        EXPECT_EQ("the data set of an earlier run", Read(dataSet));
        EXPECT_EQ("the log of earlier runs\n", Read(log));
        EXPECT_FALSE(std::filesystem::exists(Work() / "PT-102.kr70data"));
        if (c.arguments[1] != log.string())
        {
            EXPECT_EQ("the registry of an earlier run", Read(registry)) << "the registry was written before the refusal";
        }
    }
}

// A run that fails a check after the DTM was created (an unknown method)
// leaves the file named by --trace as it was: the trace is opened only
// once every check has passed.
TEST_F(TestFrameOutputFiles, TheTraceIsOpenedOnlyOnceEveryCheckHasPassed)
{
    const std::filesystem::path trace = m_folder.Path() / "trace.txt";
    Write(trace, "kept\n");
    const Outcome outcome = Run({"--trace", trace.string(), "--method", "nosuch"});
    EXPECT_EQ(1, outcome.exitCode) << outcome.out << outcome.err;
    EXPECT_TRUE(InOrder(outcome.out, {"!! FAILED: the DTM has no method \"nosuch\"",
                                      "HART trace +[^\n]*trace.txt \\(not written: the run ended before the work "
                                      "with the device\\)"}));
    EXPECT_EQ("kept\n", Read(trace));
}

// A snapshot FILE that is a folder and a control library that does not
// register the session's control are found before the DTM is created:
// exit code 1, no exchange with the device.
TEST_F(TestFrameOutputFiles, ASnapshotThatIsAFolderOrTheWrongControlLibraryFailsBeforeTheDeviceIsTouched)
{
    const std::filesystem::path folder = m_folder.Path() / "pictures.svg";
    std::filesystem::create_directories(folder);
    const struct
    {
        std::vector<std::string> arguments;
        const char* reason;
    } cases[] = {
        {{"--ui", "offline", "--offline-ui", KR70_OFFLINE_UI_LIBRARY_PATH, "--snapshot", folder.string()},
         "!! FAILED: the snapshot [^\n]*pictures.svg is a folder"},
        {{"--ui", "online", "--online-ui", KR70_OFFLINE_UI_LIBRARY_PATH},
         "!! FAILED: the control library [^\n]*KR70OfflineUI[^\n]* registers no class KR70OnlineUI.UICtrl"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reason);
        const Outcome outcome = Run(c.arguments);
        EXPECT_EQ(1, outcome.exitCode) << outcome.out << outcome.err;
        EXPECT_TRUE(InOrder(outcome.out, {c.reason, "result +FAILED"}));
        EXPECT_EQ(std::string::npos, outcome.out.find("CoCreateInstance(")) << outcome.out;
        EXPECT_EQ(std::string::npos, outcome.out.find("<- channel: ")) << outcome.out;
    }
}

} // namespace
