// What the test frame program guards before and while it runs, beyond its
// first checks: outputs followed through their links (also through a link
// to a folder not made yet, and through a bind mount) to the files the run
// itself would create (the DTM's log, the registry, the data set, the lock
// files) and refused, and judged once more when opened; a data set that
// leads to one of the run's own files refused; refusals that come before
// any folder or DTM object (/dev/full, a terminal of a process without one,
// paths past the system's limit); a data set, a DTM log and a lock file that
// two runs reach by different paths locked; a stopped run that goes on
// where it stopped; the user's text escaped on the terminal; a signal while
// the libraries load ending the run in words. Each case runs the real
// program in a process of its own.
#include "TestFrameProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using testframeprogram::InOrder;
using testframeprogram::Outcome;
using testframeprogram::ReadFile;
using testframeprogram::RunningProgram;
using testframeprogram::RunOptions;

class TestFrameRunGuards : public testframeprogram::TestFrameWithWorkFolder
{
protected:
    TestFrameRunGuards() : TestFrameWithWorkFolder("kr70-testframe-run-guards") {}
    std::filesystem::path Log(const std::filesystem::path& work) const
    {
        return work / "appdata" / "Zenvard" / "DTMlogging" / "TarvonixKR70.log";
    }
    // Runs with the work folder `work` instead of Work().
    Outcome RunIn(const std::filesystem::path& work, const std::vector<std::string>& more,
                  const RunOptions& options = {}) const
    {
        std::vector<std::string> arguments = {"--dtm", KR70_DTM_LIBRARY_PATH, "--work", work.string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return testframeprogram::RunTestFrame(arguments, m_folder.Path(), options);
    }
};

// The process's state letter in /proc ('T': stopped; 0: gone).
char ProcessState(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '\0' : text[close + 2];
}

// An output that is a symbolic link (or a chain of them) to a file that does
// not exist yet but that the run itself would create is refused with exit
// code 2 before any effect: nothing is made where the link leads, and no
// DTM object is created.
TEST_F(TestFrameRunGuards, AnOutputLinkedToAFileTheRunWouldCreateIsRefused)
{
    const std::filesystem::path work = Work();
    std::filesystem::create_directories(work);
    std::filesystem::create_symlink(m_folder.Path() / "second-link", m_folder.Path() / "first-link");
    const struct
    {
        std::filesystem::path target; // where the link (or the link's link) leads
        bool chained;
        std::vector<std::string> arguments; // the output option; the link is appended
        const char* reason;
    } cases[] = {
        {Log(work), false, {"--trace"}, "--trace [^\n]* leads to the DTM's log"},
        {work / "registry", false, {"--trace"}, "--trace [^\n]* leads to the frame's registry"},
        {work / "registry", true, {"--trace"}, "--trace [^\n]* leads to the frame's registry"},
        {work / "PT-101.kr70data", false, {"--trace"}, "--trace [^\n]* leads to the saved data set"},
        {work / ".kr70-testframe.lock", false, {"--trace"}, "--trace [^\n]* leads to the work folder's lock file"},
        {Log(work), false, {"--ui", "offline", "--snapshot"}, "--snapshot [^\n]* leads to the DTM's log"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.target.string() + (c.chained ? " (through two links)" : ""));
        const std::filesystem::path link = m_folder.Path() / "output-link.svg";
        std::filesystem::remove(link);
        std::filesystem::remove(m_folder.Path() / "second-link");
        std::filesystem::create_symlink(c.target, c.chained ? m_folder.Path() / "second-link" : link);
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back((c.chained ? m_folder.Path() / "first-link" : link).string());
        const Outcome outcome = RunIn(work, arguments);
        EXPECT_EQ(2, outcome.exitCode) << outcome.out << outcome.err;
        EXPECT_TRUE(InOrder(outcome.err, {c.reason})) << outcome.err;
        EXPECT_FALSE(std::filesystem::exists(c.target)) << "the run made the file the link leads to";
        EXPECT_FALSE(std::filesystem::exists(work / "appdata")) << "the run made its folders before the refusal";
        EXPECT_EQ(std::string::npos, outcome.out.find("CoCreateInstance")) << outcome.out;
    }
}

// An output reached through a link to a folder the run has not made yet
// (here the work folder itself) is judged where it will lead once the run
// made that folder: one that would be written over the data set, the
// registry or the DTM's log is refused with exit code 2 before any effect
// (the work folder is not made), also a picture that is a link into it.
TEST_F(TestFrameRunGuards, AnOutputThroughALinkToAFolderNotMadeYetIsRefusedBeforeAnyEffect)
{
    const std::filesystem::path future = m_folder.Path() / "L";
    std::filesystem::create_symlink(Work(), future);
    const std::filesystem::path picture = m_folder.Path() / "picture.svg";
    std::filesystem::create_symlink(future / "registry", picture);
    const struct
    {
        std::vector<std::string> arguments;
        const char* reason;
    } cases[] = {
        {{"--trace", (future / "PT-101.kr70data").string()}, "--trace [^\n]* leads to the saved data set"},
        {{"--trace", (future / "registry").string()}, "--trace [^\n]* leads to the frame's registry"},
        {{"--trace", Log(future).string()}, "--trace [^\n]* leads to the DTM's log"},
        {{"--ui", "online", "--snapshot", picture.string()}, "--snapshot [^\n]* leads to the frame's registry"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.back());
        const Outcome outcome = Run(c.arguments);
        EXPECT_EQ(2, outcome.exitCode) << outcome.out << outcome.err;
        EXPECT_TRUE(InOrder(outcome.err, {c.reason})) << outcome.err;
        EXPECT_FALSE(std::filesystem::exists(Work())) << "the work folder was made before the refusal";
        EXPECT_EQ(std::string::npos, outcome.out.find("CoCreateInstance")) << outcome.out;
    }
}

// A data set path that leads, through a link, a chain of links or as a
// hard link, to one of the run's own files (the DTM's log, the registry,
// a lock file of the run's) is refused with exit code 2 before any effect:
// each save would replace that file. The file stays as it was.
TEST_F(TestFrameRunGuards, ADataSetThatLeadsToOneOfTheRunsOwnFilesIsRefused)
{
    const Outcome first = Run({"--list-methods"});
    ASSERT_EQ(0, first.exitCode) << first.out << first.err;
    const std::filesystem::path dataSet = Work() / "PT-101.kr70data";
    const std::filesystem::path chain = m_folder.Path() / "chain";
    const struct
    {
        std::filesystem::path target;
        const char* how; // "link", "chain" or "hard link"
        const char* reason;
    } cases[] = {
        {Log(Work()), "link", "the data set [^\n]* leads to the DTM's log"},
        {Work() / "registry", "link", "the data set [^\n]* leads to the frame's registry"},
        {Work() / "registry", "chain", "the data set [^\n]* leads to the frame's registry"},
        {Work() / "registry", "hard link", "the data set [^\n]* leads to the frame's registry"},
        {Work() / ".kr70-testframe.lock", "link", "the data set [^\n]* leads to [^\n]*, the lock file of a run"},
        {Log(Work()).parent_path() / ".kr70-testframe-appdata.lock", "chain",
         "the data set [^\n]* leads to [^\n]*, the lock file of a run"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.target.string() + " (" + c.how + ")");
        ASSERT_TRUE(std::filesystem::exists(c.target));
        std::filesystem::remove(dataSet);
        std::filesystem::remove(chain);
        if (std::string(c.how) == "hard link")
            std::filesystem::create_hard_link(c.target, dataSet);
        else if (std::string(c.how) == "chain")
        {
            std::filesystem::create_symlink(c.target, chain);
            std::filesystem::create_symlink(chain, dataSet);
        }
        else
            std::filesystem::create_symlink(c.target, dataSet);
        const std::string before = ReadFile(c.target);
        const Outcome outcome = Run({});
        EXPECT_EQ(2, outcome.exitCode) << outcome.out << outcome.err;
        EXPECT_TRUE(InOrder(outcome.err, {c.reason})) << outcome.err;
        EXPECT_EQ(before, ReadFile(c.target)) << "the run wrote over its own file";
        EXPECT_EQ(std::string::npos, outcome.out.find("CoCreateInstance")) << outcome.out;
    }
}

// The work folder mounted a second time (a bind mount, made only where the
// test may mount: as root): an output named through the mount is judged by
// the folder it reaches (device and inode) and refused before any effect
// when it is one of the run's files, existing or not yet made.
TEST_F(TestFrameRunGuards, AnOutputThroughABindMountOfTheWorkFolderIsRefused)
{
    const Outcome first = Run({"--list-methods"});
    ASSERT_EQ(0, first.exitCode) << first.out << first.err;
    const std::filesystem::path mount = m_folder.Path() / "mounted";
    std::filesystem::create_directories(mount);
    const std::string bind = "mount --bind '" + Work().string() + "' '" + mount.string() + "' 2>/dev/null";
    if (std::system(bind.c_str()) != 0)
        GTEST_SKIP() << "a bind mount cannot be made here (it needs root)";
    // Unmounted however the test ends, before its folder is removed.
    struct Unmount
    {
        std::filesystem::path mount;
        ~Unmount() { EXPECT_EQ(0, std::system(("umount '" + mount.string() + "'").c_str())); }
    } unmount{mount};
    const std::string registry = ReadFile(Work() / "registry");
    const struct
    {
        std::filesystem::path output;
        const char* reason;
    } cases[] = {
        {mount / "registry", "--trace [^\n]* is the frame's registry"},
        {mount / "PT-101.kr70data", "--trace [^\n]* leads to the saved data set"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.output.string());
        const Outcome outcome = Run({"--trace", c.output.string()});
        EXPECT_EQ(2, outcome.exitCode) << outcome.out << outcome.err;
        EXPECT_TRUE(InOrder(outcome.err, {c.reason})) << outcome.err;
        EXPECT_EQ(std::string::npos, outcome.out.find("CoCreateInstance")) << outcome.out;
    }
    EXPECT_EQ(registry, ReadFile(Work() / "registry"));
    EXPECT_FALSE(std::filesystem::exists(Work() / "PT-101.kr70data"));
}

// An output that the checks found to be a file of its own, put in place
// since by another name of one of the run's files (a hard link to the
// registry renamed over the trace while the run is stopped before it opens
// its outputs), is judged by the file it opened (device and inode): refused
// with exit code 2 before it is emptied, and the registry keeps its bytes.
TEST_F(TestFrameRunGuards, AnOutputSwappedForOneOfTheRunsFilesAfterTheChecksIsRefusedWhenOpened)
{
    const std::filesystem::path trace = m_folder.Path() / "trace.txt";
    std::ofstream(trace) << "an earlier trace\n";
    RunOptions options;
    options.environment = {{"KR70_TESTFRAME_TEST_STOP_BEFORE", "open the outputs"}};
    std::string registry;
    options.watch = [&](const std::string&, const std::string& err, RunningProgram& program) {
        if (program.Signalled() || err.find("stops itself (SIGSTOP) before the step \"open the outputs\"") ==
                                       std::string::npos)
            return;
        for (int waited = 0; ProcessState(program.Pid()) != 'T' && waited < 10000; waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        registry = ReadFile(Work() / "registry");
        const std::filesystem::path swapped = m_folder.Path() / "swapped";
        std::filesystem::create_hard_link(Work() / "registry", swapped);
        std::filesystem::rename(swapped, trace);
        program.Signal(SIGCONT);
    };
    const Outcome outcome = Run({"--trace", trace.string()}, options);
    ASSERT_TRUE(outcome.signalled) << outcome.out << outcome.err;
    EXPECT_EQ(2, outcome.exitCode) << outcome.out << outcome.err;
    EXPECT_TRUE(InOrder(outcome.err, {"--trace [^\n]*: it is the frame's registry \\([^\n]*registry\\): the trace "
                                      "would overwrite it"}))
        << outcome.err;
    EXPECT_FALSE(registry.empty());
    EXPECT_EQ(registry, ReadFile(Work() / "registry")) << "the trace emptied the registry";
}

// What can be found out before any effect is: an output that cannot take
// the trace (/dev/full), the controlling terminal of a process that has
// none (named as such), a work folder whose longest path would pass the
// system's limit and a data set's path past it. Each refused with exit
// code 2 before a folder is made or a DTM object created.
TEST_F(TestFrameRunGuards, RefusalsComeBeforeAnyFolderIsMadeOrDtmCreated)
{
    // Names of 200 bytes, 20 of them: a path of about 4,050 bytes, within
    // the limit itself, past it with the files the run makes in it.
    std::filesystem::path deep = m_folder.Path();
    while (deep.string().size() < 4096 - 60)
        deep /= std::string(std::min<std::size_t>(200, 4096 - 60 - deep.string().size()), 'd');
    std::filesystem::path shallow = m_folder.Path();
    while (shallow.string().size() < 3850)
        shallow /= std::string(std::min<std::size_t>(200, 3850 - shallow.string().size()), 's');
    RunOptions noTerminal;
    noTerminal.newSession = true;
    const struct
    {
        std::filesystem::path work;
        std::vector<std::string> arguments;
        RunOptions options;
        const char* reason;
    } cases[] = {
        {Work(), {"--trace", "/dev/full"}, {}, "--trace /dev/full: it is a character device, neither a regular file"},
        {Work(), {"--trace", "/dev/tty"}, noTerminal,
         "--trace /dev/tty: it is a terminal that this process cannot open: the process has no controlling terminal"},
        {deep, {}, {}, "the run would make a path of [0-9]+ bytes for [^\n]*, more than the system's limit of 4095"},
        {shallow, {"--tag", std::string(240, 'T')}, {},
         "the run would make a path of [0-9]+ bytes for the saved data set, more than the system's limit"},
        {Work(), {"--trace", (deep / std::string(120, 't')).string()}, {},
         "--trace [^\n]*: the path is longer than the system allows"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.empty() ? c.work.string().substr(0, 80) : c.arguments[1].substr(0, 80));
        const Outcome outcome = RunIn(c.work, c.arguments, c.options);
        EXPECT_EQ(2, outcome.exitCode) << outcome.out << outcome.err;
        EXPECT_TRUE(InOrder(outcome.err, {c.reason})) << outcome.err;
        EXPECT_EQ(std::string::npos, outcome.err.find("FIFO")) << outcome.err;
        EXPECT_FALSE(std::filesystem::exists(c.work)) << "the work folder was made before the refusal";
        EXPECT_EQ(std::string::npos, outcome.out.find("CoCreateInstance")) << outcome.out;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path(), error))
            EXPECT_NE(std::filesystem::file_type::directory, entry.status().type()) << entry.path();
    }
}

