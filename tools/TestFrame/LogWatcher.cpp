/*
 * Collects the error entries of a log file from a byte offset on. Each query opens the file anew
 * and moves no mark, so Errors() repeats earlier entries until Mark() is called again.
 */
#include "LogWatcher.h"

#include "LineMatch.h"

#include <fstream>
#include <system_error>

namespace testframe
{

bool CLogWatcher::Exists() const
{
    std::error_code error;
    return !m_path.empty() && std::filesystem::is_regular_file(m_path, error);
}

std::uintmax_t CLogWatcher::Size() const
{
    std::error_code error;
    const std::uintmax_t size = m_path.empty() ? 0 : std::filesystem::file_size(m_path, error);
    // On failure file_size returns the largest uintmax_t, not 0.
    return error ? 0 : size;
}

std::vector<std::vector<std::string>> CLogWatcher::Errors() const
{
    return ErrorsFrom(m_mark);
}

std::vector<std::vector<std::string>> CLogWatcher::ErrorsFrom(std::uintmax_t offset) const
{
    std::vector<std::vector<std::string>> errors;
    if (m_path.empty())
        return errors;
    std::ifstream in(m_path, std::ios::binary);
    if (!in)
        return errors;
    // A file that was truncated since the mark is read from its start.
    if (offset > Size())
        offset = 0;
    in.seekg(static_cast<std::streamoff>(offset));
    std::string line;
    // Lines before the first header, such as the rest of an entry cut by the offset, are skipped.
    bool inError = false;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string_view rest;
        if (MatchLogEntryHeader(line, rest))
        {
            // The ninth character must be a comma or absent, so "Level: 10" does not pass as level
            // 1.
            inError = rest.rfind("Level: 1", 0) == 0 && (rest.size() == 8 || rest[8] == ',');
            if (inError)
                errors.emplace_back();
            continue;
        }
        if (inError && !line.empty())
            errors.back().push_back(line);
    }
    return errors;
}

} // namespace testframe
