// The interface-map walk shared by every COM object of the project.
#include "Platform/AtlCom.h"

HRESULT CComObjectRootBase::InternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid,
                                                   void** ppvObject) noexcept
{
    if (!ppvObject)
        return E_POINTER;
    *ppvObject = nullptr;
    if (!pThis || !pEntries || !pEntries[0].cast)
        return E_UNEXPECTED; // the first entry must be a simple one: it is the object's identity
    if (IsEqualIID(iid, IID_IUnknown))
    {
        IUnknown* unknown = pEntries[0].cast(pThis);
        unknown->AddRef();
        *ppvObject = unknown;
        return S_OK;
    }
    for (const _ATL_INTMAP_ENTRY* entry = pEntries; entry->piid || entry->func; ++entry)
    {
        const bool blind = entry->piid == nullptr;
        if (!blind && !IsEqualIID(*entry->piid, iid))
            continue;
        if (entry->cast)
        {
            IUnknown* unknown = entry->cast(pThis);
            unknown->AddRef();
            *ppvObject = unknown;
            return S_OK;
        }
        const HRESULT hr = entry->func(pThis, iid, ppvObject, entry->dw);
        if (hr == S_OK || (!blind && FAILED(hr)))
            return hr;
    }
    return E_NOINTERFACE;
}
