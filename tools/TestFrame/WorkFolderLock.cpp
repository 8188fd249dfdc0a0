#include "WorkFolderLock.h"

#include "FileReplace.h"

#include <cerrno>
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
    const std::filesystem::path file = folder / kFileName;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return "the lock file " + file.string() + " cannot be opened: " + std::strerror(errno);
    int taken = 0;
    while ((taken = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR)
    {
    }
    if (taken != 0)
    {
        const int error = errno;
        char text[32] = {};
        const ssize_t got = ::pread(fd, text, sizeof(text) - 1, 0);
        ::close(fd);
        if (error != EWOULDBLOCK)
            return "the lock file " + file.string() + " cannot be locked: " + std::strerror(error);
        const long pid = got > 0 ? std::strtol(text, nullptr, 10) : 0;
        return "the work folder " + folder.string() + " is in use by another run of the test frame" +
               (pid > 0 ? " (process " + std::to_string(pid) + ")" : std::string()) +
               ": one run at a time owns a work folder; wait for it to end, or give another --work";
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

bool ProcessAlive(pid_t pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

} // namespace testframe
