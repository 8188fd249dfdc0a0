// A file the run was given to write (the HART trace of --trace): opened
// where the checks found that its path leads (ResolvePath), in that folder
// and without following a link there (openat, O_NOFOLLOW: a link put in its
// place since is refused, not followed), created only where nothing was
// there at the checks and still is not (O_EXCL: a file another program or
// the run made meanwhile is refused, not emptied); without blocking (O_NONBLOCK: a FIFO without a reader, a device that would
// wait, answer at once), then checked on the open descriptor (fstat): a
// regular file, emptied only then; a terminal; /dev/null. Anything else is
// refused, and so is a file that is one this process has mapped (found by
// device and inode once more on the open descriptor, after the libraries of
// the run were loaded) or one of the run's own files (the registry, the
// log, the data set, the lock files). Every write is checked: the first that fails or
// comes short is kept with the system's reason, nothing is written after
// it, and the count says how many lines reached the file whole.
//
// No lock of its own: its owner serializes the calls (CTestFrame writes the
// trace under its trace lock, from the thread of the wire's exchanges).
#pragma once

#include "ResolvedPath.h"
#include "RunChecks.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testframe
{

class COutputFile
{
public:
    COutputFile() = default;
    ~COutputFile();
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // One of the run's own files an output must not be, with what it is to the run.
    using OwnFile = WrittenFile;
    // Opens the file `path` leads to; empty on success, else why not (as the
    // user reads it). The opened file must be none of `own` (by device and
    // inode: whatever link, bind mount or hard link led there).
    std::string Open(const ResolvedPath& path, const std::vector<OwnFile>& own = {});
    bool IsOpen() const { return m_fd >= 0; }
    // The last Open failed on what the file is, not on the system (a
    // refusal of the command line's value).
    bool Refused() const { return m_refused; }
    // Writes `line` and a newline whole; false once a write failed.
    bool WriteLine(std::string_view line);
    // Closes the file (a regular file flushed to the disk first); false
    // when that failed (Error() says why).
    bool Close();
    std::size_t LinesWritten() const { return m_lines; }
    // The system's error of the first write that failed (0: none failed).
    int Error() const { return m_error; }

private:
    int m_fd = -1;
    bool m_regular = false;
    bool m_refused = false;
    std::size_t m_lines = 0;
    int m_error = 0;
};

} // namespace testframe
