/*
 * Turns a resolved path into a descriptor that lines can be written to, judging the file by what
 * was opened rather than by its name. Open goes from the folder to the file, then through the
 * checks, the emptying and the return to blocking writes; the object takes the descriptor over
 * only when all of that has succeeded. WriteLine and Close share m_error, which keeps the first
 * failure and blocks later writes. Close has to be called for a result, since the destructor
 * reports nothing.
 */
#include "OutputFile.h"

#include "FileReplace.h"
#include "RunChecks.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <span>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testframe
{
namespace
{
// Whether a file of this device and inode is mapped into this process.
bool Mapped(const struct stat& file)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
    {
        // The fields before the path (addresses, rights, offset, device, inode) hold no slash, so
        // the first one starts the path. Anonymous mappings and entries such as [heap] have none
        // and are passed over.
        const std::size_t slash = line.find('/');
        struct stat mapped{};
        if (slash != std::string::npos && ::stat(line.c_str() + slash, &mapped) == 0 &&
            mapped.st_dev == file.st_dev && mapped.st_ino == file.st_ino)
            return true;
    }
    return false;
}

bool IsDevNull(const struct stat& status)
{
    struct stat null{};
    // Compares the device number the node stands for, not where the node lies, so another node of
    // the same device counts too.
    return S_ISCHR(status.st_mode) && ::stat("/dev/null", &null) == 0 && null.st_rdev == status.st_rdev;
}
} // namespace

COutputFile::~COutputFile()
{
    // Reached with an open descriptor only when Close was not called: nothing is flushed to the
    // disk and no error is kept.
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace
{
// Why the open of the output failed, as the user reads it; `refused`: on
// what the file is, not on the system.
std::string OpenProblem(int error, const ResolvedPath& path, bool& refused)
{
    // These errors speak of the file itself and make Refused() true; another one, such as EACCES,
    // leaves it false.
    refused = error == ENXIO || error == ELOOP || error == EEXIST;
    struct stat named{};
    // ENXIO comes for a terminal as well as for a FIFO without a reader. There is no descriptor to
    // ask, so the path is looked up once more to choose the wording.
    const bool device = ::stat(path.Full().c_str(), &named) == 0 && S_ISCHR(named.st_mode);
    if (error == ENXIO && device)
        return "it is a terminal that this process cannot open: the process has no controlling terminal";
    if (error == ENXIO)
        return "it is a FIFO that nobody reads (the run writes only a regular file, a terminal or /dev/null there)";
    if (error == ELOOP)
        return "it became a symbolic link since the checks (" + path.Full().string() + "): it is not followed";
    if (error == EEXIST)
        return "a file appeared at " + path.Full().string() + " since the checks: it is not written over";
    return std::string("it cannot be opened: ") + std::strerror(error);
}
} // namespace

namespace
{
// What of `own` the open file is (null: none).
const COutputFile::OwnFile* OwnFileOf(const struct stat& open, const std::vector<COutputFile::OwnFile>& own)
{
    // The result points into `own` and is valid only as long as that vector. An own file that does
    // not exist yet fails the stat and cannot match.
    for (const COutputFile::OwnFile& file : own)
    {
        struct stat status{};
        if (!file.path.empty() && ::stat(file.path.c_str(), &status) == 0 && status.st_dev == open.st_dev &&
            status.st_ino == open.st_ino)
            return &file;
    }
    return nullptr;
}
} // namespace

std::string COutputFile::Open(const ResolvedPath& path, const std::vector<OwnFile>& own)
{
    if (path.name.empty())
        return std::string("it cannot be followed to a file: ") + std::strerror(path.error);
    // O_PATH gives a handle that serves only as the starting point for openat, and needs no right
    // to read the folder.
    const int folder = ::open(path.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return "its folder " + path.folder.string() + " cannot be opened: " + std::strerror(errno);
    // Neither emptied nor written before it is known what it is.
    const int fd = ::openat(folder, path.name.c_str(),
                            O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                (path.exists ? 0 : O_CREAT | O_EXCL),
                            0644);
    // Saved before the folder is closed, because close may change errno.
    const int openError = errno;
    ::close(folder);
    if (fd < 0)
        return OpenProblem(openError, path, m_refused);
    struct stat status{};
    std::string problem;
    if (::fstat(fd, &status) != 0)
        problem = std::string("it cannot be looked at: ") + std::strerror(errno);
    else if (!S_ISREG(status.st_mode) && !IsDevNull(status) && !::isatty(fd))
        problem = "it is " + FileKind(status.st_mode) + ", neither a regular file, a terminal nor /dev/null";
    else if (S_ISREG(status.st_mode) && Mapped(status))
        problem = "it is a library this program has mapped: the trace would overwrite it";
    else if (const OwnFile* file = S_ISREG(status.st_mode) ? OwnFileOf(status, own) : nullptr)
        problem = "it is " + file->what + " (" + file->path.string() + "): the trace would overwrite it";
    // The wording carries meaning here: a problem that begins with "it is " is a refusal, while
    // "it cannot be looked at" is a failure of the system. Rewording a message above can change
    // what Refused() answers.
    m_refused = !problem.empty() && problem.rfind("it is ", 0) == 0;
    if (problem.empty() && S_ISREG(status.st_mode) && ::ftruncate(fd, 0) != 0)
        problem = std::string("it cannot be emptied: ") + std::strerror(errno);
    // A terminal is written as any program writes it: waiting while it is
    // stopped (Ctrl-S) rather than losing lines.
    if (problem.empty() && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        problem = std::string("it cannot be set to wait: ") + std::strerror(errno);
    if (!problem.empty())
    {
        ::close(fd);
        return problem;
    }
    // From here the object owns the descriptor; the failures above have closed it themselves.
    m_fd = fd;
    m_regular = S_ISREG(status.st_mode);
    return {};
}

bool COutputFile::WriteLine(std::string_view line)
{
    if (m_fd < 0 || m_error != 0)
        return false;
    // Text and newline go out in one WriteAll call, so a line is counted only when both were
    // written.
    std::string whole(line);
    whole += '\n';
    if (!WriteAll(m_fd, std::span(reinterpret_cast<const unsigned char*>(whole.data()), whole.size())))
    {
        // m_error of 0 means that no write failed, so a failure that left errno at 0 is kept as
        // EIO.
        m_error = errno != 0 ? errno : EIO;
        return false;
    }
    ++m_lines;
    return true;
}

bool COutputFile::Close()
{
    if (m_fd < 0)
        return m_error == 0;
    // Only a regular file is flushed. EINVAL is how fsync answers for a file that does not support
    // it, and does not count as a failure.
    const bool synced = !m_regular || ::fsync(m_fd) == 0 || errno == EINVAL;
    const int syncError = errno;
    const bool closed = ::close(m_fd) == 0;
    const int closeError = errno;
    // Cleared even when close failed, so that neither a second Close nor the destructor closes the
    // number again.
    m_fd = -1;
    // The earliest failure wins: after a write that ended with ENOSPC, an error of fsync or close
    // does not replace it.
    if (m_error == 0 && !synced)
        m_error = syncError;
    if (m_error == 0 && !closed)
        m_error = closeError;
    return m_error == 0;
}

} // namespace testframe
