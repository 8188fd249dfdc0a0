/*
 * Takes an exclusive lock on a lock file without waiting and reports the outcome as text, where an
 * empty string means success. Take supplies the path and wording for a work folder, and TakeFile
 * does the locking, names the holder by the process id in the file and stores the descriptor in
 * the object. The lock lasts while that descriptor stays open, so the destructor's close ends it.
 */
#include "WorkFolderLock.h"

#include "FileReplace.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

namespace testframe
{

CWorkFolderLock::~CWorkFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string CWorkFolderLock::Take(const std::filesystem::path& folder)
{
    return TakeFile(folder / kFileName, "the work folder " + folder.string(),
                    "one run at a time owns a work folder; wait for it to end, or give another --work");
}

std::string CWorkFolderLock::TakeFile(const std::filesystem::path& file, const std::string& what,
                                      const std::string& advice)
{
    // No O_TRUNC here: until the lock is taken, the content is the holder's process id. O_CLOEXEC
    // keeps a program started by exec from inheriting the descriptor and the lock with it.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return "the lock file " + file.string() + " cannot be opened: " + std::strerror(errno);
    int taken = 0;
    while ((taken = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR)
    {
    }
    if (taken != 0)
    {
        // Saved first, because pread and close may overwrite errno.
        const int error = errno;
        char text[32] = {};
        const ssize_t got = ::pread(fd, text, sizeof(text) - 1, 0);
        ::close(fd);
        if (error != EWOULDBLOCK)
            return "the lock file " + file.string() + " cannot be locked: " + std::strerror(error);
        // A holder that has locked the file but not yet written its id leaves it empty; that gives
        // 0, and the message names no process.
        const long pid = got > 0 ? std::strtol(text, nullptr, 10) : 0;
        return what + " is in use by another run of the test frame" +
               (pid > 0 ? " (process " + std::to_string(pid) + ")" : std::string()) + ": " + advice;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 ||
        !WriteAll(fd, std::span(reinterpret_cast<const unsigned char*>(pid.data()), pid.size())))
    {
        const int error = errno;
        ::close(fd);
        return "the lock file " + file.string() + " cannot be written: " + std::strerror(error);
    }
    m_fd = fd;
    return {};
}

std::string DataSetLockName(const std::string& dataSetName)
{
    // FNV-1a: a name of fixed length whatever the data set's name (which may
    // be as long as a file name can be); two names that met in it would only
    // keep their runs apart.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // Without the cast, a negative char would be sign-extended and change the upper bits of the
    // hash.
    for (const char c : dataSetName)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    char text[40];
    std::snprintf(text, sizeof(text), ".kr70-dataset-%016llx.lock", static_cast<unsigned long long>(hash));
    return text;
}

bool ProcessAlive(pid_t pid)
{
    // Signal 0 only tests for existence, and EPERM means the process exists under another user.
    // Ids of 0 or below would address process groups.
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

} // namespace testframe
