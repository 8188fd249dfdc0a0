// Reads the DTM's log file behind the DTM's back, so that the test frame can
// show why a call was answered FALSE: the DTM reports refusals and failures
// only in its log (a level-1 entry with the framework error text).
//
// An entry starts with a line "[date time] [TID=n] Level: L[, source]" and
// continues with its position, message and details lines. Mark() remembers
// how far the file reaches; Errors() returns the level-1 entries written
// after the mark. A missing or unreadable file gives no entries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testframe
{

class CLogWatcher
{
public:
    explicit CLogWatcher(std::filesystem::path path = {}) : m_path(std::move(path)) {}

    const std::filesystem::path& Path() const { return m_path; }
    bool Exists() const;
    std::uintmax_t Size() const;

    void Mark() { m_mark = Size(); }
    // Each error entry as its lines (position, message, details), without the header.
    std::vector<std::vector<std::string>> Errors() const;
    // The error entries written after the file reached `offset` bytes (a
    // Size() taken earlier), as Errors() gives them.
    std::vector<std::vector<std::string>> ErrorsFrom(std::uintmax_t offset) const;

private:

    std::filesystem::path m_path;
    std::uintmax_t m_mark = 0;
};

} // namespace testframe
