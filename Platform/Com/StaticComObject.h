// The IUnknown of an object that lives as long as the process (one static
// instance, never deleted): it answers IUnknown and its one interface I, and
// counts no references. Internal to the platform library.
//
// Lives on: any thread; it holds no state.
#pragma once

#include "Platform/Unknwn.h"

namespace kr70::com
{
template <class I>
class StaticComObject : public I
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != uuidof<IUnknown>() && riid != uuidof<I>())
            return E_NOINTERFACE;
        *ppv = static_cast<I*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
};
} // namespace kr70::com
