#pragma once

#include "Platform/AtlCom.h"
#include "Platform/Fdt.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/OleAuto.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace testframe
{

// The online control as the test frame plays it: registered with the DTM
// under the online control's ProgID, it keeps every notification the DTM
// sends it (the method pages among them). The DTM calls it on the frame
// thread or its worker; the list is locked.
class CMethodControl final : public IDispatchImpl<IDtmActiveXControl>, public IDispatchImpl<IUpdateUI>
{
public:
    struct Notification
    {
        LONG id;
        std::u16string text;
    };

    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        IUnknown* found = nullptr;
        if (iid == uuidof<IUnknown>() || iid == uuidof<IDispatch>() || iid == uuidof<IDtmActiveXControl>())
            found = static_cast<IDtmActiveXControl*>(this);
        else if (iid == uuidof<IUpdateUI>())
            found = static_cast<IUpdateUI*>(this);
        if (found == nullptr)
            return E_NOINTERFACE;
        found->AddRef();
        *ppv = found;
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
    HRESULT Init(BSTR, BSTR, IUnknown*, VARIANT_BOOL* result) override
    {
        if (result != nullptr)
            *result = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT PrepareToRelease(VARIANT_BOOL* result) override
    {
        if (result != nullptr)
            *result = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT OnUpdateUI(LONG id, VARIANT text) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_notifications.push_back(
            {id, text.vt == VT_BSTR && text.bstrVal != nullptr ? std::u16string(text.bstrVal, SysStringLen(text.bstrVal))
                                                                : std::u16string()});
        return S_OK;
    }
    std::vector<Notification> Notifications()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_notifications;
    }

private:
    std::atomic<ULONG> m_refs{0};
    std::mutex m_lock;
    std::vector<Notification> m_notifications;
};

} // namespace testframe
