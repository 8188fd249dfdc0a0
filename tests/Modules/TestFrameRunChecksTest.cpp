// What the test frame program checks and guards so that a run writes only
// what it means to: every write of the trace checked (a failed one ends the
// run, and the summary counts what reached the file); no output over a file
// the run reads or maps; one run per work folder; outputs that would block
// or are no files refused, and a signal that ends the run between opening
// the outputs and the upload; data-set paths of other kinds refused before
// the DTM is created; temporary files of a killed save removed by the next
// run; and the smaller points (checks before any effect, /dev/null for a
// user without rights, control characters and shared file names of tags).
// Each case runs the real program in a process of its own.
#include "TestFrameProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using testframeprogram::InOrder;
using testframeprogram::Outcome;
using testframeprogram::ReadFile;
using testframeprogram::RunningProgram;
using testframeprogram::RunOptions;
using testframeprogram::RunTestFrame;

using testframeprogram::Write;

std::size_t Lines(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class TestFrameRunChecks : public testframeprogram::TestFrameWithWorkFolder
{
protected:
    TestFrameRunChecks() : TestFrameWithWorkFolder("kr70-testframe-run-checks") {}
    std::filesystem::path DataSet() const { return Work() / "PT-101.kr70data"; }
};

// A write of the trace that fails (past the file-size limit: EFBIG, the
// first one short) ends the run with exit code 1 and the system's reason,
// and the summary counts the frames that reached the file, not those on the
// wire. The limit lies between the registry's size and the trace's: the
// registry is written whole, the trace is cut during the upload.
TEST_F(TestFrameRunChecks, AFailedWriteOfTheTraceEndsTheRunAndTheSummaryCountsWhatWasWritten)
{
    const std::filesystem::path trace = m_folder.Path() / "trace.txt";
    const Outcome good = Run({"--trace", trace.string()});
    ASSERT_EQ(0, good.exitCode) << good.out << good.err;
    const std::uintmax_t registry = std::filesystem::file_size(Work() / "registry");
    const std::uintmax_t whole = std::filesystem::file_size(trace);
    ASSERT_LT(registry + 512, whole) << "the registry is as large as the trace: no limit cuts the trace alone";

    RunOptions limited;
    limited.fileSizeLimit = registry + 256;
    const Outcome outcome = Run({"--trace", trace.string()}, limited);
    EXPECT_EQ(0, outcome.killedBy) << outcome.out << outcome.err;
    EXPECT_EQ(1, outcome.exitCode) << outcome.out << outcome.err;
    const std::string written = ReadFile(trace);
    EXPECT_LE(written.size(), limited.fileSizeLimit);
    EXPECT_TRUE(InOrder(outcome.out, {"!! FAILED: the HART trace [^\n]*trace.txt cannot be written: File too large \\(" +
                                          std::to_string(Lines(written)) + " of [0-9]+ frames written\\)",
                                      "HART trace +[^\n]*trace.txt \\(" + std::to_string(Lines(written)) +
                                          " of [0-9]+ frames written: a write FAILED: File too large\\)",
                                      "result +FAILED"}));
    EXPECT_EQ(std::string::npos, outcome.out.find("DownloadRequest")) << outcome.out;
}

// An output over a file the run reads: the files beside the DTM library
// that the DTM reads (here a copy of its XML/ and NLS/ beside a link to the
// built library, which the loader then names), and a library the program has
// mapped (a copy of a system library preloaded into it). Refused with exit
// code 2 before any effect; the file as it was.
TEST_F(TestFrameRunChecks, AnOutputOverAFileTheRunReadsOrMapsIsRefused)
{
    const std::filesystem::path built = std::filesystem::path(KR70_DTM_LIBRARY_PATH).parent_path();
    const std::filesystem::path copy = m_folder.Path() / "dtm";
    std::filesystem::create_directories(copy);
    std::filesystem::copy(built / "XML", copy / "XML", std::filesystem::copy_options::recursive);
    std::filesystem::copy(built / "NLS", copy / "NLS", std::filesystem::copy_options::recursive);
    std::filesystem::create_symlink(KR70_DTM_LIBRARY_PATH, copy / "TarvonixKR70.so");
    // A small library every program maps: a copy of it, preloaded.
    std::filesystem::path system;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line) && system.empty();)
        if (const std::size_t slash = line.find('/'); slash != std::string::npos && line.find("/libm.so") != std::string::npos)
            system = line.substr(slash);
    ASSERT_FALSE(system.empty()) << "no libm mapped";
    const std::filesystem::path preloaded = m_folder.Path() / "libpreloaded.so";
    std::filesystem::copy_file(system, preloaded);
    const char* asan = std::getenv("ASAN_OPTIONS");
    RunOptions preload;
    preload.environment = {{"LD_PRELOAD", preloaded.string()},
                           {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"}};
    const struct
    {
        std::filesystem::path output;
        RunOptions options;
        const char* reason;
    } cases[] = {
        {copy / "XML" / "DTMInfo.xml", {}, "--trace [^\n]*DTMInfo.xml is a file beside the DTM library that it reads"},
        {copy / "XML" / "DTMSettings.xml", {}, "--trace [^\n]*DTMSettings.xml is a file beside the DTM library"},
        {copy / "NLS" / "Language.xml", {}, "--trace [^\n]*Language.xml is a file beside the DTM library"},
        {preloaded, preload, "--trace [^\n]*libpreloaded.so is a library this program has mapped"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.output.string());
        ASSERT_TRUE(std::filesystem::exists(c.output));
        const std::string before = ReadFile(c.output);
        const Outcome outcome = RunTestFrame({"--dtm", (copy / "TarvonixKR70.so").string(), "--work",
                                              Work().string(), "--trace", c.output.string()},
                                             m_folder.Path(), c.options);
        EXPECT_EQ(2, outcome.exitCode) << outcome.out << outcome.err;
        EXPECT_TRUE(InOrder(outcome.err, {c.reason})) << outcome.err;
        EXPECT_EQ(before, ReadFile(c.output));
        EXPECT_FALSE(std::filesystem::exists(Work())) << "the work folder was made before the refusal";
    }
}

// A second run on a work folder that a run holds is refused at once (exit
// code 2), naming the running one by its process id; the first, held after
// it took the folder, then ends on its signal.
TEST_F(TestFrameRunChecks, ASecondRunOnAWorkFolderInUseIsRefusedNamingTheRunningOne)
{
    RunOptions options;
    options.environment = {{"KR70_TESTFRAME_TEST_HOLD_BEFORE", "register"}};
    Outcome second;
    pid_t first = 0;
    options.watch = [&](const std::string&, const std::string& err, RunningProgram& program) {
        if (program.Signalled() || err.find("holds before the step \"register\"") == std::string::npos)
            return;
        first = program.Pid();
        second = Run({"--list-methods"});
        program.Signal(SIGINT);
    };
    const Outcome outcome = Run({}, options);
    ASSERT_NE(0, first) << outcome.out << outcome.err;
    EXPECT_EQ(2, second.exitCode) << second.out << second.err;
    EXPECT_TRUE(InOrder(second.err, {"the work folder [^\n]* is in use by another run of the test frame \\(process " +
                                     std::to_string(first) + "\\)"}))
        << second.err;
    EXPECT_EQ(std::string::npos, second.out.find("DllRegisterServer")) << second.out;
    EXPECT_EQ(1, outcome.exitCode) << outcome.out << outcome.err;
    EXPECT_TRUE(InOrder(outcome.out, {"result +FAILED \\(interrupted\\)"}));
}

// Outputs that would block or are no files: a FIFO without a reader and a
// device that is neither a terminal nor /dev/null are refused (exit code 2)
// at once; the run does not wait for a reader.
TEST_F(TestFrameRunChecks, AnOutputThatIsNoRegularFileIsRefusedWithoutBlocking)
{
    const std::filesystem::path fifo = m_folder.Path() / "trace.fifo";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0644));
    const std::filesystem::path snapshotFifo = m_folder.Path() / "step.svg";
    ASSERT_EQ(0, ::mkfifo(snapshotFifo.c_str(), 0644));
    const struct
    {
        std::vector<std::string> arguments;
        const char* reason;
    } cases[] = {
        {{"--trace", fifo.string()}, "--trace [^\n]*trace.fifo is a FIFO \\(named pipe\\)"},
        {{"--trace", "/dev/full"}, "--trace /dev/full: it is a character device, neither a regular file, a terminal "
                                   "nor /dev/null"},
        {{"--ui", "offline", "--snapshot", snapshotFifo.string()}, "--snapshot [^\n]*step.svg is a FIFO"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments[1]);
        RunOptions options;
        options.limit = std::chrono::seconds(50);
        const Outcome outcome = Run(c.arguments, options);
        EXPECT_EQ(2, outcome.exitCode) << outcome.out << outcome.err;
        EXPECT_TRUE(InOrder(outcome.err, {c.reason})) << outcome.err;
        EXPECT_EQ(std::string::npos, outcome.out.find("UploadRequest")) << outcome.out;
    }
}

