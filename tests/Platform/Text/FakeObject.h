// A reference-counted test object with two interfaces, for the smart pointer
// and variant tests. It counts its references and records its destruction.
#pragma once

#include "Platform/OleAuto.h"
#include "Platform/Unknwn.h"

#include <atomic>

struct IWidget : IUnknown
{
    virtual int Value() = 0;

protected:
    ~IWidget() = default;
};
KR70_INTERFACE_ID(IWidget, "7A3B1C2D-0001-4F00-8000-00AA00BB00CC")

struct IGadget : IUnknown
{
    virtual int Twice() = 0;

protected:
    ~IGadget() = default;
};
KR70_INTERFACE_ID(IGadget, "7A3B1C2D-0002-4F00-8000-00AA00BB00CC")

// Answers IUnknown and IWidget; IGadget only when built with gadget = true;
// ISupportErrorInfo for IWidget when built with supportsErrorInfo = true.
class FakeObject final : public IWidget, public IGadget, public ISupportErrorInfo
{
public:
    explicit FakeObject(bool* destroyed = nullptr, bool gadget = true, bool supportsErrorInfo = false)
        : m_destroyed(destroyed), m_gadget(gadget), m_supportsErrorInfo(supportsErrorInfo)
    {
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == uuidof<IUnknown>() || riid == uuidof<IWidget>())
            *ppv = static_cast<IWidget*>(this);
        else if (riid == uuidof<IGadget>() && m_gadget)
            *ppv = static_cast<IGadget*>(this);
        else if (riid == uuidof<ISupportErrorInfo>() && m_supportsErrorInfo)
            *ppv = static_cast<ISupportErrorInfo*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0)
        {
            if (m_destroyed)
                *m_destroyed = true;
            delete this;
        }
        return left;
    }
    int Value() override { return 7; }
    int Twice() override { return 14; }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override
    {
        return riid == uuidof<IWidget>() ? S_OK : S_FALSE;
    }

    ULONG Refs() const { return m_refs; }

private:
    ~FakeObject() = default;

    std::atomic<ULONG> m_refs{1};
    bool* m_destroyed;
    bool m_gadget;
    bool m_supportsErrorInfo;
};

// Installs error information with the description and source for the calling thread.
inline void RaiseErrorInfo(const OLECHAR* description, const OLECHAR* source)
{
    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create)))
        return;
    create->SetDescription(const_cast<LPOLESTR>(description));
    create->SetSource(const_cast<LPOLESTR>(source));
    IErrorInfo* info = nullptr;
    create->QueryInterface(uuidof<IErrorInfo>(), reinterpret_cast<void**>(&info));
    SetErrorInfo(0, info);
    info->Release();
    create->Release();
}
