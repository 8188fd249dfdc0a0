// A test double's COM identity when it answers one dual interface: IUnknown,
// IDispatch and `Interface`, with a reference count that deletes the object
// at zero. The double derives and implements the interface's methods.
//
// Lives on: wherever the double lives; the count is atomic.
#pragma once

#include "Platform/AtlCom.h"

#include <atomic>

namespace testsupport
{

template <class Interface>
class SingleInterfaceObject : public IDispatchImpl<Interface>
{
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (iid != uuidof<IUnknown>() && iid != uuidof<IDispatch>() && iid != uuidof<Interface>())
            return E_NOINTERFACE;
        AddRef();
        *ppv = static_cast<Interface*>(this);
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
    // The references held now, for a test that checks what the code under
    // test keeps or gives back.
    ULONG References() const { return m_refs.load(); }

protected:
    virtual ~SingleInterfaceObject() = default;

private:
    std::atomic<ULONG> m_refs{1};
};

} // namespace testsupport
