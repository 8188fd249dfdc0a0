// A transparent stand-in for the DTM object that a control is given at Init:
// it answers the four services a control asks the DTM for (IDTMBaseServices,
// IParameterAccess, IMethodInteraction, IUserInteraction) by forwarding every
// call to the real DTM, and records the calls that reach the device, the
// parameter memory or the layout (edit-session actions, values set,
// descriptions, view data and layouts fetched, reads and writes queued).
// Every other interface is the real DTM's. The control registers itself with
// the real DTM through it, so the DTM's notifications reach the control as
// they would without it. It can also hold back the control's edit-session
// requests of one action, as a device slow to answer would (Hold, ReleaseHeld).
//
// Lives on: the thread of the DTM object (the frame's); the record may be read
// from any thread.
#pragma once

#include "Platform/AtlCom.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/WideText.h"

#include "DtmTestSupport.h"
#include "support/SelfDeletingReferences.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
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
        // "_ManageEditSession", "_SetParameterValue", "_GetParameterDescription", "_GetControlsViewData", …
        std::string name;
        long action = -1;     // the edit-session action
        std::string argument; // the action's argument, the value set, or the parameter id
        long parameterId = -1;
        bool accepted = false; // the DTM's answer (success, VARIANT_TRUE, or an empty error text)
        // When the call returned (not compared).
        std::chrono::steady_clock::time_point returned{};
        // The arguments as texts, in order; the returned text or VARIANT_BOOL
        // ("-1"/"0", "held" for a request held back), if any; the result (not compared).
        std::vector<std::u16string> args{};
        std::u16string answer{};
        HRESULT result = S_OK;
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
    // The calls of that name, in order.
    std::vector<Call> Calls(const std::string& name) const
    {
        std::vector<Call> found;
        for (Call& call : Calls())
            if (call.name == name)
                found.push_back(std::move(call));
        return found;
    }
    // From now on the whole layout description the control gets is the DTM's
    // with this edit applied (a description the DTM might send).
    void EditLayoutDescription(std::function<void(std::u16string&)> edit)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_layoutEdit = std::move(edit);
    }
    // From now on the item of that name reads `value` for the control (the
    // DTM's own item is not asked).
    void AnswerItem(std::u16string name, std::u16string value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items[std::move(name)] = std::move(value);
    }
    // From now on a control that registers itself through the recorder is
    // registered with the DTM as what `standIn` makes of it (a new object
    // with one reference, which the recorder hands over; the DTM's
    // notifications then go through it), and `unregistering` runs before a
    // control's unregistration reaches the DTM.
    void StandInForControls(std::function<IUnknown*(IUnknown*)> standIn, std::function<void()> unregistering)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_standIn = std::move(standIn);
        m_unregistering = std::move(unregistering);
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }
    // How many calls of that name were made.
    std::size_t Count(const std::string& name) const { return Calls(name).size(); }
    // The arguments of one edit-session action, in order.
    std::vector<std::string> Actions(long action) const
    {
        std::vector<std::string> arguments;
        for (const Call& call : Calls())
            if (call.name == "_ManageEditSession" && call.action == action)
                arguments.push_back(call.argument);
        return arguments;
    }
    // From now on the control's edit-session requests of `action` (4: read a
    // parameter) are answered as accepted and kept back from the DTM, as if
    // the device were slow to answer; ReleaseHeld hands them on in their
    // order (the DTM's thread).
    void Hold(LONG action)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holding = true;
        m_heldAction = action;
    }
    void ReleaseHeld()
    {
        std::vector<Held> held;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_holding = false;
            held.swap(m_held);
        }
        for (const Held& request : held)
        {
            VARIANT_BOOL result = VARIANT_FALSE;
            _ManageEditSession(request.uiKind, request.action, Text(request.argument.c_str()), &result);
        }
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
        else if (iid == uuidof<IMethodInteraction>() && m_methods != nullptr)
            *ppv = static_cast<IMethodInteraction*>(this);
        else if (iid == uuidof<IUserInteraction>() && m_user != nullptr)
            *ppv = static_cast<IUserInteraction*>(this);
        else
            return m_dtm->QueryInterface(iid, ppv);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return m_refs.Add(); }
    ULONG Release() override { return m_refs.Release([this] { delete this; }); }

    // IDTMBaseServices
    HRESULT _CloseRequest(BSTR invokeId) override
    {
        return Record("_CloseRequest", {Str(invokeId)}, Base()->_CloseRequest(invokeId));
    }
    HRESULT _GetText(BSTR key, BSTR* text) override { return Base()->_GetText(key, text); }
    HRESULT _LockDataSet(VARIANT_BOOL* locked) override { return Base()->_LockDataSet(locked); }
    HRESULT _UnlockDataSet(VARIANT_BOOL* unlocked) override { return Base()->_UnlockDataSet(unlocked); }
    HRESULT _GetVersionInfo(BSTR* version) override { return Base()->_GetVersionInfo(version); }
    HRESULT _GetDTMInfo(BSTR* dtmInfo) override { return Base()->_GetDTMInfo(dtmInfo); }
    HRESULT _GetItem(BSTR name, VARIANT* value) override
    {
        std::optional<std::u16string> answer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = name != nullptr ? m_items.find(std::u16string(name, SysStringLen(name))) : m_items.end();
            if (found != m_items.end())
                answer = found->second;
        }
        if (!answer || value == nullptr)
            return Base()->_GetItem(name, value);
        VariantClear(value);
        *value = _variant_t(_bstr_t(answer->c_str())).Detach();
        return S_OK;
    }
    HRESULT _SetItem(BSTR name, VARIANT value, VARIANT_BOOL* done) override
    {
        const HRESULT hr = Base()->_SetItem(name, value, done);
        return Record("_SetItem", {Str(name)}, hr, done);
    }
    HRESULT _RegisterActiveXControl(BSTR progId, BSTR invokeId, IUnknown* control, VARIANT_BOOL lockDataSet,
                                    VARIANT_BOOL* registered) override
    {
        std::function<IUnknown*(IUnknown*)> standIn;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            standIn = m_standIn;
        }
        if (!standIn || control == nullptr)
            return Base()->_RegisterActiveXControl(progId, invokeId, control, lockDataSet, registered);
        IUnknown* registeredControl = standIn(control);
        const HRESULT hr = Base()->_RegisterActiveXControl(progId, invokeId, registeredControl, lockDataSet, registered);
        registeredControl->Release();
        return hr;
    }
    HRESULT _UnregisterActiveXControl(BSTR invokeId, VARIANT_BOOL unlockDataSet, VARIANT_BOOL* unregistered) override
    {
        std::function<void()> leaving;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            leaving = m_unregistering;
        }
        if (leaving)
            leaving();
        return Base()->_UnregisterActiveXControl(invokeId, unlockDataSet, unregistered);
    }

    // IParameterAccess
    HRESULT _GetLayoutDescription(BSTR progId, LONG uiKind, BSTR* layout) override
    {
        const HRESULT hr = Access()->_GetLayoutDescription(progId, uiKind, layout);
        std::function<void(std::u16string&)> edit;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            edit = m_layoutEdit;
        }
        if (SUCCEEDED(hr) && layout != nullptr && *layout != nullptr && edit)
        {
            std::u16string text(*layout, SysStringLen(*layout));
            edit(text);
            SysFreeString(*layout);
            *layout = SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size()));
        }
        return Record("_GetLayoutDescription", {Str(progId), Num(uiKind)}, hr, Out(layout));
    }
    HRESULT _GetViewData(BSTR progId, LONG uiKind, LONG viewId, BSTR* viewData) override
    {
        const HRESULT hr = Access()->_GetViewData(progId, uiKind, viewId, viewData);
        return Record("_GetViewData", {Str(progId), Num(uiKind), Num(viewId)}, hr, Out(viewData));
    }
    HRESULT _GetControlsViewData(LONG uiKind, BSTR listOfControls, BSTR* viewData) override
    {
        const HRESULT hr = Access()->_GetControlsViewData(uiKind, listOfControls, viewData);
        return Record("_GetControlsViewData", {Num(uiKind), Str(listOfControls)}, hr, Out(viewData));
    }
    HRESULT _GetParameterDescription(LONG uiKind, LONG parameterId, LONG* descriptorKind, BSTR* controlData) override
    {
        const HRESULT hr = Access()->_GetParameterDescription(uiKind, parameterId, descriptorKind, controlData);
        Call call{"_GetParameterDescription", -1, std::to_string(parameterId), parameterId, SUCCEEDED(hr)};
        call.args = {Num(uiKind), Num(parameterId)};
        call.answer = Out(controlData);
        return Record(std::move(call), hr);
    }
    HRESULT _SetParameterValue(LONG uiKind, LONG parameterId, BSTR value, BSTR* errorText) override
    {
        BSTR error = nullptr;
        const HRESULT hr = Access()->_SetParameterValue(uiKind, parameterId, value, &error);
        Call call{"_SetParameterValue", -1, Narrow(value), parameterId,
                  SUCCEEDED(hr) && (error == nullptr || *error == 0)};
        call.args = {Num(uiKind), Num(parameterId), Str(value)};
        call.answer = Str(error);
        if (errorText != nullptr)
            *errorText = error;
        else
            SysFreeString(error);
        return Record(std::move(call), hr);
    }
    HRESULT _QueueParameterRead(LONG uiKind, BSTR owner, ULONG parameterId, LONG priority,
                                VARIANT_BOOL* queued) override
    {
        const HRESULT hr = Access()->_QueueParameterRead(uiKind, owner, parameterId, priority, queued);
        return Record("_QueueParameterRead", {Num(uiKind), Str(owner), Num(static_cast<LONG>(parameterId))}, hr,
                      queued);
    }
    HRESULT _QueueParameterWrite(LONG uiKind, BSTR owner, ULONG parameterId, BSTR value,
                                 VARIANT_BOOL* queued) override
    {
        const HRESULT hr = Access()->_QueueParameterWrite(uiKind, owner, parameterId, value, queued);
        return Record("_QueueParameterWrite",
                      {Num(uiKind), Str(owner), Num(static_cast<LONG>(parameterId)), Str(value)}, hr, queued);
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
        Call call{"_ManageEditSession", action, Narrow(argument), -1, true};
        call.args = {Num(uiKind), Num(action), Str(argument)};
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_holding && action == m_heldAction)
            {
                m_held.push_back(Held{uiKind, action, Str(argument)});
                call.answer = u"held";
                call.returned = std::chrono::steady_clock::now();
                m_calls.push_back(std::move(call));
                if (result != nullptr)
                    *result = VARIANT_TRUE;
                return S_OK;
            }
        }
        const HRESULT hr = Access()->_ManageEditSession(uiKind, action, argument, result);
        call.accepted = SUCCEEDED(hr) && result != nullptr && *result == VARIANT_TRUE;
        call.answer = Bool(result);
        return Record(std::move(call), hr);
    }
    HRESULT _GetFunctionId(BSTR functionCall, LONG* uiKind) override
    {
        return Access()->_GetFunctionId(functionCall, uiKind);
    }
    HRESULT _GetViewLayoutDescription(BSTR progId, LONG uiKind, LONG viewId, BSTR* layout) override
    {
        const HRESULT hr = Access()->_GetViewLayoutDescription(progId, uiKind, viewId, layout);
        return Record("_GetViewLayoutDescription", {Str(progId), Num(uiKind), Num(viewId)}, hr, Out(layout));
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
    struct Held
    {
        LONG uiKind;
        LONG action;
        std::u16string argument;
    };

    explicit DtmCallRecorder(IUnknown* dtm)
        : m_dtm(dtm), m_base(dtm), m_access(dtm), m_methods(dtm), m_user(dtm)
    {
        m_dtm->AddRef();
    }
    ~DtmCallRecorder()
    {
        m_user = nullptr;
        m_methods = nullptr;
        m_access = nullptr;
        m_base = nullptr;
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
    static std::u16string Str(BSTR text) { return text != nullptr ? std::u16string(text, SysStringLen(text)) : u""; }
    static std::u16string Num(LONG number) { return Utf8ToWide(std::to_string(number)); }
    static std::u16string Out(BSTR* text) { return text != nullptr ? Str(*text) : u""; }
    static std::u16string Bool(VARIANT_BOOL* answer) { return answer != nullptr ? Num(*answer) : u""; }

    // A call known by its name and argument texts; accepted when it succeeded
    // (and its VARIANT_BOOL answer, if any, is VARIANT_TRUE).
    HRESULT Record(const char* name, std::vector<std::u16string> args, HRESULT hr, std::u16string answer = {})
    {
        Call call{name, -1, "", -1, SUCCEEDED(hr)};
        call.args = std::move(args);
        call.answer = std::move(answer);
        return Record(std::move(call), hr);
    }
    HRESULT Record(const char* name, std::vector<std::u16string> args, HRESULT hr, VARIANT_BOOL* answer)
    {
        Call call{name, -1, "", -1, SUCCEEDED(hr) && answer != nullptr && *answer == VARIANT_TRUE};
        call.args = std::move(args);
        call.answer = Bool(answer);
        return Record(std::move(call), hr);
    }
    HRESULT Record(Call call, HRESULT hr)
    {
        call.result = hr;
        call.returned = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(call));
        return hr;
    }

    IUnknown* m_dtm;
    _com_ptr_t<IDTMBaseServices> m_base;
    _com_ptr_t<IParameterAccess> m_access;
    _com_ptr_t<IMethodInteraction> m_methods;
    _com_ptr_t<IUserInteraction> m_user;
    CSelfDeletingReferences m_refs;
    mutable std::mutex m_mutex;
    std::function<void(std::u16string&)> m_layoutEdit;
    std::function<IUnknown*(IUnknown*)> m_standIn;
    std::function<void()> m_unregistering;
    std::map<std::u16string, std::u16string> m_items;
    std::vector<Call> m_calls;
    bool m_holding = false;
    LONG m_heldAction = 0;
    std::vector<Held> m_held;
};

} // namespace modtest
