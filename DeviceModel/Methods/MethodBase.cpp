/*
 * Carries a device method through one run: it prepares memory and local variables, runs the body,
 * and sorts the outcome by the exception that ends it. A cancel, an abort or a failure leads to
 * the abort methods, which run as nested calls of Execute with this method as their caller; a
 * normal end goes to the library instead. Cancels and page answers from other threads travel down
 * the chain of running abort methods under the cancel lock, where a parent's lock is taken before
 * its child's. The abort list serves one run and is emptied at its end.
 */
#include "DeviceModel/Methods/MethodBase.h"

#include "Contracts/UiKinds.h"
#include "DeviceModel/Methods/BuiltInExceptions.h"
#include "DeviceModel/Methods/BuiltInLibraryBase.h"
#include "DeviceModel/Methods/HARTMethodEnvironment.h"
#include "DeviceModel/Parameters/ICommonServices.h"
#include "DeviceModel/Parameters/MethodVariableVM.h"
#include "DeviceModel/Parameters/VirtualMemory.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/Frame/IControlNotification.h"
#include "Framework/CatchChain.h"
#include "Framework/DeviceModelLogger.h"
#include "Framework/LanguageSupport.h"
#include "Contracts/ControlNotifications.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/Mutex.h"

#include <algorithm>

namespace
{
void LogError(CHARTMethodEnvironment* environment, const _bstr_t& message, const _bstr_t& details)
{
    ICommonServices* services = environment != nullptr ? environment->GetCommonServices() : nullptr;
    IDeviceModelLogger* logger = services != nullptr ? services->GetLogger() : nullptr;
    if (logger != nullptr)
        logger->Log(0, message, details);
}

// Passes a cancel on to an abort method: as an inherited cancel where the
// method is one of ours.
void PassCancelOn(IMethod* method)
{
    // A null method fails the cast and the test below, so callers can pass the running abort
    // method without checking that there is one.
    if (auto* base = dynamic_cast<CMethodBase*>(method))
        base->InheritCancel();
    else if (method != nullptr)
        method->Cancel();
}
}

CMethodBase::CMethodBase(CHARTMethodEnvironment* environment, ULONG id, const _bstr_t& name, const _bstr_t& label,
                         const _bstr_t& help, bool workingCopy)
    : m_pEnvironment(environment), m_name(name), m_label(label), m_help(help), m_id(id), m_workingCopy(workingCopy)
{
}

CMethodBase::~CMethodBase() = default;

_bstr_t CMethodBase::Execute(const _bstr_t& callerProgId, IMethod* callingMethod)
{
    {
        Threading::CMutexLock lock(m_cancelLock);
        m_ended = false;
    }
    m_pCallingMethod = callingMethod;
    // A nested run takes over the ProgID of its caller, so its pages go to the same control as the
    // caller's.
    m_callerProgId = callingMethod != nullptr ? callingMethod->GetCallerProgId() : callerProgId;
    // The flag holds for one run: it is copied and cleared here so that a later ordinary run shows
    // its start screen again.
    const bool asAbortMethod = m_runAsAbortMethod;
    m_runAsAbortMethod = false;

    _bstr_t result(u"");
    bool cancelled = false;
    bool aborted = false;
    bool failed = false;

    SelectMemory();
    m_pLocalVariables = std::make_unique<CMethodVariableVM>(
        nullptr, m_pEnvironment != nullptr ? m_pEnvironment->GetCommonServices() : nullptr,
        _bstr_t(u"MethodLocalVariables"));
    if (m_pBuiltInLibrary != nullptr)
    {
        m_pBuiltInLibrary->SetLocalVariableAccess(m_pLocalVariables.get());
        m_pBuiltInLibrary->SetParameterMemory(m_pDeviceMemory);
        m_pBuiltInLibrary->SetCallerProgId(m_callerProgId);
    }

    try
    {
        // Inside the try, so an exception from the start page also skips the body and leads to the
        // abort methods.
        if (m_callerProgId.length() != 0 && !asAbortMethod)
            ShowStartScreen();
        result = DoExecute(callingMethod);
    }
    catch (const cancel_exception&)
    {
        cancelled = true;
    }
    catch (const method_abort_exception&)
    {
        // Raised by method_abort in the body itself; unlike a built-in's abort it is neither
        // logged nor shown.
        aborted = true;
    }
    catch (const CBuiltInAbortException& abort)
    {
        aborted = true;
        ReportAbort(abort);
    }
    catch (...)
    {
        failed = true;
        CBaseException failure = CaptureCurrentException(KR70_POSITION(u"CMethodBase::Execute"));
        LogError(m_pEnvironment, _bstr_t(u"Method failed."), failure.GetMessage());
    }

    // The library lets go of the local memory before it is destroyed; the abort methods run only
    // after both steps.
    if (m_pBuiltInLibrary != nullptr)
        m_pBuiltInLibrary->SetLocalVariableAccess(nullptr);
    m_pLocalVariables.reset();

    if (cancelled || aborted || failed)
        RunAbortMethods();
    else if (m_pBuiltInLibrary != nullptr)
        m_pBuiltInLibrary->OnMethodCompleted();

    {
        Threading::CMutexLock lock(m_cancelLock);
        m_abortMethods.clear();
        // Before the end is sent: an answer to a page of this run that comes
        // after the control heard of the end is not taken.
        m_ended = true;
    }

    // Only the outermost run reports its end. If a method started by control X runs method B, B
    // has X's ProgID too, but its calling method is set and it sends nothing.
    if (callingMethod == nullptr && m_callerProgId.length() != 0 && m_pEnvironment != nullptr)
        if (IControlNotification* ui = m_pEnvironment->GetUIManager())
            ui->Notify(m_callerProgId, NotifyMethodEnd, _bstr_t(u""));

    {
        Threading::CMutexLock lock(m_cancelLock);
        m_pRunningAbortMethod = nullptr;
    }
    // A run started from another method's abort list ends here; its parent
    // drops a late cancel. A run of the runner is cleared by the runner.
    return result;
}

