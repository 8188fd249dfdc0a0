// Reads what the process-wide logger writes while a test runs, in a test
// binary that does not register ProcessLogEnvironment.
//
// The logger takes only its first configuration, so every test of a process
// shares one log file (level 2, in the temporary folder, named after the
// process, configured by the first capture); a capture remembers where the
// file ended when it was made and reads the entries written after that.
#pragma once

#include "support/ProcessLog.h"

namespace testsupport
{

class LogCapture : public LogTail
{
public:
    LogCapture()
    {
        EnsureProcessLog(2);
        static_cast<LogTail&>(*this) = LogTail(); // the file's end once it exists
    }
    // Entries at level 1 written since the capture was made.
    int ErrorEntries() const { return Count("Level: 1"); }
};

} // namespace testsupport
