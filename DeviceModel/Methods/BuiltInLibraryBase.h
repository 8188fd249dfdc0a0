// CBuiltInLibraryBase: a device method's gateway to its built-ins. Each page
// entry point builds a page built-in, sends its page to the control with
// notification 5000, waits for the answer or the run's cancel, and hands the
// built-in's result back to the body.
//
// The page protocol: RunPage makes the page current before it is sent, so an
// answer can only reach a known page; SetResponse (frame thread) applies the
// answer to the current page under the lock and signals the response event;
// Abort (the method's Cancel) sets the abort event, which stays set until the
// run ends (ResetAbort), so every later page wait of the run ends at once.
// Every wait for an answer also ends on the abort event, also the count-down
// of delay and the refresh of display_dynamics.
//
// An abort method run for a cancelled method inherits the cancel
// (AbortAnswerWaits): only the pages that wait for somebody end at once (the
// control may be gone), while the bounded count-down of delay runs on, so the
// abort method still takes the transmitter back to a safe state.
//
// Lives on: the entry points run on the method's thread; SetResponse and
// Abort come from the frame's or the shutdown thread.
//
// Failure behaviour: a cancelled page (answer "cancel", the run's cancel, or
// a failed wait) throws cancel_exception; the built-ins' own failures pass
// through unchanged after the current page is cleared.
#pragma once

#include "Framework/Threading/AutoLock.h"
#include "Platform/ComDef.h"
#include "Platform/Threads.h"
#include "Platform/WinTypes.h"

#include <vector>

class CBuiltInUIBase;
class CHARTMethodEnvironment;
class IBuiltInMasks;
class ILocalVariableAccess;
class IVirtualMemory;

// The parameter ids that the %{n} references of a message index; empty when
// the body passes none.
using VariableIds = std::vector<ULONG>;

class CBuiltInLibraryBase
{
public:
    CBuiltInLibraryBase(const _bstr_t& title, CHARTMethodEnvironment* environment);
    virtual ~CBuiltInLibraryBase();

    CBuiltInLibraryBase(const CBuiltInLibraryBase&) = delete;
    CBuiltInLibraryBase& operator=(const CBuiltInLibraryBase&) = delete;

    // Called after a body that ended normally; nothing to do here.
    virtual void OnMethodCompleted() {}
    virtual void SetMasks(IBuiltInMasks* masks) { m_pMasks = masks; }

    // Page entry points.
    void acknowledge(const _bstr_t& message, const VariableIds& variableIds = {});
    void put_message(const _bstr_t& message, const VariableIds& variableIds = {});
    void delay(ULONG seconds, const _bstr_t& message, const VariableIds& variableIds = {});
    void display_dynamics(const _bstr_t& message, const VariableIds& variableIds = {});
    // The index of the chosen item of the ';'-separated list.
    ULONG select_from_list(const _bstr_t& message, const VariableIds& variableIds, const _bstr_t& list);
    // 0 when the entered text was accepted by the parameter of the run's
    // memory, 3 when not.
    LONG get_dev_var_value(const _bstr_t& message, const VariableIds& variableIds, ULONG parameterId);
    // 0 when the entered text was accepted by the local variable, 3 when not
    // or when the run has no variable of that name.
    LONG get_local_var_value(const _bstr_t& message, const VariableIds& variableIds, const _bstr_t& name);
    // The key's text cut to maxLength characters; whether the language table
    // holds the key. No page.
    bool get_dictionary_string(const _bstr_t& key, _bstr_t& text, LONG maxLength);

    // The page hand-over (see the file comment).
    void RunPage(CBuiltInUIBase& page);
    // A page answer from the control; dropped when no page is current.
    void SetResponse(const _bstr_t& answer);
    void SetCurrentPage(CBuiltInUIBase* page);
    void ClearCurrentPage();

    // The run's cancel: set until ResetAbort.
    void Abort();
    // A cancel inherited from the calling method: ends the pages that wait for
    // an answer, not the count-down of delay. Set until ResetAbort.
    void AbortAnswerWaits();
    void ResetAbort();
    bool IsAborted();
    // Either cancel is set.
    bool IsCancelled();

    // Sends the page with notification 5000 to the caller's control, or to
    // every control when there is no caller ProgID. Page built-ins that refresh
    // themselves call it again.
    void SendPage(const _bstr_t& pageXml);
    // Waits, on the platform clock, at most `milliseconds` for an answer or the
    // run's cancel; a count-down that must run its time passes
    // CancelScope::OwnCancel to let an inherited cancel pass. The refreshing
    // pages use it as their tick.
    enum class WaitResult
    {
        Answered,
        Aborted,
        TimedOut,
        Failed,
    };
    enum class CancelScope
    {
        AnyCancel,
        OwnCancel,
    };
    WaitResult WaitForAnswer(DWORD milliseconds, CancelScope scope = CancelScope::AnyCancel);
    // Holds the library lock for its scope, the only way to take it from
    // outside: the lock guards the current page between the method's thread
    // and the answering thread, and refreshing pages change their document
    // (and read the answer it records) under it.
    class KR70_SCOPED_CAPABILITY CPageLock
    {
    public:
        explicit CPageLock(CBuiltInLibraryBase& library) KR70_ACQUIRE(library.m_lock) KR70_NO_THREAD_SAFETY_ANALYSIS
            : m_lock(&library.m_lock)
        {
        }
        ~CPageLock() KR70_RELEASE() KR70_NO_THREAD_SAFETY_ANALYSIS {}
        CPageLock(const CPageLock&) = delete;
        CPageLock& operator=(const CPageLock&) = delete;

    private:
        Threading::CAutoLock m_lock;
    };

    // Context of the run, set by the method runtime.
    void SetTitle(const _bstr_t& title) { m_title = title; }
    const _bstr_t& GetTitle() const { return m_title; }
    void SetCallerProgId(const _bstr_t& progId) { m_callerProgId = progId; }
    const _bstr_t& GetCallerProgId() const { return m_callerProgId; }
    void SetParameterMemory(IVirtualMemory* memory) { m_pParameterMemory = memory; }
    IVirtualMemory* GetParameterMemory() { return m_pParameterMemory; }
    void SetLocalVariableAccess(ILocalVariableAccess* access) { m_pLocalVariables = access; }
    ILocalVariableAccess* GetLocalVariableAccess() { return m_pLocalVariables; }
    CHARTMethodEnvironment* GetEnvironment() { return m_pEnvironment; }
    IBuiltInMasks* GetMasks() { return m_pMasks; }

private:
    _bstr_t m_title;
    CHARTMethodEnvironment* m_pEnvironment;
    _bstr_t m_callerProgId;
    IVirtualMemory* m_pParameterMemory = nullptr;
    ILocalVariableAccess* m_pLocalVariables = nullptr;
    IBuiltInMasks* m_pMasks = nullptr;
    HANDLE m_responseEvent; // auto-reset
    HANDLE m_abortEvent;    // manual-reset, set for the rest of a cancelled run
    HANDLE m_answerAbortEvent; // manual-reset, set for the rest of a run with an inherited cancel
    CRITICAL_SECTION m_lock;
    CBuiltInUIBase* m_pCurrentPage KR70_GUARDED_BY(m_lock) = nullptr;
};