// A data set that two runs reach by different paths (links from two work
// folders to one file) is held by the first run: the second is refused
// (exit code 2) naming the running one. So is a second run that would
// share the first's application-data folder and so its DTM log. The refused
// run makes no folder.
TEST_F(TestFrameRunGuards, TwoRunsReachingOneDataSetOrLogByOtherPathsAreKeptApart)
{
    const std::filesystem::path shared = m_folder.Path() / "shared";
    std::filesystem::create_directories(shared);
    std::ofstream(shared / "PT-101.kr70data") << "";
    const std::filesystem::path other = m_folder.Path() / "other";
    std::filesystem::create_directories(Work());
    std::filesystem::create_directories(other);
    std::filesystem::create_symlink("../shared/PT-101.kr70data", Work() / "PT-101.kr70data");
    std::filesystem::create_symlink(shared / ".." / "shared" / "PT-101.kr70data", other / "PT-101.kr70data");
    const std::filesystem::path appData = m_folder.Path() / "appdata";
    const std::filesystem::path linkedAppData = m_folder.Path() / "linked-appdata";
    std::filesystem::create_directories(linkedAppData);
    std::filesystem::create_symlink(appData / "Zenvard", linkedAppData / "Zenvard");
    const std::filesystem::path lockLinked = m_folder.Path() / "lock-linked";
    std::filesystem::create_directories(lockLinked);
    std::filesystem::create_symlink(Work() / ".kr70-testframe.lock", lockLinked / "PT-101.kr70data");
    const struct
    {
        std::vector<std::pair<std::string, std::string>> environment; // of both runs
        std::vector<std::pair<std::string, std::string>> secondEnvironment; // of the second run, if not empty
        std::filesystem::path secondWork;
        std::string reason;
    } cases[] = {
        {{}, {}, other, "the data set [^\n]*shared/PT-101.kr70data is in use by another run of the test frame"},
        {{{"KR70_APPDATA", appData.string()}},
         {},
         m_folder.Path() / "third",
         "the DTM's log [^\n]* \\(in the application-data folder [^\n]*appdata\\) is in use by another run of the "
         "test frame"},
        // Another application-data folder whose Zenvard/ is the first one's
        // through a link: one DTM log.
        {{{"KR70_APPDATA", appData.string()}},
         {{"KR70_APPDATA", linkedAppData.string()}},
         m_folder.Path() / "fourth",
         "the DTM's log [^\n]* \\(in the application-data folder [^\n]*linked-appdata\\) is in use by another run "
         "of the test frame"},
        // A data set that is a link to the first run's work folder's lock file.
        {{}, {}, lockLinked, "the data set [^\n]* leads to [^\n]*, the lock file of a run of the test frame, held by "
                         "another run of the test frame"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reason);
        RunOptions options;
        options.environment = c.environment;
        options.environment.emplace_back("KR70_TESTFRAME_TEST_HOLD_BEFORE", "register");
        RunOptions second;
        second.environment = c.secondEnvironment.empty() ? c.environment : c.secondEnvironment;
        Outcome secondOutcome;
        const bool secondWorkExisted = std::filesystem::exists(c.secondWork);
        pid_t first = 0;
        options.watch = [&](const std::string&, const std::string& err, RunningProgram& program) {
            if (program.Signalled() || err.find("holds before the step \"register\"") == std::string::npos)
                return;
            first = program.Pid();
            secondOutcome = RunIn(c.secondWork, {"--list-methods"}, second);
            program.Signal(SIGINT);
        };
        const Outcome outcome = Run({}, options);
        ASSERT_NE(0, first) << outcome.out << outcome.err;
        EXPECT_EQ(2, secondOutcome.exitCode) << secondOutcome.out << secondOutcome.err;
        EXPECT_TRUE(InOrder(secondOutcome.err, {c.reason + " \\(process " + std::to_string(first) + "\\)"}))
            << secondOutcome.err;
        EXPECT_EQ(std::string::npos, secondOutcome.out.find("CoCreateInstance")) << secondOutcome.out;
        // The refused run made nothing: no folder, no registry.
        EXPECT_EQ(secondWorkExisted, std::filesystem::exists(c.secondWork));
        EXPECT_FALSE(std::filesystem::exists(c.secondWork / "registry"));
        EXPECT_EQ(1, outcome.exitCode) << outcome.out << outcome.err;
    }
}


