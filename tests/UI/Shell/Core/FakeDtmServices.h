// A DTM object as the shell's text provider and edit-model base see it: it
// answers IDTMBaseServices and, when asked to, IDTMControlServices and
// IDTMEditModelServices. Its language table is a map; a key it lacks answers
// "##" and the key, as the DTM does. Every _GetText is recorded with the
// interface it came through.
//
// Lives on: the test's thread.
#pragma once

#include "Platform/AtlCom.h"
#include "Contracts/FrameworkInterfaces.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace uishelltest
{

class FakeDtmServices : public IDispatchImpl<IDTMBaseServices>, public IDispatchImpl<IDTMEditModelServices>
{
public:
    struct Options
    {
        bool offerControlServices = false;
        bool offerEditModelServices = false;
    };

    static FakeDtmServices* Create(Options options) { return new FakeDtmServices(options); }

    // The language table.
    std::map<std::u16string, std::u16string> texts;
    // _GetText fails with this result when set.
    HRESULT textFailure = S_OK;
    // "base:<key>" or "control:<key>" per _GetText call.
    std::vector<std::u16string> calls;

    ULONG References() const { return m_refs; }

    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (iid == uuidof<IUnknown>() || iid == uuidof<IDispatch>() || iid == uuidof<IDTMBaseServices>())
            *ppv = static_cast<IDTMBaseServices*>(this);
        else if (iid == uuidof<IDTMControlServices>() && m_options.offerControlServices)
            *ppv = static_cast<IDTMControlServices*>(&m_control);
        else if (iid == uuidof<IDTMEditModelServices>() && m_options.offerEditModelServices)
            *ppv = static_cast<IDTMEditModelServices*>(this);
        else
            return E_NOINTERFACE;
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
    HRESULT _CloseRequest(BSTR) override { return E_NOTIMPL; }
    HRESULT _GetText(BSTR key, BSTR* text) override { return Text(u"base:", key, text); }
    HRESULT _LockDataSet(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _UnlockDataSet(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _GetVersionInfo(BSTR*) override { return E_NOTIMPL; }
    HRESULT _GetDTMInfo(BSTR*) override { return E_NOTIMPL; }
    HRESULT _GetItem(BSTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT _SetItem(BSTR, VARIANT, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _RegisterActiveXControl(BSTR, BSTR, IUnknown*, VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _UnregisterActiveXControl(BSTR, VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }

private:
    // The control-services face, a part of the same object.
    class ControlSide : public IDispatchImpl<IDTMControlServices>
    {
    public:
        explicit ControlSide(FakeDtmServices& outer) : m_outer(outer) {}
        HRESULT QueryInterface(REFIID iid, void** ppv) override { return m_outer.QueryInterface(iid, ppv); }
        ULONG AddRef() override { return m_outer.AddRef(); }
        ULONG Release() override { return m_outer.Release(); }
        HRESULT _RegisterActiveXControl(BSTR, BSTR, IUnknown*, VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }
        HRESULT _UnregisterActiveXControl(BSTR, VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }
        HRESULT _GetText(BSTR key, BSTR* text) override { return m_outer.Text(u"control:", key, text); }
        HRESULT _GetDTMInfo(BSTR*) override { return E_NOTIMPL; }

    private:
        FakeDtmServices& m_outer;
    };

    explicit FakeDtmServices(Options options) : m_control(*this), m_options(options) {}
    virtual ~FakeDtmServices() = default;

    HRESULT Text(const char16_t* via, BSTR key, BSTR* text)
    {
        const std::u16string name = key ? std::u16string(key, SysStringLen(key)) : std::u16string();
        calls.push_back(via + name);
        if (text == nullptr)
            return E_POINTER;
        if (FAILED(textFailure))
            return textFailure;
        const auto found = texts.find(name);
        const std::u16string answer = found != texts.end() ? found->second : u"##" + name;
        *text = SysAllocStringLen(answer.data(), static_cast<UINT>(answer.size()));
        return S_OK;
    }

    ControlSide m_control;
    Options m_options;
    std::atomic<ULONG> m_refs{1};
};

} // namespace uishelltest
