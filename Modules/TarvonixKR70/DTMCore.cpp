#include "DTMCore.h"

#include "TarvonixKR70Module.h"

#include "Framework/Threading/ThreadContext.h"
#include "Platform/ComDef.h"

namespace
{
// A counted reference for a handler that releases its interface argument:
// one reference is added here, the handler releases it on every path.
template <class I>
I* Counted(I* pointer) noexcept
{
    if (pointer != nullptr)
        pointer->AddRef();
    return pointer;
}
} // namespace

CDTMCore::CDTMCore()
{
    m_core.emplace();
}

HRESULT CDTMCore::FinalConstruct()
{
    const Threading::CThreadContextScope scope(m_core->Texts());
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
    const Threading::CThreadContextScope scope(m_core->Texts());
    m_core->Terminate();
    m_core.reset();
}

HRESULT CDTMCore::CoreOperation(LONG, BSTR, VARIANT*)
{
    return S_OK;
}

// ---- IDtm ----

HRESULT CDTMCore::Environment(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_Environment(systemTag, Counted(container), result);
}

HRESULT CDTMCore::InitNew(BSTR deviceType, VARIANT_BOOL* result)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_InitNew(deviceType, result);
}

HRESULT CDTMCore::Config(BSTR userInformation, VARIANT_BOOL* result)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_Config(userInformation, result);
}

HRESULT CDTMCore::SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_SetCommunication(Counted(communication), result);
}

HRESULT CDTMCore::PrepareToRelease(VARIANT_BOOL* result)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_PrepareToRelease(result);
}

HRESULT CDTMCore::PrepareToReleaseCommunication(VARIANT_BOOL* result)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_PrepareToReleaseCommunication(result);
}

HRESULT CDTMCore::ReleaseCommunication(VARIANT_BOOL* result)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_ReleaseCommunication(result);
}

HRESULT CDTMCore::PrepareToDelete(VARIANT_BOOL* result)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_PrepareToDelete(result);
}

HRESULT CDTMCore::SetLanguage(LONG languageId, VARIANT_BOOL* result)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_SetLanguage(languageId, result);
}

HRESULT CDTMCore::GetFunctions(BSTR operationPhase, BSTR* functions)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_GetFunctions(operationPhase, functions);
}

HRESULT CDTMCore::InvokeFunctionRequest(BSTR invokeId, BSTR functionCall, VARIANT_BOOL* result)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_InvokeFunctionRequest(invokeId, functionCall, result);
}

HRESULT CDTMCore::PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_PrivateDialogEnabled(enabled, result);
}

// ---- IDtm2 ----

HRESULT CDTMCore::Environment2(BSTR systemTag, IFdtContainer* container, BSTR fdtVersion, VARIANT_BOOL* result)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_Environment2(systemTag, Counted(container), fdtVersion, result);
}

HRESULT CDTMCore::SetSystemGuiLabel(BSTR label, VARIANT_BOOL* result)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_SetSystemGuiLabel(label, result);
}

// ---- IDtmActiveXInformation ----

HRESULT CDTMCore::GetActiveXGuid(BSTR functionCall, BSTR* classId)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_GetActiveXGuid(functionCall, classId);
}

HRESULT CDTMCore::GetActiveXProgId(BSTR functionCall, BSTR* progId)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_GetActiveXProgId(functionCall, progId);
}

// ---- IDTMBaseServices ----

HRESULT CDTMCore::_CloseRequest(BSTR invokeId)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_CloseRequest(invokeId);
}

HRESULT CDTMCore::_GetText(BSTR key, BSTR* text)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_GetText(key, text);
}

HRESULT CDTMCore::_LockDataSet(VARIANT_BOOL* locked)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_LockDataSet(locked);
}

HRESULT CDTMCore::_UnlockDataSet(VARIANT_BOOL* unlocked)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_UnlockDataSet(unlocked);
}

HRESULT CDTMCore::_GetVersionInfo(BSTR* version)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_GetVersionInfo(version);
}

HRESULT CDTMCore::_GetDTMInfo(BSTR* dtmInfo)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_GetDTMInfo(dtmInfo);
}

HRESULT CDTMCore::_GetItem(BSTR name, VARIANT* value)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_GetItem(name, value);
}

HRESULT CDTMCore::_SetItem(BSTR name, VARIANT value, VARIANT_BOOL* done)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_SetItem(name, value, done);
}

HRESULT CDTMCore::_RegisterActiveXControl(BSTR progId, BSTR invokeId, IUnknown* control, VARIANT_BOOL lockDataSet,
                                          VARIANT_BOOL* registered)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_RegisterActiveXControl(progId, invokeId, Counted(control), lockDataSet, registered);
}

HRESULT CDTMCore::_UnregisterActiveXControl(BSTR invokeId, VARIANT_BOOL unlockDataSet, VARIANT_BOOL* unregistered)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_UnregisterActiveXControl(invokeId, unlockDataSet, unregistered);
}

// ---- IDtmInformation, IDtmInformation2 ----

HRESULT CDTMCore::GetInformation(BSTR* information)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_GetInformation(information);
}

HRESULT CDTMCore::GetDeviceIdentificationInformation(BSTR deviceType, BSTR protocolId, BSTR* information)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_GetDeviceIdentificationInformation(deviceType, protocolId, information);
}

// ---- IDtmParameter ----

HRESULT CDTMCore::GetParameters(BSTR selection, BSTR* parameters)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_GetParameters(selection, parameters);
}

HRESULT CDTMCore::SetParameters(BSTR selection, BSTR parameters, VARIANT_BOOL* accepted)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_SetParameters(selection, parameters, accepted);
}

// ---- IFdtEvents ----

HRESULT CDTMCore::OnChildParameterChanged(BSTR systemTag)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_OnChildParameterChanged(systemTag);
}

HRESULT CDTMCore::OnParameterChanged(BSTR systemTag, BSTR parameters)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_OnParameterChanged(systemTag, parameters);
}

HRESULT CDTMCore::OnLockDataSet(BSTR systemTag, BSTR lockInformation)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_OnLockDataSet(systemTag, lockInformation);
}

HRESULT CDTMCore::OnUnlockDataSet(BSTR systemTag, BSTR lockInformation, VARIANT_BOOL* result)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_OnUnlockDataSet(systemTag, lockInformation, result);
}

// ---- IPersistStreamInit ----

HRESULT CDTMCore::GetClassID(CLSID* classId)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_GetClassID(classId);
}

HRESULT CDTMCore::IsDirty()
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_IsDirty();
}

HRESULT CDTMCore::Load(IStream* stream)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_Load(stream);
}

HRESULT CDTMCore::Save(IStream* stream, BOOL clearDirty)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_Save(stream, clearDirty);
}

HRESULT CDTMCore::GetSizeMax(ULARGE_INTEGER* size)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_GetSizeMax(size);
}

HRESULT CDTMCore::InitNew()
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_InitNew();
}

// ---- IDtmChannel ----

HRESULT CDTMCore::GetChannels(IFdtChannelCollection** channels)
{
    const Threading::CThreadContextScope scope(m_core->Texts());
    return m_core->_GetChannels(channels);
}

// ---- IFdtCommunicationEvents ----

HRESULT CDTMCore::OnAbort(BSTR)
{
    return S_OK;
}

HRESULT CDTMCore::OnConnectResponse(BSTR, BSTR)
{
    return S_OK;
}

HRESULT CDTMCore::OnDisconnectResponse(BSTR, BSTR)
{
    return S_OK;
}

HRESULT CDTMCore::OnTransactionResponse(BSTR, BSTR)
{
    return S_OK;
}