// A run stopped (SIGSTOP, as Ctrl-Z stops it) in a wait for longer than that
// wait's limit goes on when it is continued (SIGCONT, as fg does) and ends
// with success: the limit counts only the time the run ran. The test hook
// stops the run once the upload's end has arrived, at the first look of a
// wait of 5 s for the data set's lock; the stop lasts 10 s. The stop comes
// after the upload, so how long the upload takes on a busy machine does not
// matter.
TEST_F(TestFrameRunGuards, AStoppedRunGoesOnWhereItStopped)
{
    RunOptions options;
    options.environment = {{"KR70_TESTFRAME_TEST_STOP_IN_UPLOAD", "1"}};
    bool continued = false;
    options.watch = [&](const std::string&, const std::string& err, RunningProgram& program) {
        if (continued || err.find("the run stops itself (SIGSTOP)") == std::string::npos)
            return;
        // Stopped indeed, then left so for longer than the limit.
        for (int look = 0; look < 2000 && ProcessState(program.Pid()) != 'T'; ++look)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ('T', ProcessState(program.Pid()));
        std::this_thread::sleep_for(std::chrono::seconds(10));
        continued = true;
        ::kill(program.Pid(), SIGCONT);
    };
    const Outcome outcome = Run({}, options);
    EXPECT_TRUE(continued) << outcome.err;
    EXPECT_EQ(0, outcome.exitCode) << outcome.out << outcome.err;
    EXPECT_EQ(std::string::npos, outcome.out.find("no end reported")) << outcome.out;
    EXPECT_TRUE(InOrder(outcome.out, {"UploadRequest", "DownloadRequest", "result +success"}));
}

