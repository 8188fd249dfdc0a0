#include "RunChecks.h"

#include "ComText.h"
#include "DataSetStore.h"
#include "UserSession.h"
#include "WindowSnapshot.h"
#include "WorkFolderLock.h"

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"
#include "Platform/ObjBase.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace testframe
{
namespace
{
// A check that did not pass: the exit code and the reason.
struct NotPassed
{
    int exitCode;
    std::string reason;
};
[[noreturn]] void Refuse(const std::string& reason)
{
    throw NotPassed{2, reason};
}
[[noreturn]] void FailCheck(const std::string& reason)
{
    throw NotPassed{1, reason};
}

using FileId = std::pair<dev_t, ino_t>;

std::optional<FileId> IdOf(const std::filesystem::path& file)
{
    struct stat status{};
    if (file.empty() || ::stat(file.c_str(), &status) != 0)
        return std::nullopt;
    return FileId{status.st_dev, status.st_ino};
}

// The per-user application-data folder as the DTM's framework chooses it,
// with the work folder's appdata/ when the caller chose none.
std::filesystem::path AppDataFolder(const std::filesystem::path& workFolder, bool& chosen)
{
    const char* folder = std::getenv("KR70_APPDATA");
    chosen = folder != nullptr && *folder != '\0';
    return chosen ? std::filesystem::path(folder) : workFolder / "appdata";
}

// The DTM's log file: the "LogFilename" of its settings file (only the part
// after the first backslash) in the folder Zenvard/DTMlogging of the
// application-data folder. Empty when the settings name none.
std::filesystem::path DtmLogFile(const std::filesystem::path& settingsFile, const std::filesystem::path& appData)
{
    try
    {
        IXMLDOMDocument2Ptr document;
        if (FAILED(CoCreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_INPROC_SERVER, uuidof<IXMLDOMDocument2>(),
                                    reinterpret_cast<void**>(&document))))
            return {};
        const std::u16string settings = Utf16(settingsFile.string());
        if (document->load(_variant_t(settings.c_str())) != VARIANT_TRUE)
            return {};
        IXMLDOMNodePtr name = document->selectSingleNode(u"//add[@key='Logger']/@LogFilename");
        if (!name)
            return {};
        std::string file = Utf8(static_cast<const OLECHAR*>(name->Gettext()));
        if (const auto slash = file.find('\\'); slash != std::string::npos)
            file = file.substr(slash + 1);
        std::replace(file.begin(), file.end(), '\\', '/');
        if (file.empty() || appData.empty())
            return {};
        return appData / "Zenvard" / "DTMlogging" / file;
    }
    catch (const _com_error&)
    {
        return {};
    }
}

// Whether the folder holds a schema (an .xml file) of its own.
bool HoldsSchemas(const std::filesystem::path& folder)
{
    std::error_code error;
    for (auto entry = std::filesystem::directory_iterator(folder, error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
        if (entry->path().extension() == ".xml" && entry->is_regular_file(error))
            return true;
    return false;
}

// The same file by the name the run will use, or by device and inode
// (another name of it: a link, a path through a link, a hard link).
bool SameFile(const std::filesystem::path& output, const std::filesystem::path& file)
{
    if (output.empty() || file.empty())
        return false;
    std::error_code error;
    const std::filesystem::path a = std::filesystem::weakly_canonical(output, error);
    const std::filesystem::path b = std::filesystem::weakly_canonical(file, error);
    if (!a.empty() && a == b)
        return true;
    const auto one = IdOf(output);
    return one && one == IdOf(file);
}

bool IsDevNull(const struct stat& status)
{
    struct stat null{};
    return S_ISCHR(status.st_mode) && ::stat("/dev/null", &null) == 0 && null.st_rdev == status.st_rdev;
}

// Whether `output` is the file open on the descriptor `fd`; /dev/null, which
// discards what it is given, is no file of the run's.
bool SameFileAsDescriptor(const std::filesystem::path& output, int fd)
{
    struct stat open{};
    struct stat named{};
    if (::fstat(fd, &open) != 0 || ::stat(output.c_str(), &named) != 0 || IsDevNull(open))
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// The nearest folder of `path` (itself included) that exists.
std::filesystem::path NearestExisting(std::filesystem::path path)
{
    std::error_code error;
    while (!path.empty() && !std::filesystem::exists(path, error) && path != path.parent_path())
        path = path.parent_path();
    return path.empty() ? std::filesystem::path(".") : path;
}

// Why the folder cannot be written, or (where it does not exist yet) made
// in the nearest existing folder above it: " cannot be written: REASON" or
// " cannot be created: REASON"; empty when it can.
std::string WriteProblem(const std::filesystem::path& folder)
{
    const std::filesystem::path existing = NearestExisting(folder);
    const std::string verb = existing == folder ? " cannot be written: " : " cannot be created: ";
    std::error_code error;
    if (!std::filesystem::is_directory(existing, error))
        return verb + std::strerror(ENOTDIR);
    if (::access(existing.c_str(), W_OK | X_OK) == 0)
        return {};
    return verb + std::strerror(errno);
}

// The files that the run reads or writes, each with what it is to the run,
// by device and inode.
class CRunFiles
{
public:
    void Add(const std::filesystem::path& file, const std::string& what)
    {
        if (const auto id = IdOf(file))
            m_files.emplace(*id, std::make_pair(what, file));
    }
    // Every regular file below `folder` (`depth` levels of folders down).
    void AddFolder(const std::filesystem::path& folder, const std::string& what, int depth)
    {
        std::error_code error;
        for (auto entry = std::filesystem::directory_iterator(folder, error);
             !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
        {
            std::error_code kind;
            if (entry->is_regular_file(kind))
                Add(entry->path(), what);
            else if (depth > 0 && entry->is_directory(kind))
                AddFolder(entry->path(), what, depth - 1);
        }
    }
    // The library and the files beside it that its code reads: those in its
    // folder and in its XML/, NLS/ and Images/ folders.
    // The library is looked for in the folder it was named in (the loader
    // keeps that name: the library's code finds its files beside it) and in
    // the folder of the file itself.
    void AddLibrary(const std::filesystem::path& library, const std::string& what)
    {
        Add(library, what);
        std::error_code error;
        std::set<std::filesystem::path> folders = {std::filesystem::absolute(library, error).parent_path()};
        if (const std::filesystem::path file = std::filesystem::canonical(library, error); !error)
            folders.insert(file.parent_path());
        for (const std::filesystem::path& folder : folders)
        {
            AddFolder(folder, "a file beside " + what, 0);
            for (const char* data : {"XML", "NLS", "Images"})
                AddFolder(folder / data, "a file beside " + what + " that it reads", 8);
        }
    }
    // Every file this process has mapped (the program, its libraries).
    void AddMapped()
    {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        std::set<std::string> seen;
        while (std::getline(maps, line))
            if (const std::size_t slash = line.find('/'); slash != std::string::npos)
                if (const std::string path = line.substr(slash); seen.insert(path).second)
                    Add(path, "a library this program has mapped");
    }
    // What `output` is to the run (none: no file of the run).
    const std::pair<std::string, std::filesystem::path>* Find(const std::filesystem::path& output) const
    {
        const auto id = IdOf(output);
        const auto found = id ? m_files.find(*id) : m_files.end();
        return found == m_files.end() ? nullptr : &found->second;
    }

private:
    std::map<FileId, std::pair<std::string, std::filesystem::path>> m_files;
};
} // namespace

std::string FileKind(unsigned mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO (named pipe)";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISLNK(mode))
        return "a symbolic link";
    return S_ISREG(mode) ? "a regular file" : "a file of an unknown kind";
}

namespace
{
// The plan of the run's files from the options (no file system touched but
// the name limit and the settings).
RunPlan Plan(const TestFrameOptions& options)
{
    RunPlan plan;
    std::error_code error;
    plan.workFolder = std::filesystem::absolute(options.workFolder, error);
    plan.dataSetFile = plan.workFolder / DataSetFileName(options.systemTagText);
    plan.registry = plan.workFolder / "registry";
    plan.appData = AppDataFolder(plan.workFolder, plan.appDataChosen);
    plan.workLock = plan.workFolder / CWorkFolderLock::kFileName;
    plan.dataSetTarget = ResolvePath(plan.dataSetFile);
    if (!plan.dataSetTarget.name.empty())
        plan.dataSetLock = plan.dataSetTarget.folder / DataSetLockName(plan.dataSetTarget.name.string());
    plan.appDataLock = std::filesystem::absolute(plan.appData, error) / CWorkFolderLock::kAppDataFileName;
    if (!options.traceFile.empty())
        plan.trace = ResolvePath(options.traceFile);
    if (!options.snapshot.empty() && options.ui != UserInterface::None)
    {
        const int steps = CUserSession::MostSteps(options.ui == UserInterface::Online ? CUserSession::Kind::Online
                                                                                       : CUserSession::Kind::Offline);
        for (int step = 1; step <= steps; ++step)
            if (std::string picture = WindowSnapshotPath(options.snapshot, step);
                std::find(plan.pictures.begin(), plan.pictures.end(), picture) == plan.pictures.end())
                plan.pictures.push_back(std::move(picture));
    }
    return plan;
}

const std::filesystem::path& ControlLibrary(const TestFrameOptions& options)
{
    return options.ui == UserInterface::Online ? options.onlineUiLibrary : options.offlineUiLibrary;
}

// Reads the DTM's settings beside its library: where its log goes.
void LocateLog(const TestFrameOptions& options, RunPlan& plan)
{
    std::error_code error;
    const std::filesystem::path library = std::filesystem::canonical(options.dtmLibrary, error);
    if (error)
        return;
    const std::filesystem::path settings = library.parent_path() / "XML" / "DTMSettings.xml";
    plan.settingsRead = true;
    plan.logFile = DtmLogFile(settings, plan.appData);
    // Beside the log where it really lies: two application-data folders that
    // lead to one log folder through a link share that lock too.
    if (const ResolvedPath log = ResolvePath(plan.logFile); !plan.logFile.empty() && !log.name.empty())
        plan.appDataLock = log.folder / CWorkFolderLock::kAppDataFileName;
    if (plan.logFile.empty())
        plan.logUnknown = std::filesystem::is_regular_file(settings, error)
                              ? "not configured in " + settings.string()
                              : "not known: no DTM settings beside the DTM library (" + settings.string() + ")";
}

CRunFiles RunFiles(const TestFrameOptions& options, const RunPlan& plan)
{
    // The first name a file is found under is the one a refusal gives.
    CRunFiles files;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    files.Add(program, "this program");
    files.Add(program.parent_path() / "kr70-testframe", "this program's launcher");
    std::vector<std::pair<std::filesystem::path, std::string>> libraries = {{options.dtmLibrary, "the DTM library"}};
    if (!options.satelliteLibrary.empty())
        libraries.emplace_back(options.satelliteLibrary, "the satellite library");
    if (options.ui != UserInterface::None)
        libraries.emplace_back(ControlLibrary(options), options.ui == UserInterface::Online
                                                            ? "the online control library"
                                                            : "the offline control library");
    for (const auto& [library, what] : libraries)
        files.Add(library, what);
    files.AddFolder(options.schemaFolder, "a file of the schema folder", 8);
    for (const auto& [library, what] : libraries)
        files.AddLibrary(library, what);
    files.AddMapped();
    return files;
}

// What the file `target` is of those the run writes besides the data set
// and its outputs, whether it exists yet or the run would create it (null:
// none); `file` is set to that file's path.
std::string RunWrites(const ResolvedPath& target, const RunPlan& plan, std::filesystem::path& file)
{
    for (const auto& [what, path] : WrittenFiles(plan))
        if (!path.empty() && SameResolvedFile(target, ResolvePath(path)))
            return file = path, what;
    return {};
}

// Refuses `output` when it leads, through symbolic links, to a file the run
// writes, whether that exists yet or the run would create it.
void RefuseOverWritten(const std::string& option, const std::string& shown, const std::filesystem::path& output,
                       const RunPlan& plan)
{
    // One that leads nowhere is no file of the run's (its folder is checked later).
    const ResolvedPath target = ResolvePath(output);
    if (target.name.empty())
        return;
    const std::string effect = (option == "--trace" ? "the trace" : std::string("a picture")) +
                               " would be written over it; give " + option + " another FILE";
    if (SameResolvedFile(target, plan.dataSetTarget))
        Refuse(option + " " + shown + " leads to the saved data set (" + plan.dataSetTarget.Full().string() + "): " +
               effect);
    std::filesystem::path file;
    if (const std::string what = RunWrites(target, plan, file); !what.empty())
        Refuse(option + " " + shown + " leads to " + what + " (" + file.string() + "), which the run writes: " +
               effect);
}

// Refuses `output` (given as `option`) when it is one of the run's files.
void RefuseOver(const std::string& option, const std::string& shown, const std::filesystem::path& output,
                const TestFrameOptions& options, const RunPlan& plan, const CRunFiles& files)
{
    const std::string verb = option == "--trace" ? " is " : " names ";
    const std::string effect = option == "--trace" ? "the trace would overwrite it" : "a picture would overwrite it";
    const std::pair<const char*, std::filesystem::path> named[] = {
        {"the saved data set", plan.dataSetFile},
        {"the frame's registry", plan.registry},
        {"the DTM library", options.dtmLibrary},
        {"the satellite library", options.satelliteLibrary},
        {"the DTM's log", plan.logFile},
    };
    for (const auto& [what, file] : named)
        if (SameFile(output, file))
            Refuse(option + " " + shown + verb + what + " (" + file.string() + "): " + effect + "; give " + option +
                   " another FILE");
    RefuseOverWritten(option, shown, output, plan);
    if (const auto* found = files.Find(output))
        Refuse(option + " " + shown + verb + found->first + " (" + found->second.string() + "): " + effect +
               "; give " + option + " another FILE");
    const std::pair<int, const char*> streams[] = {{STDOUT_FILENO, "the standard output"},
                                                   {STDERR_FILENO, "the standard error"}};
    for (const auto& [fd, what] : streams)
        if (SameFileAsDescriptor(output, fd))
            Refuse(option + " " + shown + " is " + what + ", where the report goes: give " + option +
                   " a FILE of its own");
}

// An output that exists must be a regular file (the trace also a
// character device: a terminal or /dev/null, told apart when it is opened).
void RefuseKind(const std::string& option, const std::string& shown, const std::filesystem::path& output,
                bool mayBeDevice)
{
    struct stat status{};
    if (::stat(output.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))
        return;
    if (mayBeDevice && S_ISCHR(status.st_mode))
        return;
    Refuse(option + " " + shown + " is " + FileKind(status.st_mode) +
           ": the run writes only a regular file" + (mayBeDevice ? ", a terminal or /dev/null" : "") +
           " there (give " + option + " a FILE)");
}

// An existing trace is opened for writing as the run will open it, but
// neither created nor emptied, so that what cannot take the trace is found
// before any effect: a device that is neither a terminal nor /dev/null
// (/dev/full), the controlling terminal of a process that has none, a file
// the user may not write.
void TryTrace(const std::string& shown, const ResolvedPath& trace)
{
    if (!trace.exists)
        return;
    struct stat named{};
    const bool device = ::stat(trace.Full().c_str(), &named) == 0 && S_ISCHR(named.st_mode);
    const int fd = ::open(trace.Full().c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO && device)
        Refuse("--trace " + shown + ": it is a terminal that this process cannot open: the process has no controlling "
               "terminal (it was started without one, as by setsid, cron or a service); give --trace a FILE");
    if (fd < 0)
        FailCheck("the trace file " + shown + " cannot be written: " + std::strerror(errno));
    struct stat status{};
    const bool looked = ::fstat(fd, &status) == 0;
    const bool terminal = ::isatty(fd) != 0;
    ::close(fd);
    if (looked && S_ISCHR(status.st_mode) && !IsDevNull(status) && !terminal)
        Refuse("--trace " + shown + ": it is a character device, neither a regular file, a terminal nor /dev/null "
               "(the run writes only those there; give --trace a FILE)");
}

void RefuseOutputs(const TestFrameOptions& options, const RunPlan& plan)
{
    if (options.traceFile.empty() && plan.pictures.empty())
        return;
    const CRunFiles files = RunFiles(options, plan);
    if (!options.traceFile.empty())
    {
        if (plan.trace.name.empty() && plan.trace.error == ENAMETOOLONG)
            Refuse("--trace " + options.traceFile.string() + ": the path is longer than the system allows (" +
                   std::to_string(PATH_MAX - 1) + " bytes, " + std::to_string(NAME_MAX) +
                   " a name); give --trace a shorter path");
        RefuseOver("--trace", options.traceFile.string(), options.traceFile, options, plan, files);
        RefuseKind("--trace", options.traceFile.string(), options.traceFile, true);
        TryTrace(options.traceFile.string(), plan.trace);
    }
    for (const std::string& picture : plan.pictures)
    {
        if (!options.traceFile.empty() &&
            (SameFile(picture, options.traceFile) || SameResolvedFile(ResolvePath(picture), plan.trace)))
            Refuse("--snapshot " + options.snapshot + " and --trace " + options.traceFile.string() +
                   " name the same file (" + picture + "): give each its own FILE");
        RefuseOver("--snapshot", options.snapshot, picture, options, plan, files);
        RefuseKind("--snapshot", picture, picture, false);
    }
}

// The data set's path: nothing there yet, a regular file or a symbolic link
// to one that the user may read. A dangling link is refused: where it leads
// may be a file moved away or a medium not mounted, and a file made there
// would be found by nobody who looks for the one that was.
void RefuseDataSetKind(const RunPlan& plan)
{
    const std::string file = plan.dataSetFile.string();
    // A path past the system's limit: CheckPathLengths says so.
    if (plan.dataSetTarget.name.empty() && plan.dataSetTarget.error != ENAMETOOLONG)
        Refuse("the data set " + file + " cannot be followed to its file: " + std::strerror(plan.dataSetTarget.error) +
               " (give another --tag or --work)");
    struct stat link{};
    if (::lstat(file.c_str(), &link) != 0)
        return;
    struct stat target{};
    if (S_ISLNK(link.st_mode) && ::stat(file.c_str(), &target) != 0)
    {
        const int problem = errno;
        std::error_code error;
        const std::string to = std::filesystem::read_symlink(plan.dataSetFile, error).string();
        Refuse("the data set " + file + " is a symbolic link to " + to + ", which " +
               (problem == ENOENT ? std::string("does not exist (a dangling link)")
                                  : std::string("cannot be reached: ") + std::strerror(problem)) +
               ": the run would write its data set where nobody looks for it; make the link lead to a data set, "
               "remove it, or give another --tag (the link is left as it is)");
    }
    const struct stat& kind = S_ISLNK(link.st_mode) ? target : link;
    if (!S_ISREG(kind.st_mode))
        Refuse("the data set " + file + (S_ISLNK(link.st_mode) ? " leads to " : " is ") + FileKind(kind.st_mode) +
               ", not a data set's file: the run would replace it; give another --tag or --work");
    if (::access(file.c_str(), R_OK) != 0)
        Refuse("the data set " + file + " cannot be read: " + std::strerror(errno) +
               " (the run loads it back after its save; give the user the right to read it)");
    // A link leads to a folder of its own, where the run replaces the file
    // and keeps the data set's lock.
    if (const std::filesystem::path& folder = plan.dataSetTarget.folder;
        S_ISLNK(link.st_mode) && ::access(folder.c_str(), W_OK | X_OK) != 0)
        FailCheck("the folder " + folder.string() + " of the data set " + file + " (where its link leads) cannot be " +
                  "written: " + std::strerror(errno) + " (the run replaces the data set there)");
}

// Whether `name` is the name of a lock file of this program's runs.
bool IsLockFileName(const std::string& name)
{
    const std::string dataSet = DataSetLockName("");
    const std::string prefix = dataSet.substr(0, dataSet.find_last_of('-') + 1);
    return name == CWorkFolderLock::kFileName || name == CWorkFolderLock::kAppDataFileName ||
           (name.rfind(prefix, 0) == 0 && name.size() == dataSet.size() && name.ends_with(".lock"));
}

// The data set's file, where its links lead, must be none of the files the
// run itself writes or reads (each save replaces it by a new file): not the
// registry, the log, a lock file (of this run or of another run's work
// folder, which the replacement would take from its holder), a library or
// a schema, by any name of it.
void RefuseDataSetOverOwn(const TestFrameOptions& options, const RunPlan& plan)
{
    const ResolvedPath& target = plan.dataSetTarget;
    if (target.name.empty())
        return;
    const std::string file = plan.dataSetFile.string();
    const std::string effect = ": each save would replace it by the data set; give another --tag or --work";
    if (IsLockFileName(target.name.string()))
    {
        std::ifstream lock(target.Full());
        long pid = 0;
        lock >> pid;
        Refuse("the data set " + file + " leads to " + target.Full().string() +
               ", the lock file of a run of the test frame" +
               (pid > 0 && ProcessAlive(static_cast<pid_t>(pid))
                    ? ", held by another run of the test frame (process " + std::to_string(pid) + ")"
                    : std::string()) +
               effect);
    }
    std::filesystem::path own;
    if (const std::string what = RunWrites(target, plan, own); !what.empty())
        Refuse("the data set " + file + " leads to " + what + " (" + own.string() + "), which the run writes" +
               effect);
    if (const auto* found = RunFiles(options, plan).Find(target.Full()))
        Refuse("the data set " + file + " leads to " + found->first + " (" + found->second.string() + ")" + effect);
}

// The longest path the run makes (with the temporary names of the files
// it replaces) must stay within the system's limit, and each name of the
// work folder's path within the limit of a name: found before anything is
// made, not when the tree is half made.
void CheckPathLengths(const RunPlan& plan)
{
    const long nameLimit = std::max(::pathconf(NearestExisting(plan.workFolder).c_str(), _PC_NAME_MAX), 14L);
    for (const std::filesystem::path& part : plan.workFolder)
        if (part.string().size() > static_cast<std::size_t>(nameLimit))
            Refuse("the work folder " + plan.workFolder.string() + " has a name of " +
                   std::to_string(part.string().size()) + " bytes, more than the " + std::to_string(nameLimit) +
                   " a file name may have (give --work a shorter path)");
    // ".tmp.PID.N" and ".kr70-replace.tmp.PID.N" at their longest.
    const std::string temporary = ".tmp.4194304.4294967295";
    const std::pair<std::string, std::string> made[] = {
        {"the frame's registry", plan.registry.string() + temporary},
        {"the work folder's lock file", plan.workLock.string()},
        {"the saved data set", plan.dataSetFile.string()},
        {"the data set's temporary file", (plan.dataSetTarget.folder / (".kr70-replace" + temporary)).string()},
        {"the data set's lock file", plan.dataSetLock.string()},
        {"the DTM's log", plan.logFile.string() + temporary},
        {"the log folder's lock file", plan.appDataLock.string()},
    };
    for (const auto& [what, path] : made)
        if (path.size() >= PATH_MAX)
            Refuse("the run would make a path of " + std::to_string(path.size()) + " bytes for " + what +
                   ", more than the system's limit of " + std::to_string(PATH_MAX - 1) + " (in the work folder " +
                   plan.workFolder.string() + ", the data set " + plan.dataSetTarget.Full().string() +
                   ", the application-data folder " + plan.appData.string() +
                   "); give --work a shorter path or a data set link that leads to a shorter one");
}

void CheckWorkFolder(const TestFrameOptions& options, const RunPlan& plan)
{
    std::error_code error;
    if (std::filesystem::exists(plan.workFolder, error) && !std::filesystem::is_directory(plan.workFolder, error))
        FailCheck("the work folder " + plan.workFolder.string() + " is " +
                  "not a folder (choose another one with --work)");
    if (const std::string problem = WriteProblem(plan.workFolder); !problem.empty())
        FailCheck("the work folder " + plan.workFolder.string() + problem +
                  " (choose another one with --work)");
    // The data set's file is named after the system tag; the work folder's
    // file system may allow shorter names than most.
    if (const long limit = ::pathconf(NearestExisting(plan.workFolder).c_str(), _PC_NAME_MAX); limit > 0)
        if (const std::string problem = CheckSystemTag(options.systemTagText, limit); !problem.empty())
            Refuse("--tag: " + problem + " in the work folder " + plan.workFolder.string() +
                   " (give a shorter one with --tag)");
}

// A library must be a regular file the run can reach; why not, in words.
void CheckLibrary(const std::string& what, const std::filesystem::path& library, const std::string& advice)
{
    struct stat status{};
    if (::stat(library.c_str(), &status) != 0)
    {
        const int problem = errno;
        FailCheck(what + " " + library.string() +
                  (problem == ENOENT ? " does not exist" + advice : " cannot be reached: " + std::string(std::strerror(problem))));
    }
    if (!S_ISREG(status.st_mode))
        FailCheck(what + " " + library.string() + " is " + FileKind(status.st_mode) + ", not a library");
    if (::access(library.c_str(), R_OK) != 0)
        FailCheck(what + " " + library.string() + " cannot be read: " + std::strerror(errno));
}

void CheckLibraries(const TestFrameOptions& options)
{
    std::error_code error;
    CheckLibrary("the DTM library", options.dtmLibrary, " (build the target TarvonixKR70)");
    if (!options.satelliteLibrary.empty())
        CheckLibrary("the satellite library", options.satelliteLibrary, "");
    if (options.ui != UserInterface::None)
        CheckLibrary("the control library", ControlLibrary(options),
                     std::string(" (build the target ") +
                         (options.ui == UserInterface::Online ? "KR70OnlineUI" : "KR70OfflineUI") + ")");
    if (!std::filesystem::exists(options.schemaFolder, error))
        FailCheck("the schema folder " + options.schemaFolder.string() + " does not exist");
    if (!std::filesystem::is_directory(options.schemaFolder, error))
        FailCheck("the schema folder " + options.schemaFolder.string() + " is not a folder");
    // The DTM validates its documents against the folder's schemas: a folder
    // without any would let every document through unchecked, and the run's
    // success would vouch for what nobody validated.
    if (!HoldsSchemas(options.schemaFolder))
        FailCheck("the schema folder " + options.schemaFolder.string() +
                  " holds no schema (no .xml file): the DTM would validate nothing (give --schemas the frame's FDT "
                  "schema folder)");
}

void CheckOutputFolders(const TestFrameOptions& options, const RunPlan& plan)
{
    std::error_code error;
    if (!options.traceFile.empty())
    {
        if (std::filesystem::is_directory(options.traceFile, error))
            FailCheck("the trace file " + options.traceFile.string() + " is a folder (give --trace a FILE)");
        const std::filesystem::path folder = std::filesystem::absolute(options.traceFile, error).parent_path();
        if (::access(options.traceFile.c_str(), W_OK) != 0 && errno != ENOENT)
            FailCheck("the trace file " + options.traceFile.string() + " cannot be written: " + std::strerror(errno));
        if (!std::filesystem::exists(options.traceFile, error))
            if (::access(folder.c_str(), W_OK | X_OK) != 0)
                FailCheck("the trace file " + options.traceFile.string() + " cannot be written: its folder " +
                          folder.string() + " cannot be written: " + std::strerror(errno));
    }
    std::set<std::filesystem::path> folders;
    for (const std::string& picture : plan.pictures)
    {
        if (std::filesystem::is_directory(picture, error))
            FailCheck("the snapshot " + picture + " is a folder (give --snapshot a FILE.svg)");
        std::filesystem::path folder = std::filesystem::path(picture).parent_path();
        if (folder.empty())
            folder = ".";
        if (folders.insert(folder).second && ::access(folder.c_str(), W_OK | X_OK) != 0)
            FailCheck("the snapshot folder " + folder.string() + " cannot be written: " + std::strerror(errno) +
                      " (give --snapshot a FILE in a folder that can be written; the session writes up to " +
                      std::to_string(plan.pictures.size()) + " pictures)");
    }
}

void CheckLogFolder(const RunPlan& plan)
{
    if (plan.logFile.empty())
        return;
    if (const std::string problem = WriteProblem(plan.logFile.parent_path()); !problem.empty())
        FailCheck("the DTM's log folder " + plan.logFile.parent_path().string() + problem +
                  " (the application-data folder " + plan.appData.string() +
                  " must be writable: KR70_APPDATA names it, else it is appdata/ in the work folder)");
}
} // namespace

std::vector<WrittenFile> WrittenFiles(const RunPlan& plan)
{
    return {{"the frame's registry", plan.registry},
            {"the DTM's log", plan.logFile},
            {"the work folder's lock file", plan.workLock},
            {"the data set's lock file", plan.dataSetLock},
            {"the log folder's lock file", plan.appDataLock}};
}

RunCheck CheckRun(const TestFrameOptions& options)
{
    RunCheck check;
    check.plan = Plan(options);
    try
    {
        LocateLog(options, check.plan);
        RefuseOutputs(options, check.plan);
        RefuseDataSetKind(check.plan);
        RefuseDataSetOverOwn(options, check.plan);
        CheckPathLengths(check.plan);
        CheckWorkFolder(options, check.plan);
        CheckLibraries(options);
        CheckOutputFolders(options, check.plan);
        CheckLogFolder(check.plan);
    }
    catch (const NotPassed& notPassed)
    {
        check.exitCode = notPassed.exitCode;
        check.reason = notPassed.reason;
    }
    return check;
}

} // namespace testframe
