// Where a path the run writes leads: its folder resolved through every
// symbolic link (the part that does not exist yet taken as written), and its
// last name followed through symbolic links as the system's open would
// follow them, also to a file that does not exist yet (a link whose target
// the run itself would create). Two paths that resolve to the same folder
// and name are one file to whoever writes them, whether or not it exists.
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
    std::filesystem::path folder; // absolute, without links where it exists
    std::filesystem::path name;   // the last name, itself no link (empty: unresolved)
    bool exists = false;          // a file of that name exists in the folder
    int error = 0;                // why the path could not be resolved (errno; 0: it was)
    std::filesystem::path Full() const { return folder / name; }
};

// Resolves `path` (relative to the current folder) through at most 40 links.
ResolvedPath ResolvePath(const std::filesystem::path& path);

// Whether two resolved paths are one file: the same folder and name, or
// the same device and inode where both exist.
bool SameResolvedFile(const ResolvedPath& one, const ResolvedPath& other);

} // namespace testframe
