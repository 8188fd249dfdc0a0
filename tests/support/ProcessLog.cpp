/*
 * Points the process-wide logger at one file and reads back what was written there while a test
 * ran. The parts share the path held by ProcessLogPath: ProcessLogEnvironment, EnsureProcessLog or
 * UseProcessLog sets it, and LogTail reads the file it names. A LogTail keeps only a byte offset,
 * so each query reads the file again from that offset: Count and Entries parse the result of Text,
 * and Messages and EditMessages filter the result of Entries.
 */
#include "support/ProcessLog.h"

#include "support/TestFiles.h"

#include "Framework/Logger.h"

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <sstream>

namespace testsupport
{
namespace
{
// An empty path means that no log file is set yet, which is what EnsureProcessLog tests for.
std::filesystem::path& ProcessLogPath()
{
    static std::filesystem::path path;
    return path;
}
} // namespace

void ProcessLogEnvironment::SetUp()
{
    m_folder = std::make_unique<TempFolder>("kr70-log");
    ASSERT_FALSE(m_folder->Path().empty());
    ProcessLogPath() = m_folder->Path() / "process.log";
    const std::string configuration =
        "<Configuration outFile='" + ProcessLogPath().string() + "' truncate='1' logLevel='5'/>";
    ASSERT_TRUE(GetLogger()->Configure(_bstr_t(configuration.c_str())));
}

void ProcessLogEnvironment::TearDown() { m_folder.reset(); }

void EnsureProcessLog(int level)
{
    if (!ProcessLogPath().empty())
        return;
    // The process id keeps test binaries that run at the same time out of each other's files.
    ProcessLogPath() = std::filesystem::temp_directory_path() / ("kr70-log-" + std::to_string(::getpid()) + ".log");
    const std::string configuration = "<Configuration outFile='" + ProcessLogPath().string() +
                                      "' truncate='1' logLevel='" + std::to_string(level) + "'/>";
    GetLogger()->Configure(_bstr_t(configuration.c_str()));
    // std::atexit takes a plain function, so the lambda captures nothing and asks ProcessLogPath
    // again. That static was constructed before this registration, so it is destroyed only after
    // the handler has run.
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove(ProcessLogPath(), ignored);
    });
}

void UseProcessLog(const std::filesystem::path& file) { ProcessLogPath() = file; }

LogTail::LogTail()
{
    // What was logged before the tail begins is in the file first.
    GetLogger()->Flush();
    std::error_code error;
    // On failure file_size returns the largest value of its type, not 0, so the start is set by
    // hand for a file that does not exist yet.
    m_start = std::filesystem::file_size(ProcessLogPath(), error);
    if (error)
        m_start = 0;
}

std::string LogTail::Text() const
{
    GetLogger()->Flush();
    const std::string all = ReadFile(ProcessLogPath().string());
    // The comparison comes first because substr throws when the start lies beyond the end, as it
    // would if the file were now shorter than m_start.
    return all.size() > m_start ? all.substr(m_start) : std::string();
}

int LogTail::Count(const std::string& text) const
{
    const std::string log = Text();
    int count = 0;
    // The search goes on behind the whole match, so "aa" is found twice in "aaaa", not three
    // times.
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        ++count;
    return count;
}

std::vector<LogEntry> LogTail::Entries() const
{
    std::vector<std::string> lines;
    std::istringstream in(Text());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);

    std::vector<LogEntry> entries;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        const std::string& line = lines[i];
        const auto marker = line.find("] Level: ");
        if (line.rfind("[", 0) != 0 || marker == std::string::npos || line.find("[TID=") == std::string::npos)
            continue;
        LogEntry entry;
        // The marker is 9 characters long. "[t] [TID=7] Level: 3, Core" leaves "3, Core", hence
        // level 3 and source "Core"; without a comma the whole rest is the level.
        const std::string rest = line.substr(marker + 9);
        const auto comma = rest.find(", ");
        entry.level = std::atoi(rest.substr(0, comma).c_str());
        if (comma != std::string::npos)
            entry.source = rest.substr(comma + 2);
        // An entry cut off at the end of the text is still listed, with the fields it lacks left
        // empty.
        if (i + 1 < lines.size())
            entry.position = lines[i + 1];
        if (i + 2 < lines.size())
            entry.message = lines[i + 2];
        entries.push_back(entry);
    }
    return entries;
}

std::vector<std::string> LogTail::Messages(int level) const
{
    std::vector<std::string> messages;
    for (const LogEntry& entry : Entries())
        if (entry.level == level)
            messages.push_back(entry.message);
    return messages;
}

std::vector<std::string> LogTail::EditMessages() const
{
    std::vector<std::string> messages;
    for (const LogEntry& entry : Entries())
        if (entry.message.rfind("Removed ", 0) == 0 || entry.message.rfind("Replaced ", 0) == 0)
            messages.push_back(entry.message);
    return messages;
}

} // namespace testsupport
