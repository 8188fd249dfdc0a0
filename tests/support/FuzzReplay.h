// The replay of a fuzz target's stored inputs in the suite: every regular
// file of a folder (a README's ".md" aside) read whole and handed to the
// target's check, with the file's name in the failure messages.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace testsupport
{

// Calls `check(input, path)` for every stored input of `folder`; the number
// of inputs replayed (0 when the folder does not exist).
template <class Check>
std::size_t ReplayStoredInputs(const std::filesystem::path& folder, Check&& check)
{
    std::size_t replayed = 0;
    if (!std::filesystem::is_directory(folder))
        return 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        if (!entry.is_regular_file() || entry.path().extension() == ".md")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        check(input, entry.path());
        ++replayed;
    }
    return replayed;
}

} // namespace testsupport
