// What one run at a time may own: its work folder, its data set and the
// application-data folder the DTM writes its log into. Each is guarded by
// an exclusive flock(2) on a lock file of its own, taken without waiting and
// held until the process ends (the system lets go of it however the process
// ends, SIGKILL included). The holder writes its process id into the file,
// so that a second run can name the running one.
//
// The lock files:
//  - the work folder's: .kr70-testframe.lock in the work folder;
//  - the data set's: .kr70-dataset-HASH.lock (HASH: of the data set's file
//    name) in the folder where the data set's file lies once every link to
//    it is followed. Not a lock on the data set's file itself: each save
//    replaces that file by a new one (a new inode, which a later run would
//    lock without meeting this run's lock), and a data set not saved yet has
//    no file. Every path that leads to the data set (a link from another
//    work folder, "..", a bind mount) leads to that folder and name, so to
//    the same lock file;
//  - the application-data folder's: .kr70-testframe-appdata.lock in it. Two
//    runs that share it would write one DTM log, and the DTM's entries name
//    no process: neither run could count its own entries.
// The lock file is opened without following a link (O_NOFOLLOW).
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

    // Takes the lock of the work folder `folder` (which exists); empty on
    // success, else why not: another run holds it (with its process id) or
    // the file cannot be used.
    std::string Take(const std::filesystem::path& folder);
    // Takes the lock file `file` (its folder exists) that guards `what` ("the
    // data set X"); a refusal names `what` and ends with `advice`.
    std::string TakeFile(const std::filesystem::path& file, const std::string& what, const std::string& advice);
    bool Held() const { return m_fd >= 0; }
    static constexpr const char* kFileName = ".kr70-testframe.lock";
    static constexpr const char* kAppDataFileName = ".kr70-testframe-appdata.lock";

private:
    int m_fd = -1;
};

// The name of the lock file of the data set whose file is named `dataSetName`.
std::string DataSetLockName(const std::string& dataSetName);

// Whether a process of that id lives (a zombie counts as living).
bool ProcessAlive(pid_t pid);

} // namespace testframe
