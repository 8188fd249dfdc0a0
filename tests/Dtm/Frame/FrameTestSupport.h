// Helpers of the frame-relation tests: the process log, the FDT schema
// folders of the test frame, and small conversions.
#pragma once

#include "Framework/BaseException.h"
#include "Platform/ComDef.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace frametest
{
std::string SourcePath(const std::string& relative);
std::string ReadFile(const std::string& path);

inline std::string Utf8(const _bstr_t& text)
{
    const char* chars = static_cast<const char*>(text);
    return chars ? std::string(chars) : std::string();
}

// A sample document of tests/data/fdt as text.
_bstr_t SampleDocument(const std::string& name);

// What the process-wide logger (configured for the test process with a file
// at level 5) writes from the construction of this object on.
class LogTail
{
public:
    LogTail();
    std::string Text() const;

private:
    std::uintmax_t m_start;
};

// Fills the process-wide loader's schema cache from one of the test frame's
// schema folders ("FDT1.2.1" or "FDT1.2") for one test; empties it after.
class SchemaCacheScope
{
public:
    explicit SchemaCacheScope(const std::string& folder = "FDT1.2.1");
    ~SchemaCacheScope();
    SchemaCacheScope(const SchemaCacheScope&) = delete;
    SchemaCacheScope& operator=(const SchemaCacheScope&) = delete;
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
} // namespace frametest
