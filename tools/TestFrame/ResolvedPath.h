// Where a path the run writes leads: every name of it followed through
// symbolic links as the system's open would follow them, also a link whose
// target does not exist yet (a link to a folder or file the run itself
// would make); the part that does not exist is taken as written. Two paths
// that resolve to the same folder and name are one file to whoever writes
// them, whether or not it exists; so are two whose folders are one folder
// by device and inode (a bind mount, a second mount of the file system),
// where they exist, or whose nearest existing folders are one and the rest
// of the path the same.
//
// Pure function of the file system (it reads links and folders, writes
// nothing); any thread.
#pragma once

#include <filesystem>
#include <string>

namespace testframe
{

struct ResolvedPath
{
    std::filesystem::path folder; // absolute, without links
    std::filesystem::path name;   // the last name, itself no link (empty: unresolved)
    bool exists = false;          // a file of that name exists in the folder
    int error = 0;                // why the path could not be resolved (errno; 0: it was)
    std::filesystem::path Full() const { return folder / name; }
};

// Resolves `path` (relative to the current folder) through at most 40 links.
ResolvedPath ResolvePath(const std::filesystem::path& path);

// Whether two resolved paths are one file: the same folder (by name, or by
// device and inode of it or of its nearest existing folder with the same
// rest) and name, or the same device and inode where both exist.
bool SameResolvedFile(const ResolvedPath& one, const ResolvedPath& other);

} // namespace testframe