// The user's text reaches the terminal escaped: C1 controls, a
// bidirectional override and a soft hyphen in --tag, control characters in
// the --work and --trace paths. The data set's file name made from the tag
// holds none of them either.
TEST_F(TestFrameRunGuards, TheUsersTextReachesTheTerminalEscaped)
{
    const std::string tag = "PT\xc2\x9b" "2J\xe2\x80\xae-1\xc2\x85" "0\xc2\xad" "1";
    const std::filesystem::path work = m_folder.Path() / "work\nfolder \x1b[31mred";
    const std::filesystem::path trace = m_folder.Path() / "trace\x1b]0;title\x07.txt";
    const Outcome outcome = RunIn(work, {"--tag", tag, "--trace", trace.string(), "--list-methods"});
    EXPECT_EQ(0, outcome.exitCode) << outcome.out << outcome.err;
    for (const std::string raw : {"\x1b", "\x07", "\xc2\x9b", "\xc2\x85", "\xe2\x80\xae", "\xc2\xad"})
    {
        EXPECT_EQ(std::string::npos, outcome.out.find(raw)) << outcome.out;
        EXPECT_EQ(std::string::npos, outcome.err.find(raw)) << outcome.err;
    }
    EXPECT_TRUE(InOrder(outcome.out, {"work folder +[^\n]*work\\\\x0afolder \\\\x1b\\[31mred\n",
                                      "system tag +PT\\\\u009B2J\\\\u202E-1\\\\u00850\\\\u00AD1\n",
                                      "data set file +PT_2J_-1_0_1\\.kr70data",
                                      "HART trace +[^\n]*trace\\\\x1b\\]0;title\\\\x07\\.txt"}))
        << outcome.out;
    EXPECT_TRUE(std::filesystem::is_regular_file(trace));

    // A byte that is no part of UTF-8 is shown as \x9b and becomes '_' in
    // the data set's file name.
    // (The DTM's own events, shown with --calls, carry the tag as the DTM
    // got it: with U+FFFD in the byte's place.)
    RunOptions summaryOnly;
    summaryOnly.calls = false;
    const Outcome raw = Run({"--tag", "PT\x9b" "101", "--list-methods"}, summaryOnly);
    EXPECT_EQ(0, raw.exitCode) << raw.out << raw.err;
    EXPECT_EQ(std::string::npos, raw.out.find("\x9b" "101")) << raw.out;
    EXPECT_EQ(std::string::npos, raw.out.find("\xef\xbf\xbd")) << "U+FFFD shown:\n" << raw.out;
    EXPECT_TRUE(InOrder(raw.out, {"system tag +PT\\\\x9b101\n", "data set file +PT_101\\.kr70data"})) << raw.out;
}

