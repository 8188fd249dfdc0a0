// Helpers of the framework's XML tests: temporary folders, the text of the
// process-wide log, and small conversions.
#pragma once

#include "Framework/BaseException.h"
#include "Platform/ComDef.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace xmltest
{
// Source tree and the fixtures beside these tests.
std::string SourcePath(const std::string& relative);
std::string FixturePath(const std::string& relative);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

inline std::string Utf8(const _bstr_t& text)
{
    const char* chars = static_cast<const char*>(text);
    return chars ? std::string(chars) : std::string();
}

// A fresh folder, removed with everything in it at the end of the scope.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// What the process-wide logger (configured by the test environment with a
// file at level 5) writes from the construction of this object on.
class LogTail
{
public:
    LogTail();
    std::string Text() const;

private:
    std::uintmax_t m_start;
};

// Runs `action` and returns the framework exception it throws; fails the
// test when it throws nothing or something else.
template <class Action>
CBaseException CatchBaseException(Action action)
{
    try
    {
        action();
    }
    catch (const CBaseException& caught)
    {
        return caught;
    }
    catch (...)
    {
        ADD_FAILURE() << "a different exception was thrown";
        return CBaseException();
    }
    ADD_FAILURE() << "no exception was thrown";
    return CBaseException();
}
} // namespace xmltest
