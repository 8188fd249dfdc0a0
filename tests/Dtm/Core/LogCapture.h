// Reads what the process-wide logger writes while a test runs.
//
// The logger takes only its first configuration, so every test of a process
// shares one log file (level 2, in the temporary folder, named after the
// process); a capture remembers where the file ended when it was made and
// reads the entries written after that.
#pragma once

#include "Framework/Logger.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace testsupport
{

class LogCapture
{
public:
    LogCapture() : m_start(FileSize()) {}

    // Everything written since the capture was made.
    std::string Text() const
    {
        std::ifstream in(File(), std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return m_start < all.size() ? all.substr(m_start) : std::string();
    }
    // How many times the text occurs in the new entries.
    int Count(const std::string& text) const
    {
        const std::string log = Text();
        int count = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
            ++count;
        return count;
    }
    int ErrorEntries() const { return Count("Level: 1"); }

private:
    static const std::string& File()
    {
        // Never destroyed: the exit handler that removes the file still reads it.
        static const std::string* const file = [] {
            const auto* path = new std::string(
                (std::filesystem::temp_directory_path() / ("kr70-log-" + std::to_string(::getpid()) + ".log")).string());
            const std::string configuration = "<Configuration outFile='" + *path + "' truncate='1' logLevel='2'/>";
            GetLogger()->Configure(_bstr_t(configuration.c_str()));
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove(File(), ignored);
            });
            return path;
        }();
        return *file;
    }
    static std::size_t FileSize()
    {
        std::error_code error;
        const auto size = std::filesystem::file_size(File(), error);
        return error ? 0 : static_cast<std::size_t>(size);
    }

    std::size_t m_start;
};

} // namespace testsupport
