// The process-wide logger as the tests read it.
//
// The logger takes only its first configuration, so a test process logs into
// one file: ProcessLogEnvironment (registered by the test binary as a global
// test environment, alone or as the base of the binary's own environment)
// points it at a file in a temporary folder at level 5 and removes the folder
// when the process's tests are done. A LogTail remembers where that file
// ended when it was made and reads what was written after (both flush the
// process logger first: its trace lines wait in a buffer). A binary without
// the environment uses LogCapture (LogCapture.h), which configures the
// logger itself on first use, or names with UseProcessLog the file that the
// code under test configured.
#pragma once

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testsupport
{

class ProcessLogEnvironment : public ::testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<TempFolder> m_folder;
};

// For a test binary without ProcessLogEnvironment: on the first call points
// the logger at a file of this process in the temporary folder at `level`
// (removed when the process exits). Once a log file is set, nothing changes.
void EnsureProcessLog(int level);

// For a test binary whose logger the code under test configures itself (from
// the settings it reads): names the file that configuration writes, which
// LogTail then reads. Call it before the first LogTail is made.
void UseProcessLog(const std::filesystem::path& file);

// One entry of the log: "[time] [TID=n] Level: <n>[, <source>]" on a line of
// its own, the position and the message on the next two lines.
struct LogEntry
{
    int level = 0;
    std::string source;
    std::string position;
    std::string message;
};

class LogTail
{
public:
    LogTail();

    std::string Text() const;
    // How many times the text occurs in what was written (without overlaps).
    int Count(const std::string& text) const;
    bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }
    std::vector<LogEntry> Entries() const;
    // Messages of the entries at exactly this level.
    std::vector<std::string> Messages(int level) const;
    // Messages of the FDT tag filters' edits ("Removed ...", "Replaced ..."), any level.
    std::vector<std::string> EditMessages() const;

private:
    std::uintmax_t m_start;
};

} // namespace testsupport
