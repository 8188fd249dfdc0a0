// One run per work folder: an exclusive flock(2) on the file
// .kr70-testframe.lock in the work folder, taken without waiting and held
// until the process ends (the system lets go of it however the process
// ends, SIGKILL included). The holder writes its process id into the file,
// so that a second run can name the running one.
//
// Frame thread; no lock of its own.
#pragma once

#include <filesystem>
#include <string>

#include <sys/types.h>

namespace testframe
{

class CWorkFolderLock
{
public:
    CWorkFolderLock() = default;
    ~CWorkFolderLock();
    CWorkFolderLock(const CWorkFolderLock&) = delete;
    CWorkFolderLock& operator=(const CWorkFolderLock&) = delete;

    // Takes the lock of `folder` (which exists); empty on success, else why
    // not: another run holds it (with its process id) or the file cannot be
    // used.
    std::string Take(const std::filesystem::path& folder);
    static constexpr const char* kFileName = ".kr70-testframe.lock";

private:
    int m_fd = -1;
};

// Whether a process of that id lives (a zombie counts as living).
bool ProcessAlive(pid_t pid);

} // namespace testframe
