// The message pages of the built-in library: acknowledge (OK and Cancel),
// put_message (OK), delay (a count-down with Cancel) and display_dynamics (a
// refresh once a second until OK), and get_dictionary_string (no page).
//
// delay and display_dynamics tick on the method's thread: their Finish waits
// on the platform clock one period at a time for the answer or the run's
// cancel, and refreshes the page between (the HART reads of display_dynamics
// run there too). The period is 1000 ms; tests shorten it or drive the clock.
//
// Lives on: the method's thread; the page document is changed under the
// library lock.
#pragma once

#include "DeviceModel/Methods/BuiltInEmbedVarBase.h"
#include "DeviceModel/Methods/BuiltInUIBase.h"

class CBuiltInLibraryBase;

class CBuiltInAcknowledge : public CBuiltInUIBase, public CBuiltInEmbedVarBase
{
public:
    CBuiltInAcknowledge(const _bstr_t& title, CHARTMethodEnvironment* environment, ILocalVariableAccess* localVariables,
                        const _bstr_t& message, const VariableIds& variableIds);
    ~CBuiltInAcknowledge() override = default;
    bool WaitsForResponse() override { return true; }
    void Finish() override {}
};

class CBuiltInPutMessage : public CBuiltInUIBase, public CBuiltInEmbedVarBase
{
public:
    CBuiltInPutMessage(const _bstr_t& title, CHARTMethodEnvironment* environment, ILocalVariableAccess* localVariables,
                       const _bstr_t& message, const VariableIds& variableIds);
    ~CBuiltInPutMessage() override = default;
    bool WaitsForResponse() override { return true; }
    void Finish() override {}
};

// The page's tick period in milliseconds (1000); a test may shorten it.
void SetBuiltInTickPeriod(DWORD milliseconds);
DWORD GetBuiltInTickPeriod();

class CBuiltInDelay : public CBuiltInUIBase, public CBuiltInEmbedVarBase
{
public:
    CBuiltInDelay(CHARTMethodEnvironment* environment, const _bstr_t& title, ILocalVariableAccess* localVariables,
                  ULONG seconds, const _bstr_t& message, const VariableIds& variableIds);
    ~CBuiltInDelay() override = default;
    bool WaitsForResponse() override { return false; }
    // Counts down; returns when the time ran out, the page was answered with
    // Cancel or the run was cancelled (the answer code is then Cancel).
    void Finish() override;

    void SetLibrary(CBuiltInLibraryBase* library) { m_pLibrary = library; }

private:
    _bstr_t CountDownText();

    CBuiltInLibraryBase* m_pLibrary = nullptr;
    _bstr_t m_message;
    ULONG m_seconds;
    ULONG m_elapsed = 0;
};

class CBuiltInDisplayDynamics : public CBuiltInUIBase, public CBuiltInEmbedVarBase
{
public:
    CBuiltInDisplayDynamics(CHARTMethodEnvironment* environment, const _bstr_t& title,
                            ILocalVariableAccess* localVariables, const _bstr_t& message,
                            const VariableIds& variableIds);
    ~CBuiltInDisplayDynamics() override = default;
    bool WaitsForResponse() override { return false; }
    // Refreshes once a period with values read from the device; returns when
    // the page was answered with OK, or with the answer code Cancel when the
    // run was cancelled.
    void Finish() override;

    void SetLibrary(CBuiltInLibraryBase* library) { m_pLibrary = library; }

private:
    CBuiltInLibraryBase* m_pLibrary = nullptr;
    _bstr_t m_message;
};

class CBuiltInGetDictionaryString
{
public:
    explicit CBuiltInGetDictionaryString(const _bstr_t& key) : m_key(key) {}
    _bstr_t GetString();
    bool IsDefined();

private:
    _bstr_t m_key;
};
