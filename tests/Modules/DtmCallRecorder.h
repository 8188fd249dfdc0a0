// A transparent stand-in for the DTM object that a control is given at Init:
// it answers the four services a control asks the DTM for (IDTMBaseServices,
// IParameterAccess, IMethodInteraction, IUserInteraction) by forwarding every
// call to the real DTM, and records the calls that reach the device or the
// parameter memory (edit-session actions, values set, descriptions fetched).
// Every other interface is the real DTM's. The control registers itself with
// the real DTM through it, so the DTM's notifications reach the control as
// they would without it.
//
// Lives on: the thread of the DTM object (the frame's); the record may be read
// from any thread.
#pragma once

#include "Platform/AtlCom.h"
#include "Platform/FrameworkInterfaces.h"
#include "Platform/WideText.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace modtest
{

class DtmCallRecorder final : public IDispatchImpl<IDTMBaseServices>,
                              public IDispatchImpl<IParameterAccess>,
                              public IDispatchImpl<IMethodInteraction>,
                              public IDispatchImpl<IUserInteraction>
{
public:
    struct Call
    {
        // "_ManageEditSession", "_SetParameterValue", "_GetParameterDescription", "_GetControlsViewData"
        std::string name;
        long action = -1;     // the edit-session action
        std::string argument; // the action's argument, the value set, or the parameter id
        long parameterId = -1;
        bool accepted = false; // the DTM's answer (VARIANT_TRUE, or an empty error text)
        // When the call returned (not compared).
        std::chrono::steady_clock::time_point returned{};
        bool operator==(const Call& other) const
        {
            return name == other.name && action == other.action && argument == other.argument &&
                   parameterId == other.parameterId && accepted == other.accepted;
        }
    };

    // Made on the DTM's thread; holds a reference to the DTM until released.
    static DtmCallRecorder* Create(IUnknown* dtm) { return new DtmCallRecorder(dtm); }

    // The identity to hand a control in place of the DTM.
    IUnknown* Unknown() { return static_cast<IDTMBaseServices*>(this); }

    std::vector<Call> Calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }
    // How many calls of that name were made.
    std::size_t Count(const std::string& name) const
    {
        std::size_t count = 0;
        for (const Call& call : Calls())
            count += call.name == name ? 1 : 0;
        return count;
    }
    // The arguments of one edit-session action, in order.
    std::vector<std::string> Actions(long action) const
    {
        std::vector<std::string> arguments;
        for (const Call& call : Calls())
            if (call.name == "_ManageEditSession" && call.action == action)
                arguments.push_back(call.argument);
        return arguments;
    }

    // IUnknown (one identity for the four services).
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (iid == uuidof<IUnknown>() || iid == uuidof<IDispatch>() || iid == uuidof<IDTMBaseServices>())
            *ppv = static_cast<IDTMBaseServices*>(this);
        else if (iid == uuidof<IParameterAccess>())
            *ppv = static_cast<IParameterAccess*>(this);
        else if (iid == uuidof<IMethodInteraction>())
            *ppv = static_cast<IMethodInteraction*>(this);
        else if (iid == uuidof<IUserInteraction>())
            *ppv = static_cast<IUserInteraction*>(this);
        else
            return m_dtm->QueryInterface(iid, ppv);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG refs = --m_refs;
        if (refs == 0)
            delete this;
        return refs;
    }

    // IDTMBaseServices
    HRESULT _CloseRequest(BSTR invokeId) override { return Base()->_CloseRequest(invokeId); }
    HRESULT _GetText(BSTR key, BSTR* text) override { return Base()->_GetText(key, text); }
    HRESULT _LockDataSet(VARIANT_BOOL* locked) override { return Base()->_LockDataSet(locked); }
    HRESULT _UnlockDataSet(VARIANT_BOOL* unlocked) override { return Base()->_UnlockDataSet(unlocked); }
    HRESULT _GetVersionInfo(BSTR* version) override { return Base()->_GetVersionInfo(version); }
    HRESULT _GetDTMInfo(BSTR* dtmInfo) override { return Base()->_GetDTMInfo(dtmInfo); }
    HRESULT _GetItem(BSTR name, VARIANT* value) override { return Base()->_GetItem(name, value); }
    HRESULT _SetItem(BSTR name, VARIANT value, VARIANT_BOOL* done) override
    {
        return Base()->_SetItem(name, value, done);
    }
    HRESULT _RegisterActiveXControl(BSTR progId, BSTR invokeId, IUnknown* control, VARIANT_BOOL lockDataSet,
                                    VARIANT_BOOL* registered) override
    {
        return Base()->_RegisterActiveXControl(progId, invokeId, control, lockDataSet, registered);
    }
    HRESULT _UnregisterActiveXControl(BSTR invokeId, VARIANT_BOOL unlockDataSet, VARIANT_BOOL* unregistered) override
    {
        return Base()->_UnregisterActiveXControl(invokeId, unlockDataSet, unregistered);
    }

    // IParameterAccess
    HRESULT _GetLayoutDescription(BSTR progId, LONG uiKind, BSTR* layout) override
    {
        return Access()->_GetLayoutDescription(progId, uiKind, layout);
    }
    HRESULT _GetViewData(BSTR progId, LONG uiKind, LONG viewId, BSTR* viewData) override
    {
        return Access()->_GetViewData(progId, uiKind, viewId, viewData);
    }
    HRESULT _GetControlsViewData(LONG uiKind, BSTR listOfControls, BSTR* viewData) override
    {
        const HRESULT hr = Access()->_GetControlsViewData(uiKind, listOfControls, viewData);
        Record({"_GetControlsViewData", -1, "", -1, SUCCEEDED(hr)});
        return hr;
    }
    HRESULT _GetParameterDescription(LONG uiKind, LONG parameterId, LONG* descriptorKind, BSTR* controlData) override
    {
        const HRESULT hr = Access()->_GetParameterDescription(uiKind, parameterId, descriptorKind, controlData);
        Record({"_GetParameterDescription", -1, std::to_string(parameterId), parameterId, SUCCEEDED(hr)});
        return hr;
    }
    HRESULT _SetParameterValue(LONG uiKind, LONG parameterId, BSTR value, BSTR* errorText) override
    {
        BSTR error = nullptr;
        const HRESULT hr = Access()->_SetParameterValue(uiKind, parameterId, value, &error);
        const bool accepted = SUCCEEDED(hr) && (error == nullptr || *error == 0);
        Record({"_SetParameterValue", -1, Narrow(value), parameterId, accepted});
        if (errorText != nullptr)
            *errorText = error;
        else
            SysFreeString(error);
        return hr;
    }
    HRESULT _QueueParameterRead(LONG uiKind, BSTR owner, ULONG parameterId, LONG priority,
                                VARIANT_BOOL* queued) override
    {
        return Access()->_QueueParameterRead(uiKind, owner, parameterId, priority, queued);
    }
    HRESULT _QueueParameterWrite(LONG uiKind, BSTR owner, ULONG parameterId, BSTR value,
                                 VARIANT_BOOL* queued) override
    {
        return Access()->_QueueParameterWrite(uiKind, owner, parameterId, value, queued);
    }
    HRESULT _CancelQueuedReads(BSTR owner, VARIANT_BOOL anyOwner, VARIANT_BOOL* result) override
    {
        return Access()->_CancelQueuedReads(owner, anyOwner, result);
    }
    HRESULT _CancelQueuedWrites(BSTR owner, VARIANT_BOOL anyOwner, VARIANT_BOOL* result) override
    {
        return Access()->_CancelQueuedWrites(owner, anyOwner, result);
    }
    HRESULT _ManageEditSession(LONG uiKind, LONG action, BSTR argument, VARIANT_BOOL* result) override
    {
        const HRESULT hr = Access()->_ManageEditSession(uiKind, action, argument, result);
        Record({"_ManageEditSession", action, Narrow(argument), -1,
                SUCCEEDED(hr) && result != nullptr && *result == VARIANT_TRUE});
        return hr;
    }
    HRESULT _GetFunctionId(BSTR functionCall, LONG* uiKind) override
    {
        return Access()->_GetFunctionId(functionCall, uiKind);
    }
    HRESULT _GetViewLayoutDescription(BSTR progId, LONG uiKind, LONG viewId, BSTR* layout) override
    {
        return Access()->_GetViewLayoutDescription(progId, uiKind, viewId, layout);
    }

    // IMethodInteraction
    HRESULT _StartMethod(BSTR callerProgId, BSTR method, VARIANT_BOOL* accepted) override
    {
        return Methods()->_StartMethod(callerProgId, method, accepted);
    }
    HRESULT _CancelMethod(BSTR method, VARIANT_BOOL* done) override { return Methods()->_CancelMethod(method, done); }
    HRESULT _SetMethodResponse(BSTR response, VARIANT_BOOL* done) override
    {
        return Methods()->_SetMethodResponse(response, done);
    }

    // IUserInteraction
    HRESULT _ShowMessage(LONG messageType, BSTR title, BSTR text) override
    {
        return User()->_ShowMessage(messageType, title, text);
    }
    HRESULT _AskUser(LONG messageType, BSTR title, BSTR text, LONG buttons, LONG defaultButton,
                     LONG* answer) override
    {
        return User()->_AskUser(messageType, title, text, buttons, defaultButton, answer);
    }

