// The files the test frame program is given to write (--trace, --snapshot)
// and the ones it checks before the device is touched: an output file that
// is a file the run writes itself (the data set, the registry, the DTM's
// log: by name or by another name of the same file) is refused before
// anything is written (exit code 2); a trace is opened only once every check
// has passed; a snapshot that is a folder or a control library that does not
// register the session's control fail the run before the DTM is created.
#include "TestFrameProgramRun.h"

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
using testframeprogram::ReadFile;
using testframeprogram::RunTestFrame;

using testframeprogram::Write;

class TestFrameOutputFiles : public testframeprogram::TestFrameWithWorkFolder
{
protected:
    TestFrameOutputFiles() : TestFrameWithWorkFolder("kr70-testframe-output-files") {}
};

// Each of the run's own files named as the trace (by its name, through a
// link, by the name the run will give it) or as the snapshot: refused with
// exit code 2 and the file as it was; a snapshot named as another format
// than SVG is refused too. So is an output that is a file the run reads (the
// libraries, a schema, the program itself), the other output, or the
// standard output where the report goes.
TEST_F(TestFrameOutputFiles, AnOutputFileThatIsAFileTheRunWritesIsRefusedBeforeAnythingIsWritten)
{
    // Stand-ins for the files the run reads (it reads none of them before
    // the refusal), so that a trace that is not refused destroys nothing of
    // the build.
    const std::filesystem::path library = m_folder.Path() / "libraries" / "dtm.so";
    const std::filesystem::path satellite = m_folder.Path() / "libraries" / "satellite.so";
    const std::filesystem::path control = m_folder.Path() / "libraries" / "online.so";
    const std::filesystem::path schemas = m_folder.Path() / "schemas";
    const std::filesystem::path picture = m_folder.Path() / "picture.svg";
    for (const std::filesystem::path& file : {library, satellite, control, schemas / "Ident.xml", picture})
        Write(file, "read by the run");
    const std::filesystem::path errorStream = m_folder.Path() / "stderr.svg";
    std::filesystem::create_symlink("/dev/stderr", errorStream);
    const struct
    {
        std::vector<std::string> arguments;
        const char* reason;
        std::filesystem::path kept; // empty: the stream
    } reads[] = {
        {{"--dtm", library.string(), "--trace", library.string()}, "--trace [^\n]* is the DTM library", library},
        {{"--satellite", satellite.string(), "--trace", satellite.string()},
         "--trace [^\n]* is the satellite library", satellite},
        {{"--ui", "online", "--online-ui", control.string(), "--trace", control.string()},
         "--trace [^\n]* is the online control library", control},
        {{"--schemas", schemas.string(), "--trace", (schemas / "Ident.xml").string()},
         "--trace [^\n]* is a file of the schema folder", schemas / "Ident.xml"},
        {{"--trace", KR70_TESTFRAME_PATH}, "--trace [^\n]* is this program", KR70_TESTFRAME_PATH},
        {{"--ui", "online", "--snapshot", picture.string(), "--trace", picture.string()},
         "--snapshot [^\n]* and --trace [^\n]* name the same file", picture},
        {{"--trace", "/dev/stdout"}, "--trace /dev/stdout is the standard output, where the report goes", {}},
        {{"--ui", "offline", "--snapshot", errorStream.string()}, "--snapshot [^\n]*stderr.svg is the standard error",
         {}},
    };
    for (const auto& c : reads)
    {
        SCOPED_TRACE(c.reason);
        const std::string before = c.kept.empty() ? std::string() : ReadFile(c.kept);
        // Without the built DTM library's --dtm: a case may give its own.
        std::vector<std::string> arguments = {"--work", Work().string()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Outcome outcome = RunTestFrame(arguments, m_folder.Path());
        EXPECT_EQ(2, outcome.exitCode) << outcome.out << outcome.err;
        EXPECT_TRUE(InOrder(outcome.err, {c.reason})) << outcome.err;
        EXPECT_EQ(std::string::npos, outcome.out.find("DllRegisterServer")) << outcome.out;
        EXPECT_FALSE(std::filesystem::exists(Work() / "registry")) << "the run wrote its registry";
        if (!c.kept.empty())
        {
            EXPECT_EQ(before, ReadFile(c.kept));
        }
    }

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
        // Found once the DTM's settings have been read, still before the
        // frame's registry is made anew.
        {{"--trace", log.string()}, "--trace [^\n]* is the DTM's log"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments[1]);
        const Outcome outcome = Run(c.arguments);
        EXPECT_EQ(2, outcome.exitCode) << outcome.out << outcome.err;
        EXPECT_TRUE(InOrder(outcome.err, {c.reason})) << outcome.err;
        EXPECT_EQ(std::string::npos, outcome.out.find("CoCreateInstance(")) << outcome.out;
        EXPECT_EQ("the data set of an earlier run", ReadFile(dataSet));
        EXPECT_EQ("the log of earlier runs\n", ReadFile(log));
        EXPECT_FALSE(std::filesystem::exists(Work() / "PT-102.kr70data"));
        EXPECT_EQ("the registry of an earlier run", ReadFile(registry)) << "the registry was written before the refusal";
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
    EXPECT_EQ("kept\n", ReadFile(trace));
}

// A snapshot FILE that is a folder and a control library that does not
// register the session's control are found before the DTM is created:
// exit code 1, no exchange with the device.
TEST_F(TestFrameOutputFiles, ASnapshotThatIsAFolderOrTheWrongControlLibraryFailsBeforeTheDeviceIsTouched)
{
    const std::filesystem::path folder = m_folder.Path() / "pictures.svg";
    std::filesystem::create_directories(folder);
    // With "%d" every picture the session may write is checked: a later
    // step's name that is a folder, a later step's folder that is missing.
    std::filesystem::create_directories(m_folder.Path() / "pics" / "pics-3.svg");
    std::filesystem::create_directories(m_folder.Path() / "snap-1");
    const struct
    {
        std::vector<std::string> arguments;
        const char* reason;
    } cases[] = {
        {{"--ui", "offline", "--offline-ui", KR70_OFFLINE_UI_LIBRARY_PATH, "--snapshot", folder.string()},
         "!! FAILED: the snapshot [^\n]*pictures.svg is a folder"},
        {{"--ui", "online", "--online-ui", KR70_ONLINE_UI_LIBRARY_PATH, "--snapshot",
          (m_folder.Path() / "pics" / "pics-%d.svg").string()},
         "!! FAILED: the snapshot [^\n]*pics/pics-3.svg is a folder"},
        {{"--ui", "online", "--online-ui", KR70_ONLINE_UI_LIBRARY_PATH, "--snapshot",
          (m_folder.Path() / "snap-%d" / "p.svg").string()},
         "!! FAILED: the snapshot folder [^\n]*snap-2 cannot be written: No such file or directory"},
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
