#include "ResolvedPath.h"

#include <cerrno>

#include <sys/stat.h>

namespace testframe
{

ResolvedPath ResolvePath(const std::filesystem::path& path)
{
    ResolvedPath resolved;
    std::error_code error;
    std::filesystem::path current = std::filesystem::absolute(path, error);
    // The system's own limit of links followed in one path.
    for (int links = 0; !error && links <= 40; ++links)
    {
        std::filesystem::path name = current.filename();
        if (name.empty() || name == "." || name == "..")
        {
            // A folder's own name: no link of its own to follow.
            current = std::filesystem::weakly_canonical(current, error);
            name = current.filename();
        }
        const std::filesystem::path folder = std::filesystem::weakly_canonical(current.parent_path(), error);
        if (error)
            break;
        struct stat status{};
        const bool found = ::lstat((folder / name).c_str(), &status) == 0;
        if (!found && errno != ENOENT)
        {
            resolved.error = errno;
            return resolved;
        }
        resolved.folder = folder;
        resolved.name = name;
        resolved.exists = found;
        if (!found || !S_ISLNK(status.st_mode))
            return resolved;
        const std::filesystem::path target = std::filesystem::read_symlink(folder / name, error);
        current = target.is_absolute() ? target : folder / target;
    }
    resolved.name.clear();
    resolved.error = error ? error.value() : ELOOP;
    return resolved;
}

bool SameResolvedFile(const ResolvedPath& one, const ResolvedPath& other)
{
    if (one.name.empty() || other.name.empty())
        return false;
    if (one.Full() == other.Full())
        return true;
    struct stat a{};
    struct stat b{};
    return one.exists && other.exists && ::stat(one.Full().c_str(), &a) == 0 && ::stat(other.Full().c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace testframe
