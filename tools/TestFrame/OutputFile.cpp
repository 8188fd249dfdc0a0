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
    return S_ISCHR(status.st_mode) && ::stat("/dev/null", &null) == 0 && null.st_rdev == status.st_rdev;
}
} // namespace

COutputFile::~COutputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string COutputFile::Open(const std::filesystem::path& path)
{
    // Neither emptied nor written before it is known what it is.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    m_refused = fd < 0 && errno == ENXIO;
    if (fd < 0)
        return errno == ENXIO ? "it is a FIFO that nobody reads (the run writes only a regular file, a terminal or "
                                "/dev/null there)"
                              : std::string("it cannot be opened: ") + std::strerror(errno);
    struct stat status{};
    std::string problem;
    if (::fstat(fd, &status) != 0)
        problem = std::string("it cannot be looked at: ") + std::strerror(errno);
    else if (!S_ISREG(status.st_mode) && !IsDevNull(status) && !::isatty(fd))
        problem = "it is " + FileKind(status.st_mode) + ", neither a regular file, a terminal nor /dev/null";
    else if (S_ISREG(status.st_mode) && Mapped(status))
        problem = "it is a library this program has mapped: the trace would overwrite it";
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
    m_fd = fd;
    m_regular = S_ISREG(status.st_mode);
    return {};
}

bool COutputFile::WriteLine(std::string_view line)
{
    if (m_fd < 0 || m_error != 0)
        return false;
    std::string whole(line);
    whole += '\n';
    if (!WriteAll(m_fd, std::span(reinterpret_cast<const unsigned char*>(whole.data()), whole.size())))
    {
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
    const bool synced = !m_regular || ::fsync(m_fd) == 0 || errno == EINVAL;
    const int syncError = errno;
    const bool closed = ::close(m_fd) == 0;
    const int closeError = errno;
    m_fd = -1;
    if (m_error == 0 && !synced)
        m_error = syncError;
    if (m_error == 0 && !closed)
        m_error = closeError;
    return m_error == 0;
}

} // namespace testframe