void CMethodBase::Cancel()
{
    Threading::CMutexLock lock(m_cancelLock);
    m_cancelled = true;
    if (m_pBuiltInLibrary != nullptr)
        m_pBuiltInLibrary->Abort();
    // The abort method's page waits on its own library.
    PassCancelOn(m_pRunningAbortMethod);
}

void CMethodBase::InheritCancel()
{
    Threading::CMutexLock lock(m_cancelLock);
    // Kept apart from m_cancelled because the library is only told to end its answer waits;
    // RunAbortMethods honours either flag, so deeper abort methods inherit the cancel as well.
    m_inheritedCancel = true;
    if (m_pBuiltInLibrary != nullptr)
        m_pBuiltInLibrary->AbortAnswerWaits();
    PassCancelOn(m_pRunningAbortMethod);
}

void CMethodBase::DiscardPendingCancel()
{
    Threading::CMutexLock lock(m_cancelLock);
    m_cancelled = false;
    m_inheritedCancel = false;
    if (m_pBuiltInLibrary != nullptr)
        m_pBuiltInLibrary->ResetAbort();
}

bool CMethodBase::HasEnded()
{
    Threading::CMutexLock lock(m_cancelLock);
    return m_ended;
}

IMethod* CMethodBase::GetCallingMethod()
{
    return m_pCallingMethod;
}

IMethod* CMethodBase::GetRunningAbortMethod()
{
    Threading::CMutexLock lock(m_cancelLock);
    return m_pRunningAbortMethod;
}

void CMethodBase::SetResponse(const _bstr_t& answer)
{
    Threading::CMutexLock lock(m_cancelLock);
    // The answer goes down to the innermost running abort method, since each CMethodBase on the
    // way forwards it like this.
    if (m_pRunningAbortMethod != nullptr)
        m_pRunningAbortMethod->SetResponse(answer);
    else if (m_pBuiltInLibrary != nullptr)
        m_pBuiltInLibrary->SetResponse(answer);
}

ULONG CMethodBase::GetId()
{
    return m_id;
}

_bstr_t CMethodBase::GetName()
{
    return m_name;
}

_bstr_t CMethodBase::GetLabel()
{
    return m_label;
}

void CMethodBase::SetLabel(const _bstr_t& label)
{
    m_label = label;
    if (m_pBuiltInLibrary != nullptr)
        m_pBuiltInLibrary->SetTitle(label);
}

_bstr_t CMethodBase::GetHelp()
{
    return m_help;
}

void CMethodBase::SetHelp(const _bstr_t& help)
{
    m_help = help;
}

int CMethodBase::AddAbortMethod(IMethod* method)
{
    Threading::CMutexLock lock(m_cancelLock);
    // The check precedes the insertion: with 19 entries the 20th goes in and gives 0, the next
    // call gives 3. Null and repeated methods are accepted.
    if (m_abortMethods.size() >= MaxAbortMethods)
        return 3;
    m_abortMethods.push_back(method);
    return 0;
}

bool CMethodBase::HasAbortMethods()
{
    Threading::CMutexLock lock(m_cancelLock);
    return !m_abortMethods.empty();
}

bool CMethodBase::GetCustomFlag()
{
    return m_customFlag;
}

void CMethodBase::SetCustomFlag(bool flag)
{
    m_customFlag = flag;
}

_bstr_t CMethodBase::GetCallerProgId()
{
    return _bstr_t(static_cast<const WCHAR*>(m_callerProgId));
}

bool CMethodBase::IsRunAsAbortMethod()
{
    return m_runAsAbortMethod;
}

void CMethodBase::SetRunAsAbortMethod(bool flag)
{
    m_runAsAbortMethod = flag;
}

