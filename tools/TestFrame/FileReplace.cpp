#include "FileReplace.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <signal.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testframe
{
namespace
{
std::string Reason(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

constexpr char kTempPrefix[] = ".kr70-replace.tmp.";

// The file systems without unnamed files in a folder answer these.
bool NoUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}
// A new file in `folder`: unnamed where the file system allows that (named
// through /proc, which may be missing), else named `temp` (`named` says so).
// The descriptor, or -1 with errno.
int CreateNewFile(const std::filesystem::path& folder, const std::filesystem::path& temp, bool& named)
{
    named = false;
    const bool proc = ::access("/proc/self/fd", X_OK) == 0;
    int fd = proc ? ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644) : -1;
    if (fd < 0 && (!proc || NoUnnamedFiles(errno)))
    {
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        named = fd >= 0;
    }
    return fd;
}

std::string NotRegular(const std::filesystem::path& path, unsigned mode)
{
    const char* kind = S_ISDIR(mode)                     ? "a folder"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                         : "a FIFO or socket";
    return path.string() + " is no regular file (" + kind + "): it is not replaced";
}

// The rename itself reaches the disk with the folder.
std::string FlushFolder(const std::filesystem::path& folder)
{
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return {};
    const bool flushed = ::fsync(folderFd) == 0;
    const int error = errno;
    ::close(folderFd);
    if (!flushed && error != EINVAL)
        return Reason("the folder " + folder.string() + " cannot be flushed to the disk", error);
    return {};
}
} // namespace

bool WriteAll(int fd, std::span<const unsigned char> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string ReplaceFile(const std::filesystem::path& link, std::span<const unsigned char> bytes)
{
    static std::atomic<unsigned> counter{0};
    // A symbolic link stays one: its target is replaced, in its own folder.
    std::filesystem::path path = link;
    std::error_code error;
    if (std::filesystem::is_symlink(link, error))
    {
        path = std::filesystem::weakly_canonical(link, error);
        if (error)
            return Reason("cannot follow the symbolic link " + link.string(), error.value());
    }
    // The file keeps the permissions the user gave it.
    struct stat old{};
    const bool existed = ::stat(path.c_str(), &old) == 0;
    // Only a regular file is replaced: a device node, a FIFO or a folder
    // that took the data set's place stays what it is.
    if (existed && !S_ISREG(old.st_mode))
        return NotRegular(path, old.st_mode);
    std::filesystem::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    // The temporary name does not grow with the file's own name, which may
    // already be as long as a file name can be.
    const std::filesystem::path temp =
        folder / (kTempPrefix + std::to_string(::getpid()) + "." + std::to_string(++counter));

    bool named = false;
    const int fd = CreateNewFile(folder, temp, named);
    if (fd < 0)
        return Reason("cannot create a new file in " + folder.string(), errno);

    std::string problem;
    if (existed && ::fchmod(fd, old.st_mode & 07777) != 0)
        problem = Reason("cannot give the new file the mode of " + path.filename().string(), errno);
    else if (!WriteAll(fd, bytes))
        problem = Reason("cannot write " + std::to_string(bytes.size()) + " bytes", errno);
    else if (::fsync(fd) != 0)
        problem = Reason("cannot flush the new file to the disk", errno);
    else if (!named)
    {
        // The unnamed file gets its temporary name only now, complete.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0)
            problem = Reason("cannot name the new file " + temp.string(), errno);
        else
            named = true;
    }
    if (::close(fd) != 0 && problem.empty())
        problem = Reason("cannot close the new file", errno);
    if (problem.empty() && ::rename(temp.c_str(), path.c_str()) != 0)
        problem = Reason("cannot rename the new file to " + path.filename().string(), errno);
    if (!problem.empty())
    {
        if (named)
            ::unlink(temp.c_str());
        return problem;
    }
    return FlushFolder(folder);
}

std::vector<std::filesystem::path> RemoveStaleReplaceFiles(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> removed;
    std::error_code error;
    for (auto entry = std::filesystem::directory_iterator(folder, error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
    {
        const std::string name = entry->path().filename().string();
        if (name.rfind(kTempPrefix, 0) != 0)
            continue;
        // ".kr70-replace.tmp.PID.N": only digits in PID and N.
        const std::string rest = name.substr(sizeof(kTempPrefix) - 1);
        const std::size_t dot = rest.find('.');
        if (dot == 0 || dot == std::string::npos || dot + 1 == rest.size() ||
            rest.find_first_not_of("0123456789.") != std::string::npos || rest.find('.', dot + 1) != std::string::npos)
            continue;
        const long pid = std::strtol(rest.c_str(), nullptr, 10);
        std::error_code kind;
        if (pid <= 0 || pid == ::getpid() || !entry->is_regular_file(kind) ||
            ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        if (::unlink(entry->path().c_str()) == 0)
            removed.push_back(entry->path());
    }
    return removed;
}

} // namespace testframe
