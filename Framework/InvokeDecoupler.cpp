/*
 * Moves a command object onto a new thread, with ownership following it. The two-argument Invoke
 * starts ThreadProc with the raw pointer; the other calls it and closes the handle at once.
 */
#include "Framework/InvokeDecoupler.h"

#include "Framework/CatchChain.h"

#include "Platform/Apartment.h"
#include "Platform/Threads.h"

#include <memory>

bool CInvokeDecoupler::Invoke(IDecoupledFunctionObject* pObject)
{
    HANDLE hThread = nullptr;
    if (!Invoke(pObject, &hThread))
        return false;
    CloseHandle(hThread); // the thread runs detached
    return true;
}

bool CInvokeDecoupler::Invoke(IDecoupledFunctionObject* pObject, HANDLE* phThread)
{
    // Cleared before the checks, so each false return leaves the caller a null handle.
    if (phThread != nullptr)
        *phThread = nullptr;
    if (pObject == nullptr || phThread == nullptr)
        return false;
    unsigned int threadId = 0;
    const uintptr_t handle = _beginthreadex(nullptr, 0, &CInvokeDecoupler::ThreadProc, pObject, 0, &threadId);
    if (handle == 0 || reinterpret_cast<HANDLE>(handle) == INVALID_HANDLE_VALUE)
        return false;
    *phThread = reinterpret_cast<HANDLE>(handle);
    return true;
}

unsigned int __stdcall CInvokeDecoupler::ThreadProc(void* pArgument)
{
    try
    {
        // Owned from the first statement, so the object is deleted even when Execute throws.
        std::unique_ptr<IDecoupledFunctionObject> object(static_cast<IDecoupledFunctionObject*>(pArgument));
        if (!object)
            return 0;
        CoInitialize(nullptr);
        // The apartment is left also when Execute throws: a thread must not
        // end inside the apartment it entered.
        struct ApartmentExit
        {
            ~ApartmentExit() { CoUninitialize(); }
        } apartmentExit;
        object->Execute();
    }
    // An exception leaving a thread's entry function would end the process, so the chain stands
    // around the whole body.
    KR70_CATCH_LOG(_bstr_t(u""), u"")
    return 0;
}
