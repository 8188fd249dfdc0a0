// Helpers of the FDT document tests: file access, the text of the
// process-wide log, a recording status interface, schema folders for the
// validating loader and an order-sensitive canonical form of XML texts.
#pragma once

#include "Dtm/IDTMStatus.h"
#include "Framework/BaseException.h"
#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace doctest
{
std::string SourcePath(const std::string& relative);  // below the source root
std::string FixturePath(const std::string& relative); // below tests/Dtm/Documents/data
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
_bstr_t ReadText(const std::string& path); // UTF-8 file as text

inline std::string Utf8(const _bstr_t& text)
{
    const char* chars = static_cast<const char*>(text);
    return chars ? std::string(chars) : std::string();
}

// An order-sensitive canonical form: elements with their qualified names,
// attributes sorted by name (namespace declarations left aside), element
// children in document order and non-blank text; comments, processing
// instructions and white space between elements do not count.
std::string Canonical(const _bstr_t& xml);
std::string Canonical(IXMLDOMNodePtr node);

// The process-wide XML loader's schema cache holds exactly the schemas of
// tools/schemas/<set> ("FDT1.2" or "FDT1.2.1"); none for an empty set.
void UseSchemaSet(const std::string& set);

// A fresh folder, removed with everything in it at the end of the scope.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// One log entry of the process-wide logger (configured by the test
// environment with a file at level 5).
struct LogEntry
{
    int level = 0;
    std::string source;
    std::string position;
    std::string message;
};

// What the logger writes from the construction of this object on.
class LogTail
{
public:
    LogTail();
    std::string Text() const;
    std::vector<LogEntry> Entries() const;
    // Messages of the entries at exactly this level.
    std::vector<std::string> Messages(int level) const;
    // Messages of the tag filters' edits ("Removed ...", "Replaced ..."), any level.
    std::vector<std::string> EditMessages() const;

private:
    std::uintmax_t m_start;
};

// A status interface with settable answers; everything else is inert.
class FakeStatus : public IDTMStatus
{
public:
    _bstr_t tag{u"PT-101"};
    bool fdt121 = false;
    DTMState state = DTMState_Up;

    void SetState(DTMState newState, bool, const _bstr_t&) override { state = newState; }
    void SetDataSetState(LONG) override {}
    void SetIsCommunicating(bool) override {}
    DTMState GetState() override { return state; }
    LONG GetDataSetState() override { return 0; }
    void VerifyCondition(DTMOutgoingCondition) override {}
    void VerifyCondition(DTMCondition) override {}
    bool IsBusy() override { return false; }
    void SetBusy(bool) override {}
    _bstr_t GetTag() override { return tag; }
    _bstr_t GetSystemTag() override { return _bstr_t(u""); }
    _bstr_t GetVersionInfo() override { return _bstr_t(u""); }
    bool IsPrivateDialogEnabled() override { return false; }
    void CanOpenPrivateDialog(bool) override {}
    bool IsFdt121() override { return fdt121; }
    _bstr_t GetSystemGuiLabel() override { return _bstr_t(u""); }
    void SetSystemGuiLabel(const _bstr_t&) override {}
    void SetIsModifiedInDevice(bool) override {}
    bool IsModifiedInDevice() override { return false; }
    _bstr_t GetLanguageId() override { return _bstr_t(u"1033"); }
};

// Runs `action` and returns the framework exception it throws; fails the
// test when it throws nothing or something else.
template <class Action> CBaseException CatchBaseException(Action action)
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

// The what-text of the standard exception `action` throws ("" when none).
template <class Action> std::string StandardErrorOf(Action action)
{
    try
    {
        action();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return std::string();
}
} // namespace doctest