void CMethodBase::RemoveAbortMethod(ULONG id)
{
    CBaseException failure;
    try
    {
        Threading::CMutexLock lock(m_cancelLock);
        auto found = std::find_if(m_abortMethods.begin(), m_abortMethods.end(),
                                  [id](IMethod* method) { return method != nullptr && method->GetId() == id; });
        if (found != m_abortMethods.end())
            m_abortMethods.erase(found);
    }
    KR70_CATCH_CAPTURE(failure, u"CMethodBase::RemoveAbortMethod")
    if (failure.IsSet())
        LogError(m_pEnvironment, _bstr_t(u"RemoveAbortMethod failed."), failure.GetMessage());
}

void CMethodBase::method_abort()
{
    throw method_abort_exception();
}

void CMethodBase::SelectMemory()
{
    IParameters* parameters = m_pEnvironment != nullptr ? m_pEnvironment->GetParameters() : nullptr;
    if (parameters == nullptr)
    {
        // Without a registry, the memory pointer of an earlier run must not remain.
        m_pDeviceMemory = nullptr;
        return;
    }
    IVirtualMemory* memory = nullptr;
    if (m_memorySelector == OnlineMemory)
        memory = parameters->GetMemoryById(kMemoryOnline);
    else if (m_memorySelector == OfflineMemory)
        memory = parameters->GetMemoryById(kMemoryOffline);
    else
        memory = parameters->GetCurrentMemory();
    m_pDeviceMemory = memory;
}

void CMethodBase::ShowStartScreen()
{
    _bstr_t message = m_help.length() != 0 ? GetText(m_help) : GetText(_bstr_t(u"METHOD_START_NO_HELP_AVAILABLE"));
    message += _bstr_t(u"\n\n");
    message += GetText(_bstr_t(u"METHOD_START_SCREEN_NOTE"));
    if (m_pBuiltInLibrary != nullptr)
        m_pBuiltInLibrary->acknowledge(message);
}

void CMethodBase::ReportAbort(const CBuiltInAbortException& abort)
{
    // A HART exchange or a reply ended the body: the log and the control
    // learn why. A cancelled run shows the page only for a moment.
    const _bstr_t reason = abort.GetMessage().length() != 0 ? abort.GetMessage() : _bstr_t(u"Method aborted");
    _bstr_t details = m_name;
    details += _bstr_t(u": ");
    details += reason;
    LogError(m_pEnvironment, _bstr_t(u"Method aborted."), details);
    if (m_pBuiltInLibrary == nullptr)
        return;
    // Execute calls this from inside a catch handler, where its other handlers no longer apply: an
    // exception let out here would leave Execute and skip the abort methods.
    try
    {
        _bstr_t message = reason;
        message += _bstr_t(u"\n");
        message += GetText(_bstr_t(u"METHOD_STOPPED"));
        m_pBuiltInLibrary->put_message(message);
    }
    catch (...)
    {
        // A cancelled page or a page that cannot be built: the log has it.
    }
}

void CMethodBase::RunAbortMethods()
{
    CBaseException failure;
    try
    {
        // The list may not change while it runs: the abort methods register none here.
        std::vector<IMethod*> methods;
        {
            Threading::CMutexLock lock(m_cancelLock);
            // A copy lets the loop run without holding the lock, so cancels and answers can get in
            // while an abort method executes.
            methods = m_abortMethods;
        }
        for (IMethod* method : methods)
        {
            if (method == nullptr)
                continue;
            {
                // Publishing the method and testing the flags under one lock leaves no gap: a
                // cancel from another thread has either set a flag already or finds the method to
                // pass itself on to.
                Threading::CMutexLock lock(m_cancelLock);
                m_pRunningAbortMethod = method;
                // A cancelled run stays cancelled: the abort method's pages
                // that wait for an answer end at once too, so that nobody
                // waits for a closed control; its count-downs and commands run.
                if (m_cancelled || m_inheritedCancel)
                    PassCancelOn(method);
            }
            // Must come before Execute, which reads and clears the flag at its start and then
            // leaves out the start screen.
            method->SetRunAsAbortMethod(true);
            method->Execute(_bstr_t(u""), this);
            {
                Threading::CMutexLock lock(m_cancelLock);
                m_pRunningAbortMethod = nullptr;
                // A cancel passed to the abort method ends with this run; otherwise it would still
                // hold when the method is next executed.
                if (auto* base = dynamic_cast<CMethodBase*>(method))
                    base->DiscardPendingCancel();
            }
        }
    }
    // A failure that leaves an abort method's Execute ends the loop, and the methods after it do
    // not run; for a CMethodBase, failures of the body stay inside Execute.
    KR70_CATCH_CAPTURE(failure, u"CMethodBase::RunAbortMethods")
    if (failure.IsSet())
    {
        // The exception skipped the reset in the loop; without this one, cancels and answers would
        // keep going to a method that is over.
        Threading::CMutexLock lock(m_cancelLock);
        m_pRunningAbortMethod = nullptr;
        LogError(m_pEnvironment, _bstr_t(u"There is an exception while processing abort method list."),
                 failure.GetMessage());
    }
}
