// CMethodBase: everything around one run of a device method; the subclass
// supplies only the body (DoExecute).
//
// A run selects the parameter memory, creates the run's local-variable memory
// "MethodLocalVariables", shows the start screen when a control started it,
// runs the body, turns a cancel, an abort or any failure into a run of the
// abort-method list, and tells the starting control (notification 5001) that
// the run has ended. From the moment that end is sent the run takes no page
// answer (HasEnded), so that an answer the control sends after the end it
// was told of is refused and not taken by a run that is over.
//
// Lives on: Execute and the body run on the thread that starts the run (the
// DTM worker). Cancel, SetResponse and GetRunningAbortMethod may come from
// other threads while a run is under way; they go through the cancel lock.
// A cancel holds for the rest of the run (every page wait of the run and of
// the abort methods it starts ends at once) and is dropped when the run ends.
//
// Failure behaviour: the body's exceptions never leave Execute. Failures of
// the memory selection or of the local memory leave Execute before the body.
#pragma once

#include "DeviceModel/Methods/IMethod.h"
#include "Platform/ComDef.h"
#include "Platform/Mutex.h"
#include "Platform/WinTypes.h"

#include <memory>
#include <mutex>
#include <vector>

class CBuiltInLibraryBase;
class CHARTMethodEnvironment;
class CMethodVariableVM;
class CBuiltInAbortException;
class IBuiltInMasks;
class IVirtualMemory;

class CMethodBase : public IMethod
{
public:
    // Memory selector values.
    enum : LONG
    {
        OfflineMemory = 0,
        OnlineMemory = 1,
        SelectedMemory = 2,
    };
    static constexpr std::size_t MaxAbortMethods = 20;

    CMethodBase(CHARTMethodEnvironment* environment, ULONG id, const _bstr_t& name, const _bstr_t& label,
                const _bstr_t& help, bool workingCopy);
    ~CMethodBase() override;

    CMethodBase(const CMethodBase&) = delete;
    CMethodBase& operator=(const CMethodBase&) = delete;

    _bstr_t Execute(const _bstr_t& callerProgId, IMethod* callingMethod) override;
    void Cancel() override;
    IMethod* GetCallingMethod() override;
    IMethod* GetRunningAbortMethod() override;
    void SetResponse(const _bstr_t& answer) override;
    ULONG GetId() override;
    _bstr_t GetName() override;
    _bstr_t GetLabel() override;
    void SetLabel(const _bstr_t& label) override;
    _bstr_t GetHelp() override;
    void SetHelp(const _bstr_t& help) override;
    int AddAbortMethod(IMethod* method) override;
    bool HasAbortMethods() override;
    bool GetCustomFlag() override;
    void SetCustomFlag(bool flag) override;
    _bstr_t GetCallerProgId() override;
    bool IsRunAsAbortMethod() override;
    void SetRunAsAbortMethod(bool flag) override;

    // The body; its result text becomes the run's result.
    virtual _bstr_t DoExecute(IMethod* callingMethod) = 0;

    // Removes the first abort method with that id; none: nothing happens.
    void RemoveAbortMethod(ULONG id);
    // Ends the body; the runtime then runs the abort-method list.
    [[noreturn]] void method_abort();

    // Drops a cancel that arrived after the run's last page (the runner calls
    // it once the run has ended, so that it cannot end a page of the next run).
    void DiscardPendingCancel();
    // Whether the run has ended for its control (see above); true between runs.
    bool HasEnded();
    // The cancel of the calling method, passed on to this method while it runs
    // as an abort method: its pages that wait for an answer end at once, its
    // bounded count-downs and its commands still run (see CBuiltInLibraryBase).
    void InheritCancel();

    // What the body works with during a run.
    CHARTMethodEnvironment* GetEnvironment() { return m_pEnvironment; }
    // The memory selected for the run (online, offline or the registry's
    // current one); null before the first run.
    IVirtualMemory* GetDeviceMemory() { return m_pDeviceMemory; }
    // The run's "MethodLocalVariables"; null outside a run.
    CMethodVariableVM* GetLocalVariables() { return m_pLocalVariables.get(); }
    CBuiltInLibraryBase* GetBuiltInLibrary() { return m_pBuiltInLibrary; }
    IBuiltInMasks* GetMasks() { return m_pMasks; }
    // 1 online, 0 offline, anything else the registry's current memory.
    void SetMemorySelector(LONG selector) { m_memorySelector = selector; }

protected:
    // Set by the subclass; owned by it.
    void SetBuiltInLibrary(CBuiltInLibraryBase* library) { m_pBuiltInLibrary = library; }
    void SetMasks(IBuiltInMasks* masks) { m_pMasks = masks; }

    void SelectMemory();
    void ShowStartScreen();
    void RunAbortMethods();

private:
    // Logs why a HART built-in ended the body and shows it on a page.
    void ReportAbort(const CBuiltInAbortException& abort);

    IMethod* m_pRunningAbortMethod = nullptr;
    IMethod* m_pCallingMethod = nullptr;
    CHARTMethodEnvironment* m_pEnvironment;
    _bstr_t m_name;
    _bstr_t m_label;
    _bstr_t m_help;
    ULONG m_id;
    IVirtualMemory* m_pDeviceMemory = nullptr;
    bool m_workingCopy;
    std::vector<IMethod*> m_abortMethods;
    bool m_customFlag = true;
    CBuiltInLibraryBase* m_pBuiltInLibrary = nullptr;
    _bstr_t m_callerProgId;
    LONG m_memorySelector = SelectedMemory;
    IBuiltInMasks* m_pMasks = nullptr;
    std::unique_ptr<CMethodVariableVM> m_pLocalVariables;
    bool m_runAsAbortMethod = false;

    // Guards the running abort method and the cancel state between the run's
    // thread and the cancelling or answering thread.
    Threading::CRecursiveMutex m_cancelLock;
    bool m_cancelled KR70_GUARDED_BY(m_cancelLock) = false;
    // A cancel inherited from the calling method (InheritCancel).
    bool m_inheritedCancel KR70_GUARDED_BY(m_cancelLock) = false;
    // No run under way, or the run under way has sent (or is about to send)
    // its end: no page answer is taken. Cleared at the start of a run.
    bool m_ended KR70_GUARDED_BY(m_cancelLock) = true;
};
