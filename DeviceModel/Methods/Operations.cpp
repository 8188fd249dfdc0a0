/*
 * One method at a time runs on the caller's thread, while other threads reach it through
 * m_pRunning. ExecuteMethod sets that pointer under m_lock, calls Execute with the lock released,
 * and a local guard object clears it however the run ends. Cancels and page answers test the
 * pointer under the same lock, so they reach a method only while it is marked as running. The
 * destructor waits on m_idle for the guard's signal before the store and its methods go.
 */
#include "DeviceModel/Methods/Operations.h"

#include "DeviceModel/Methods/HARTMethodEnvironment.h"
#include "DeviceModel/Parameters/ICommonServices.h"
#include "DeviceModel/Methods/IMethod.h"
#include "DeviceModel/Parameters/INameLookup.h"
#include "DeviceModel/Methods/MethodBase.h"
#include "DeviceModel/Methods/MethodStore.h"
#include "Framework/DeviceModelLogger.h"
#include "Platform/Mutex.h"

COperations::COperations(CHARTMethodEnvironment* environment)
    : m_pEnvironment(environment),
      m_pStore(std::make_unique<CMethodStore>(environment != nullptr ? environment->GetCommonServices() : nullptr))
{
    // A null environment is tolerated: the store is then made with null services, and starts or
    // look-ups by name find nothing.
    if (m_pEnvironment != nullptr)
        m_pEnvironment->SetMethodStore(m_pStore.get());
}

COperations::~COperations()
{
    {
        // The wait releases m_lock while it sleeps, which lets the ending run take it and clear
        // m_pRunning. Destroying the runner from inside a running method would wait for ever, as
        // that run could not end.
        Threading::CWaitableMutexLock lock(m_lock);
        if (m_pRunning != nullptr)
        {
            m_pRunning->Cancel();
            m_idle.wait(lock.Native(), [this]() KR70_REQUIRES(m_lock) { return m_pRunning == nullptr; });
        }
    }
    // The environment is still used here, so it must outlive the runner.
    if (m_pEnvironment != nullptr)
        m_pEnvironment->SetMethodStore(nullptr);
}

void COperations::Log(LONG severity, const _bstr_t& message, const _bstr_t& details)
{
    ICommonServices* services = m_pEnvironment != nullptr ? m_pEnvironment->GetCommonServices() : nullptr;
    IDeviceModelLogger* logger = services != nullptr ? services->GetLogger() : nullptr;
    if (logger != nullptr)
        logger->Log(severity, message, details);
}

bool COperations::ExecuteMethod(ULONG methodId, const _bstr_t& callerProgId)
{
    IMethod* method = nullptr;
    {
        // Test and set share one lock scope, so two threads cannot both find the runner idle.
        Threading::CMutexLock lock(m_lock);
        if (m_pRunning != nullptr)
        {
            if (callerProgId.length() != 0)
                Log(0, _bstr_t(u"Possible Corruption in Method Layer."),
                    _bstr_t(u"There is a method call while another method is running. The Method is not executed!"));
            else
                Log(1, _bstr_t(u"Possible endless recursion in Method Layer. The Method is not executed!"),
                    _bstr_t(u"There is a method call while another method is running. This is probably an Action "
                            u"which is calling another action"));
            return true;
        }
        // Looked up before m_pRunning is set: if making the method throws, the runner is still
        // idle.
        method = m_pStore->GetMethod(methodId);
        if (method == nullptr)
            return true;
        m_pRunning = method;
    }
    // The runner is idle again however the run ends, also when the method
    // fails before its body starts.
    struct Idle
    {
        COperations* runner;
        IMethod* method;
        ~Idle()
        {
            // The guard is created after the first lock scope has closed, so m_lock can be taken
            // again here without a deadlock.
            Threading::CMutexLock lock(runner->m_lock);
            runner->m_pRunning = nullptr;
            // A cancel that came after the run's last page must not end a page
            // of the method's next run.
            if (auto* base = dynamic_cast<CMethodBase*>(method))
                base->DiscardPendingCancel();
            runner->m_idle.notify_all();
        }
    } idle{this, method};
    // Runs without m_lock, otherwise CancelMethod and MethodResponse would block until the method
    // had ended.
    method->Execute(callerProgId, nullptr);
    return true;
}

bool COperations::ExecuteMethodByName(const _bstr_t& methodName, const _bstr_t& callerProgId)
{
    ICommonServices* services = m_pEnvironment != nullptr ? m_pEnvironment->GetCommonServices() : nullptr;
    INameLookup* lookup = services != nullptr ? services->GetNameLookup() : nullptr;
    if (lookup == nullptr)
        return true;
    return ExecuteMethod(lookup->GetIDForName(methodName), callerProgId);
}

bool COperations::CancelMethod()
{
    Threading::CMutexLock lock(m_lock);
    if (m_pRunning == nullptr)
    {
        Log(1, _bstr_t(u"Corruption in Method Layer"), _bstr_t(u"There is a cancel but no method is running."));
        return false;
    }
    // Called under m_lock, so the run cannot be cleared between the test and the cancel.
    m_pRunning->Cancel();
    return true;
}

bool COperations::CanCancel()
{
    Threading::CMutexLock lock(m_lock);
    // True when idle; a running method can be cancelled only if it reports no abort methods.
    return m_pRunning == nullptr || !m_pRunning->HasAbortMethods();
}

bool COperations::MethodResponse(const _bstr_t& response)
{
    Threading::CMutexLock lock(m_lock);
    // A run that has sent its end to the control takes no answer, though the
    // runner clears it only once Execute has returned.
    auto* base = dynamic_cast<CMethodBase*>(m_pRunning);
    if (m_pRunning == nullptr || (base != nullptr && base->HasEnded()))
    {
        Log(0, _bstr_t(u"There was a response for a method which is not running"), response);
        return false;
    }
    m_pRunning->SetResponse(response);
    return true;
}

IMethod* COperations::GetMethod(ULONG methodId)
{
    // Needs no m_lock, as the store guards its entries with its own lock.
    return m_pStore->GetMethod(methodId);
}

IMethod* COperations::GetMethodByName(const _bstr_t& name)
{
    ICommonServices* services = m_pEnvironment != nullptr ? m_pEnvironment->GetCommonServices() : nullptr;
    INameLookup* lookup = services != nullptr ? services->GetNameLookup() : nullptr;
    if (lookup == nullptr)
        return nullptr;
    return m_pStore->GetMethod(lookup->GetIDForName(name));
}

bool COperations::IsMethodRunning()
{
    Threading::CMutexLock lock(m_lock);
    return m_pRunning != nullptr;
}