// A signal that comes after the outputs were opened ends the run at the
// checkpoint before the upload: nothing is uploaded, the data set is not
// replaced, the trace holds no frame.
TEST_F(TestFrameRunChecks, ASignalAfterTheOutputsWereOpenedEndsTheRunBeforeTheUpload)
{
    const std::filesystem::path trace = m_folder.Path() / "trace.txt";
    const Outcome outcome = Run({"--trace", trace.string()}, testframeprogram::SignalWhenHeldBefore("work with the device", SIGTERM));
    EXPECT_TRUE(outcome.signalled);
    EXPECT_EQ(1, outcome.exitCode) << outcome.out << outcome.err;
    EXPECT_EQ(std::string::npos, outcome.out.find("UploadRequest")) << outcome.out;
    EXPECT_TRUE(InOrder(outcome.out, {"!! SIGTERM: the run ends after its current step",
                                      "== DTM object 1: release in the FDT order \\(after the interrupt\\)",
                                      "HART trace +[^\n]*trace.txt \\(0 frames\\)", "result +FAILED \\(interrupted\\)"}));
    EXPECT_FALSE(std::filesystem::exists(DataSet()));
    EXPECT_EQ("", ReadFile(trace));
}

// A data-set path that is not a regular file or a link to one is refused
// (exit code 2) before the DTM is created, with its kind; the path stays as
// it was (a link stays a link to the same place). A dangling link is
// refused too: the file it names may have moved or its medium may be
// missing, and a new file made there would be found by nobody.
TEST_F(TestFrameRunChecks, ADataSetPathOfAnotherKindIsRefusedWithItsKind)
{
    std::filesystem::create_directories(Work());
    const struct
    {
        const char* tag;
        const char* kind;
        std::function<void(const std::filesystem::path&)> make;
    } cases[] = {
        {"dangling", "is a symbolic link to [^\n]*gone.kr70data, which does not exist \\(a dangling link\\)",
         [this](const std::filesystem::path& p) { std::filesystem::create_symlink(m_folder.Path() / "gone.kr70data", p); }},
        {"fifo", "is a FIFO \\(named pipe\\)", [](const std::filesystem::path& p) { ::mkfifo(p.c_str(), 0644); }},
        {"folder", "is a folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
        // A device node of the test's own where the test may make one
        // (root: a null device in the work folder), never the system's to
        // a root who may replace it: a run that replaced its path would
        // replace only the test's node. A user who may not make one gets a
        // link to /dev/null, which that user cannot replace; root without
        // the right a link to a FIFO of the test's own.
        {"device", "(is|leads to) a (character device|FIFO)",
         [this](const std::filesystem::path& p) {
             if (::geteuid() != 0)
                 std::filesystem::create_symlink("/dev/null", p);
             else if (::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
             {
                 ::mkfifo((m_folder.Path() / "a-fifo").c_str(), 0644);
                 std::filesystem::create_symlink(m_folder.Path() / "a-fifo", p);
             }
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tag);
        const std::filesystem::path path = Work() / (std::string(c.tag) + ".kr70data");
        c.make(path);
        struct stat before{};
        ASSERT_EQ(0, ::lstat(path.c_str(), &before));
        const Outcome outcome = Run({"--tag", c.tag});
        EXPECT_EQ(2, outcome.exitCode) << outcome.out << outcome.err;
        EXPECT_TRUE(InOrder(outcome.err, {"the data set [^\n]*" + std::string(c.tag) + ".kr70data " + c.kind}))
            << outcome.err;
        EXPECT_EQ(std::string::npos, outcome.out.find("CoCreateInstance(")) << outcome.out;
        struct stat after{};
        ASSERT_EQ(0, ::lstat(path.c_str(), &after));
        EXPECT_EQ(before.st_mode, after.st_mode);
        EXPECT_EQ(before.st_ino, after.st_ino);
    }
    if (::geteuid() != 0)
    {
        // Not for root, who reads every file.
        const std::filesystem::path unreadable = Work() / "unreadable.kr70data";
        Write(unreadable, "an earlier run's data set");
        ::chmod(unreadable.c_str(), 0);
        const Outcome outcome = Run({"--tag", "unreadable"});
        EXPECT_EQ(2, outcome.exitCode) << outcome.out << outcome.err;
        EXPECT_TRUE(InOrder(outcome.err, {"unreadable.kr70data cannot be read: Permission denied"}));
        ::chmod(unreadable.c_str(), 0644);
        EXPECT_EQ("an earlier run's data set", ReadFile(unreadable));
    }
}

// The temporary files of a save that was killed before its rename
// (".kr70-replace.tmp.PID.N" beside the data set) are removed by the next
// run in the folder when their process is gone; one of a living process
// stays.
TEST_F(TestFrameRunChecks, TheTemporaryFilesOfAKilledSaveAreRemovedByTheNextRun)
{
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const std::filesystem::path stale = Work() / (".kr70-replace.tmp." + std::to_string(gone) + ".1");
    const std::filesystem::path living = Work() / (".kr70-replace.tmp." + std::to_string(::getpid()) + ".1");
    Write(stale, "half a data set");
    Write(living, "a save going on");
    const Outcome outcome = Run({"--list-methods"});
    EXPECT_EQ(0, outcome.exitCode) << outcome.out << outcome.err;
    EXPECT_TRUE(InOrder(outcome.out, {"removed +[^\n]*" + stale.filename().string() +
                                      " \\(a temporary file of a run that was killed while it saved the data set\\)"}));
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(living));
}

// The smaller points: an output over the DTM's log is refused before the
// work folder is made; a control character in --tag is refused and shown
// escaped; tags that share a data set's file name are told so.
TEST_F(TestFrameRunChecks, ChecksComeBeforeAnyEffectAndTagsAreShownAsTheyAre)
{
    const std::filesystem::path log = Work() / "appdata" / "Zenvard" / "DTMlogging" / "TarvonixKR70.log";
    const Outcome overLog = Run({"--trace", log.string()});
    EXPECT_EQ(2, overLog.exitCode) << overLog.out << overLog.err;
    EXPECT_TRUE(InOrder(overLog.err, {"--trace [^\n]* is the DTM's log"}));
    EXPECT_FALSE(std::filesystem::exists(Work())) << "the work folder was made before the refusal";

    const Outcome control = Run({"--tag", "PT\x1b[2J-101"});
    EXPECT_EQ(2, control.exitCode) << control.out << control.err;
    EXPECT_TRUE(InOrder(control.err, {"--tag PT\\?\\[2J-101 holds the control character \\\\x1b"})) << control.err;
    EXPECT_EQ(std::string::npos, (control.out + control.err).find('\x1b'));

    const Outcome shared = Run({"--tag", "A/B", "--list-methods"});
    EXPECT_EQ(0, shared.exitCode) << shared.out << shared.err;
    EXPECT_TRUE(InOrder(shared.out, {"system tag +A/B", "data set file +A_B.kr70data \\(in the file name the tag's '/', "
                                                       "'\\\\' and ':' become '_': tags that differ only there share "
                                                       "this data set\\)"}));
}

// Whether the user may reach each of the paths (with the access mode given:
// every folder on the way entered), found out in a child process that takes
// the user's identity.
bool UserReaches(uid_t user, gid_t group, const std::vector<std::pair<std::filesystem::path, int>>& paths)
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)
            ::_exit(2);
        for (const auto& [path, mode] : paths)
            if (::access(path.c_str(), mode) != 0)
                ::_exit(1);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What a run needs from the build and the source tree, copied into `folder`
// (which any user may reach): the program and its launcher, the platform
// library, the DTM library with the files beside it, the satellite library
// and the schemas. The command line's start and the library path that run
// the copy.
struct BuildCopy
{
    std::string program;
    std::vector<std::string> arguments;
    std::string libraryPath;
};
BuildCopy CopyBuild(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    const auto copy = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    for (const char* part : {"bin", "lib", "dtm", "satellite"})
        fs::create_directories(folder / part);
    fs::copy(testframeprogram::TestFrameLauncherPath(), folder / "bin", copy);
    fs::copy(KR70_TESTFRAME_PATH, folder / "bin", copy);
    fs::copy(KR70_PLATFORM_LIBRARY_PATH, folder / "lib", copy);
    const fs::path dtm = KR70_DTM_LIBRARY_PATH;
    fs::copy(dtm, folder / "dtm", copy);
    for (const char* beside : {"XML", "NLS", "Images"})
        if (fs::exists(dtm.parent_path() / beside))
            fs::copy(dtm.parent_path() / beside, folder / "dtm" / beside, copy);
    fs::copy(KR70_SATELLITE_LIBRARY_PATH, folder / "satellite", copy);
    fs::copy(fs::path(KR70_SCHEMA_ROOT) / "FDT1.2.1", folder / "schemas", copy);
    return {(folder / "bin" / "kr70-testframe").string(),
            {"--dtm", (folder / "dtm" / dtm.filename()).string(), "--satellite",
             (folder / "satellite" / fs::path(KR70_SATELLITE_LIBRARY_PATH).filename()).string(), "--schemas",
             (folder / "schemas").string()},
            (folder / "lib").string()};
}

// --trace /dev/null works for a user without rights in /dev: the run
// writes no probe file to find out whether it could write the trace. Where
// that user cannot reach the build (a build in a folder only its owner may
// enter), the run is made from a copy of what it needs that the user can
// reach.
TEST_F(TestFrameRunChecks, TheTraceToDevNullWorksForAUserWithoutRights)
{
    RunOptions options;
    std::vector<std::string> arguments = {"--dtm", KR70_DTM_LIBRARY_PATH};
    if (::geteuid() == 0)
    {
        // The work folder where that user may write.
        std::filesystem::create_directories(Work());
        std::filesystem::permissions(m_folder.Path(), std::filesystem::perms::all);
        std::filesystem::permissions(Work(), std::filesystem::perms::all);
        options.user = 65534;
        options.group = 65534;
        // The leak check stops the process's threads as a debugger does,
        // which a container may allow only to root.
        const char* asan = std::getenv("ASAN_OPTIONS");
        options.environment = {{"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"}};
        const std::vector<std::pair<std::filesystem::path, int>> needed = {
            {testframeprogram::TestFrameLauncherPath(), X_OK}, {KR70_TESTFRAME_PATH, X_OK},
            {KR70_PLATFORM_LIBRARY_PATH, R_OK},           {KR70_DTM_LIBRARY_PATH, R_OK},
            {KR70_SATELLITE_LIBRARY_PATH, R_OK},          {KR70_SCHEMA_ROOT, R_OK | X_OK}};
        if (!UserReaches(options.user, options.group, needed))
        {
            const BuildCopy build = CopyBuild(m_folder.Path() / "build");
            options.program = build.program;
            options.libraryEnvironment = {{"LD_LIBRARY_PATH", build.libraryPath}};
            arguments = build.arguments;
        }
    }
    arguments.insert(arguments.end(), {"--work", Work().string(), "--trace", "/dev/null", "--list-methods"});
    const Outcome outcome = RunTestFrame(arguments, m_folder.Path(), options);
    EXPECT_EQ(0, outcome.exitCode) << outcome.out << outcome.err;
    EXPECT_TRUE(InOrder(outcome.out, {"HART trace +/dev/null \\(0 frames\\)", "result +success"}));
}

} // namespace
