// COM error information of Platform/OleAuto.h: the error object made by
// CreateErrorInfo and the per-thread slot of SetErrorInfo/GetErrorInfo.
#include "Platform/Mutex.h"
#include "Platform/OleAuto.h"

#include <atomic>
#include <mutex>
#include <new>
#include <string>

namespace
{
// One error description. Filled through ICreateErrorInfo by the thread that
// raises the error and read through IErrorInfo, possibly on another thread
// after it was handed on, so the fields are guarded.
class ErrorObject final : public IErrorInfo, public ICreateErrorInfo
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        // Both base interfaces lead to IUnknown, so one of the two paths has to be fixed. IUnknown
        // is answered with the IErrorInfo pointer whichever interface the caller asks through, so
        // comparing IUnknown pointers for identity works.
        if (riid == uuidof<IUnknown>() || riid == uuidof<IErrorInfo>())
            *ppv = static_cast<IErrorInfo*>(this);
        else if (riid == uuidof<ICreateErrorInfo>())
            *ppv = static_cast<ICreateErrorInfo*>(this);
        else
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT GetGUID(GUID* pGUID) override
    {
        if (!pGUID)
            return E_INVALIDARG;
        Threading::CMutexLock lock(m_mutex);
        *pGUID = m_guid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* p) override { return Get(&ErrorObject::m_source, p); }
    HRESULT GetDescription(BSTR* p) override { return Get(&ErrorObject::m_description, p); }
    HRESULT GetHelpFile(BSTR* p) override { return Get(&ErrorObject::m_helpFile, p); }
    HRESULT GetHelpContext(DWORD* p) override
    {
        if (!p)
            return E_INVALIDARG;
        Threading::CMutexLock lock(m_mutex);
        *p = m_helpContext;
        return S_OK;
    }

    HRESULT SetGUID(REFGUID rguid) override
    {
        Threading::CMutexLock lock(m_mutex);
        m_guid = rguid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR s) override { return Set(&ErrorObject::m_source, s); }
    HRESULT SetDescription(LPOLESTR s) override { return Set(&ErrorObject::m_description, s); }
    HRESULT SetHelpFile(LPOLESTR s) override { return Set(&ErrorObject::m_helpFile, s); }
    HRESULT SetHelpContext(DWORD context) override
    {
        Threading::CMutexLock lock(m_mutex);
        m_helpContext = context;
        return S_OK;
    }

private:
    ~ErrorObject() = default;

    // `field` names one of the texts, read and written under the lock.
    using Text = std::u16string ErrorObject::*;
    // Hands out a fresh BSTR copy that the caller frees with SysFreeString. An empty text gives an
    // empty, non-null BSTR, so a null result means a failed allocation.
    HRESULT Get(Text field, BSTR* out)
    {
        if (!out)
            return E_INVALIDARG;
        // Held across the allocation so that a setter on another thread cannot replace the string
        // while its characters are copied.
        Threading::CMutexLock lock(m_mutex);
        const std::u16string& text = this->*field;
        *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    // Takes its own copy of the text, so the caller may free its buffer afterwards; null empties
    // the field.
    HRESULT Set(Text field, const OLECHAR* text)
    {
        try
        {
            Threading::CMutexLock lock(m_mutex);
            // The new string is complete before it is moved into the field, so a bad_alloc leaves
            // the old text in place.
            this->*field = text ? std::u16string(text) : std::u16string();
            return S_OK;
        }
        catch (const std::bad_alloc&)
        {
            return E_OUTOFMEMORY;
        }
    }

    std::atomic<ULONG> m_refs{1};
    Threading::CMutex m_mutex;
    GUID m_guid KR70_GUARDED_BY(m_mutex){};
    std::u16string m_source KR70_GUARDED_BY(m_mutex);
    std::u16string m_description KR70_GUARDED_BY(m_mutex);
    std::u16string m_helpFile KR70_GUARDED_BY(m_mutex);
    DWORD m_helpContext KR70_GUARDED_BY(m_mutex) = 0;
};

// The calling thread's error object; released when the thread ends.
struct ThreadErrorSlot
{
    IErrorInfo* info = nullptr;
    ~ThreadErrorSlot()
    {
        if (info)
            info->Release();
    }
};

ThreadErrorSlot& CurrentSlot()
{
    // Each thread gets its own slot on its first call, so the functions below need no lock for it.
    thread_local ThreadErrorSlot slot;
    return slot;
}
} // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** ppCreateErrorInfo) noexcept
{
    if (!ppCreateErrorInfo)
        return E_INVALIDARG;
    *ppCreateErrorInfo = nullptr;
    auto* object = new (std::nothrow) ErrorObject();
    if (!object)
        return E_OUTOFMEMORY;
    *ppCreateErrorInfo = object; // takes the initial reference
    return S_OK;
}

HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* perrinfo) noexcept
{
    if (reserved != 0)
        return E_INVALIDARG;
    ThreadErrorSlot& slot = CurrentSlot();
    // Comes before the release of the old object: when perrinfo already sits in the slot with its
    // last reference, releasing first would destroy it.
    if (perrinfo)
        perrinfo->AddRef();
    IErrorInfo* old = slot.info;
    slot.info = perrinfo;
    // Done after the slot holds the new pointer, because a last Release may run foreign code that
    // calls SetErrorInfo or GetErrorInfo again on this thread.
    if (old)
        old->Release();
    return S_OK;
}

HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** pperrinfo) noexcept
{
    if (!pperrinfo)
        return E_INVALIDARG;
    *pperrinfo = nullptr;
    if (reserved != 0)
        return E_INVALIDARG;
    ThreadErrorSlot& slot = CurrentSlot();
    *pperrinfo = slot.info;
    // The slot's reference passes to the caller without an AddRef, and emptying the slot keeps it
    // from being released twice. A second call on the same thread therefore returns S_FALSE with a
    // null pointer until SetErrorInfo stores another error.
    slot.info = nullptr;
    return *pperrinfo ? S_OK : S_FALSE;
}