private:
    explicit DtmCallRecorder(IUnknown* dtm) : m_dtm(dtm)
    {
        m_dtm->AddRef();
        m_dtm->QueryInterface(uuidof<IDTMBaseServices>(), reinterpret_cast<void**>(&m_base));
        m_dtm->QueryInterface(uuidof<IParameterAccess>(), reinterpret_cast<void**>(&m_access));
        m_dtm->QueryInterface(uuidof<IMethodInteraction>(), reinterpret_cast<void**>(&m_methods));
        m_dtm->QueryInterface(uuidof<IUserInteraction>(), reinterpret_cast<void**>(&m_user));
    }
    ~DtmCallRecorder()
    {
        for (IUnknown* held : {static_cast<IUnknown*>(m_base), static_cast<IUnknown*>(m_access),
                               static_cast<IUnknown*>(m_methods), static_cast<IUnknown*>(m_user)})
            if (held != nullptr)
                held->Release();
        m_dtm->Release();
    }

    IDTMBaseServices* Base() const { return m_base; }
    IParameterAccess* Access() const { return m_access; }
    IMethodInteraction* Methods() const { return m_methods; }
    IUserInteraction* User() const { return m_user; }

    static std::string Narrow(BSTR text)
    {
        std::string narrow;
        for (const char16_t* p = text; p != nullptr && *p != 0; ++p)
            narrow.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
        return narrow;
    }

    void Record(Call call)
    {
        call.returned = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(call));
    }

    IUnknown* m_dtm;
    IDTMBaseServices* m_base = nullptr;
    IParameterAccess* m_access = nullptr;
    IMethodInteraction* m_methods = nullptr;
    IUserInteraction* m_user = nullptr;
    std::atomic<ULONG> m_refs{1};
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

} // namespace modtest
