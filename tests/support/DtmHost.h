// The DTM object as the DTM library's COM class holds its business object, for
// tests (and the fuzz targets) that host a CDTMBase or CDTMCoreImpl without
// the library: IUnknown only, a plain reference count (one apartment), the
// business object by value and Terminate in the final release.
// Lives on: the thread that created it.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/Unknwn.h"

#include <functional>
#include <utility>

namespace testsupport
{
template <class Business>
class DtmHost final : public IUnknown
{
public:
    // Creates the object with one reference for the caller and initializes
    // the business object on the calling thread (module: see Initialize);
    // with keepSelf it keeps its self reference as the product does,
    // otherwise the caller's release destroys it. Null when initialization
    // failed (the object is destroyed then, as the class factory does,
    // whatever references it holds on itself). onDestroy runs in the
    // destructor, before the business object is destroyed.
    static DtmHost* Create(HMODULE module, bool keepSelf, std::function<void()> onDestroy = {})
    {
        auto* object = new DtmHost(std::move(onDestroy));
        object->AddRef();
        bool initialized = false;
        {
            IUnknownPtr self;
            if (keepSelf)
                self = IUnknownPtr(static_cast<IUnknown*>(object));
            initialized = object->m_object.Initialize(module, self);
        }
        if (!initialized)
        {
            object->Destroy();
            return nullptr;
        }
        return object;
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown)
            return E_NOINTERFACE;
        *object = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override
    {
        const ULONG remaining = --m_references;
        if (remaining == 0)
            Destroy();
        return remaining;
    }

    Business& Object() { return m_object; }

private:
    explicit DtmHost(std::function<void()> onDestroy) : m_onDestroy(std::move(onDestroy)) {}
    ~DtmHost()
    {
        if (m_onDestroy)
            m_onDestroy();
    }

    // The coclass's final release: Terminate, then the object goes. Releases
    // during the destruction must not destroy it again.
    void Destroy()
    {
        m_references = 0x40000000;
        // A business object that holds its adapter terminates through it.
        if constexpr (requires { m_object.Adapter(); })
            m_object.Adapter().Terminate();
        else
            m_object.Terminate();
        delete this;
    }

    ULONG m_references = 0;
    std::function<void()> m_onDestroy;
    Business m_object;
};
} // namespace testsupport
