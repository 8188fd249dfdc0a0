/*
 * Follows a path to the place it really leads to, even where its last parts do not exist yet, and
 * tells whether two such results mean the same file. ResolvePath keeps a stack of names still to
 * walk and a `current` path already free of links; a link is replaced by the names of its target.
 * Found then splits the end of the walk into folder and name. SameResolvedFile compares by path,
 * then by inode, and last by the nearest folder that exists.
 */
#include "ResolvedPath.h"

#include <cerrno>
#include <vector>

#include <sys/stat.h>

namespace testframe
{
namespace
{
// Puts the names of `path` on `pending` so that the first comes off its back first.
void PushNames(const std::filesystem::path& path, std::vector<std::filesystem::path>& pending)
{
    // For /var/log/x the stack becomes x, log, var, and var is taken first. The root is left out;
    // the caller sets it.
    const std::filesystem::path relative = path.relative_path();
    const std::vector<std::filesystem::path> names(relative.begin(), relative.end());
    pending.insert(pending.end(), names.rbegin(), names.rend());
}

// The nearest folder of `folder` (itself included) that exists, with its
// device and inode, and the rest of the path below it.
struct ExistingBase
{
    dev_t device = 0;
    ino_t inode = 0;
    std::filesystem::path rest;
};
ExistingBase NearestExisting(const std::filesystem::path& folder)
{
    ExistingBase base;
    std::filesystem::path existing = folder;
    struct stat status{};
    // Ends at the root at the latest, whose parent is itself. With only /data present, /data/a/b
    // gives the inode of /data and the rest a/b/; the closing slash comes from joining to an empty
    // path and is the same on both sides of a comparison.
    while (::stat(existing.c_str(), &status) != 0 && existing != existing.parent_path())
    {
        base.rest = existing.filename() / base.rest;
        existing = existing.parent_path();
    }
    base.device = status.st_dev;
    base.inode = status.st_ino;
    return base;
}
// The resolved path of `file`, a path without links.
ResolvedPath Found(const std::filesystem::path& file)
{
    ResolvedPath resolved;
    resolved.folder = file.parent_path();
    resolved.name = file.filename();
    struct stat status{};
    resolved.exists = !resolved.name.empty() && ::lstat(file.c_str(), &status) == 0;
    // Only the root has no file name, and it can only be a folder.
    if (resolved.name.empty())
        resolved.error = EISDIR;
    return resolved;
}
} // namespace

ResolvedPath ResolvePath(const std::filesystem::path& path)
{
    ResolvedPath resolved;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
    {
        resolved.error = error.value();
        return resolved;
    }
    std::vector<std::filesystem::path> pending;
    PushNames(absolute, pending);
    std::filesystem::path current = absolute.root_path();
    // The system's own limit of links followed in one path.
    int links = 0;
    while (!pending.empty())
    {
        const std::filesystem::path name = pending.back();
        pending.pop_back();
        // An empty name comes from a slash at the end of a path.
        if (name.empty() || name == ".")
            continue;
        if (name == "..")
        {
            // Cutting off the last name is right only because `current` holds no links; the parent
            // of the root stays the root.
            current = current.parent_path();
            continue;
        }
        const std::filesystem::path next = current / name;
        struct stat status{};
        if (::lstat(next.c_str(), &status) != 0)
        {
            // Not there (yet): taken as written.
            if (errno != ENOENT && errno != ENOTDIR)
            {
                resolved.error = errno;
                return resolved;
            }
            current = next;
            continue;
        }
        if (!S_ISLNK(status.st_mode))
        {
            current = next;
            continue;
        }
        const std::filesystem::path target = std::filesystem::read_symlink(next, error);
        // The 40th link is still followed, the 41st ends the walk with ELOOP, which also stops
        // links that lead in a circle.
        if (error || ++links > 40)
        {
            resolved.error = error ? error.value() : ELOOP;
            return resolved;
        }
        // A relative target starts from the folder holding the link, which `current` still is: in
        // /data, a link to ../tmp/x pushes x, tmp and .. and ends at /tmp/x.
        if (target.is_absolute())
            current = target.root_path();
        PushNames(target, pending);
    }
    return Found(current);
}

bool SameResolvedFile(const ResolvedPath& one, const ResolvedPath& other)
{
    if (one.name.empty() || other.name.empty())
        return false;
    if (one.Full() == other.Full())
        return true;
    struct stat a{};
    struct stat b{};
    // Two existing files are settled by device and inode, which also finds hard links under
    // different names.
    if (one.exists && other.exists && ::stat(one.Full().c_str(), &a) == 0 && ::stat(other.Full().c_str(), &b) == 0)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    if (one.name != other.name)
        return false;
    // At least one file is not there, so the folders decide: the same new name in one folder
    // reached by two mounts counts as the same file.
    const ExistingBase first = NearestExisting(one.folder);
    const ExistingBase second = NearestExisting(other.folder);
    return first.device == second.device && first.inode == second.inode && first.rest == second.rest;
}

} // namespace testframe