// A signal that comes while the program's libraries load (before any code
// of its own has run) ends the run in words: exit code 1 and "interrupted",
// not a process killed without a word. The signal is sent once the process
// runs the test frame program (its launcher has executed it) and before the
// program's own handling is installed, as /proc shows it.
TEST_F(TestFrameRunGuards, ASignalWhileTheLibrariesLoadEndsTheRunInWords)
{
    int landed = 0;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGINT, SIGTERM, SIGHUP})
    {
        SCOPED_TRACE(signal);
        const std::filesystem::path out = m_folder.Path() / "out.txt";
        const std::string launcher = testframeprogram::TestFrameLauncherPath();
        const std::string dtm = KR70_DTM_LIBRARY_PATH;
        const std::string work = Work().string();
        const pid_t child = ::fork();
        if (child == 0)
        {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
            ::execl(launcher.c_str(), launcher.c_str(), "--dtm", dtm.c_str(), "--work", work.c_str(),
                    "--list-methods", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(child, 0);
        // The program runs once the launcher has executed it; its handler is
        // installed once /proc shows the signal caught.
        const std::string proc = "/proc/" + std::to_string(child);
        bool sent = false;
        // However slowly a loaded machine starts it: until it has ended.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!sent && std::chrono::steady_clock::now() < limit && ProcessState(child) != 'Z' &&
               ProcessState(child) != '\0')
        {
            std::error_code error;
            const std::string exe = std::filesystem::read_symlink(proc + "/exe", error).string();
            if (exe.find("kr70-testframe-run") == std::string::npos)
                continue;
            std::ifstream status(proc + "/status");
            std::string line;
            unsigned long long caught = 0;
            while (std::getline(status, line))
                if (line.rfind("SigCgt:", 0) == 0)
                    caught = std::stoull(line.substr(7), nullptr, 16);
            landed += (caught & (1ULL << (signal - 1))) == 0 ? 1 : 0;
            ::kill(child, signal);
            sent = true;
        }
        int state = 0;
        ::waitpid(child, &state, 0);
        const std::string output = ReadFile(out);
        ASSERT_TRUE(sent) << output;
        EXPECT_TRUE(WIFEXITED(state)) << "ended by signal " << (WIFSIGNALED(state) ? WTERMSIG(state) : 0);
        EXPECT_EQ(1, WIFEXITED(state) ? WEXITSTATUS(state) : -1) << output;
        EXPECT_NE(std::string::npos, output.find("interrupted")) << output;
    }
    // At least one signal came before the program's handling was installed,
    // or the case would show nothing.
    EXPECT_GT(landed, 0);
}

} // namespace
