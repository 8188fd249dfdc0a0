// COperations: the device model's operations runner. It owns the method
// store, starts one method at a time by id or by name on the calling thread,
// and passes cancels and page answers to the running method (an answer that
// comes once the running method has sent its end is refused and logged).
//
// Lives on: starts on the DTM worker; CancelMethod, MethodResponse,
// IsMethodRunning and CanCancel from the frame's or the shutdown thread; the
// running method is kept under the runner's lock.
//
// Failure behaviour: a start while a method runs is refused and logged; an
// unknown id is logged by the store; both still answer true. An exception that
// leaves a method before its body starts passes to the caller, and the runner
// is idle again afterwards.
#pragma once

#include "DeviceModel/Methods/IMethod.h"
#include "DeviceModel/UI/IMethodLookup.h"
#include "Dtm/DeviceModel/IOperations.h"
#include "Platform/Mutex.h"

#include <memory>
#include <condition_variable>
#include <mutex>

class CHARTMethodEnvironment;
class CMethodStore;

class COperations : public IOperations, public IMethodLookup
{
public:
    // Creates the method store and sets it into the environment.
    explicit COperations(CHARTMethodEnvironment* environment);
    // Should a method still run (the device model goes while the worker is
    // in a method), it is cancelled and its end awaited before the methods go.
    ~COperations() override;

    COperations(const COperations&) = delete;
    COperations& operator=(const COperations&) = delete;

    bool ExecuteMethod(ULONG methodId, const _bstr_t& callerProgId) override;
    bool ExecuteMethodByName(const _bstr_t& methodName, const _bstr_t& callerProgId) override;
    bool CancelMethod() override;
    bool CanCancel() override;
    bool MethodResponse(const _bstr_t& response) override;
    IMethod* GetMethod(ULONG methodId) override;
    IMethod* GetMethodByName(const _bstr_t& name) override;
    bool IsMethodRunning() override;

    CMethodStore* GetMethodStore() { return m_pStore.get(); }

private:
    void Log(LONG severity, const _bstr_t& message, const _bstr_t& details);

    CHARTMethodEnvironment* m_pEnvironment;
    std::unique_ptr<CMethodStore> m_pStore;
    Threading::CMutex m_lock;
    std::condition_variable m_idle;
    IMethod* m_pRunning KR70_GUARDED_BY(m_lock) = nullptr;
};
