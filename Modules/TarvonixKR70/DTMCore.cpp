#include "DTMCore.h"

#include "TarvonixKR70Module.h"

#include "Framework/Logger.h"
#include "Framework/Threading/ThreadContext.h"
#include "Platform/ComDef.h"

CDTMCore::CDTMCore()
{
    m_core.emplace();
}

HRESULT CDTMCore::FinalConstruct()
{
    const Threading::CThreadContextScope scope(m_core->Adapter().Texts());
    // In an aggregate the outer object answers, so the self reference keeps
    // the whole aggregate alive.
    IDtm* self = nullptr;
    const HRESULT hr = QueryInterface(uuidof<IDtm>(), reinterpret_cast<void**>(&self));
    if (FAILED(hr) && hr != E_NOINTERFACE)
        _com_issue_error(hr);
    bool initialized = false;
    try
    {
        initialized = m_core->Initialize(TarvonixKR70Module().GetModuleInstance(),
                                          IUnknownPtr(static_cast<IUnknown*>(self)));
    }
    catch (...)
    {
        if (self != nullptr)
            self->Release();
        throw;
    }
    if (self != nullptr)
        self->Release();
    return initialized ? S_OK : E_FAIL;
}

void CDTMCore::FinalRelease()
{
    if (!m_core)
        return;
    // The scope keeps the object's table beyond the business object's end.
    const Threading::CThreadContextScope scope(m_core->Adapter().Texts());
    m_core->Adapter().Terminate();
    m_core.reset();
    // What the object logged reaches the file with its release.
    GetLogger()->Flush();
}

HRESULT CDTMCore::CoreOperation(LONG, BSTR, VARIANT*)
{
    return S_OK;
}
