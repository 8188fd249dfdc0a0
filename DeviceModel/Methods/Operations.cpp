#include "DeviceModel/Methods/Operations.h"

#include "DeviceModel/Methods/HARTMethodEnvironment.h"
#include "DeviceModel/Parameters/ICommonServices.h"
#include "DeviceModel/Methods/IMethod.h"
#include "DeviceModel/Parameters/INameLookup.h"
#include "DeviceModel/Methods/MethodBase.h"
#include "DeviceModel/Methods/MethodStore.h"
#include "Framework/DeviceModelLogger.h"

COperations::COperations(CHARTMethodEnvironment* environment)
    : m_pEnvironment(environment),
      m_pStore(std::make_unique<CMethodStore>(environment != nullptr ? environment->GetCommonServices() : nullptr))
{
    if (m_pEnvironment != nullptr)
        m_pEnvironment->SetMethodStore(m_pStore.get());
}

COperations::~COperations()
{
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_pRunning != nullptr)
        {
            m_pRunning->Cancel();
            m_idle.wait(lock, [this] { return m_pRunning == nullptr; });
        }
    }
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
        std::lock_guard<std::mutex> lock(m_lock);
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
        method = m_pStore->GetMethod(methodId);
        if (method == nullptr)
            return true;
        m_pRunning = method;
    }
    // The runner is idle again however the run ends, also when the method
    // fails before its body starts; a run of a method base is so already
    // before its end is told to the control that started it.
    auto* base = dynamic_cast<CMethodBase*>(method);
    struct Idle
    {
        COperations* runner;
        IMethod* method;
        CMethodBase* base;
        ~Idle()
        {
            if (base != nullptr)
                base->SetRunEnded(nullptr);
            runner->MarkIdle(method);
        }
    } idle{this, method, base};
    if (base != nullptr)
        base->SetRunEnded([this, method] { MarkIdle(method); });
    method->Execute(callerProgId, nullptr);
    return true;
}

void COperations::MarkIdle(IMethod* method)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_pRunning == method)
        m_pRunning = nullptr;
    // A cancel that came after the run's last page must not end a page of
    // the method's next run.
    if (auto* base = dynamic_cast<CMethodBase*>(method))
        base->DiscardPendingCancel();
    m_idle.notify_all();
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
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_pRunning == nullptr)
    {
        Log(1, _bstr_t(u"Corruption in Method Layer"), _bstr_t(u"There is a cancel but no method is running."));
        return false;
    }
    m_pRunning->Cancel();
    return true;
}

bool COperations::CanCancel()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pRunning == nullptr || !m_pRunning->HasAbortMethods();
}

bool COperations::MethodResponse(const _bstr_t& response)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_pRunning == nullptr)
    {
        Log(0, _bstr_t(u"There was a response for a method which is not running"), response);
        return false;
    }
    m_pRunning->SetResponse(response);
    return true;
}

IMethod* COperations::GetMethod(ULONG methodId)
{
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
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pRunning != nullptr;
}
