// The DTM's communication-event sink as tests need it: COM identity and a
// reference count that deletes the object at zero, and answers that do
// nothing. Tests derive and override the answers they record or act on.
//
// Lives on: the thread that creates it (the frame calls it there, or through
// the global interface table's proxy).
#pragma once

#include "Platform/AtlCom.h"
#include "Platform/Fdt.h"

#include <atomic>

namespace testsupport
{

class CommunicationSinkBase : public IDispatchImpl<IFdtCommunicationEvents>
{
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (iid != uuidof<IUnknown>() && iid != uuidof<IDispatch>() && iid != uuidof<IFdtCommunicationEvents>())
            return E_NOINTERFACE;
        AddRef();
        *ppv = static_cast<IFdtCommunicationEvents*>(this);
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
    HRESULT OnAbort(BSTR) override { return S_OK; }
    HRESULT OnConnectResponse(BSTR, BSTR) override { return S_OK; }
    HRESULT OnDisconnectResponse(BSTR, BSTR) override { return S_OK; }
    HRESULT OnTransactionResponse(BSTR, BSTR) override { return S_OK; }

protected:
    virtual ~CommunicationSinkBase() = default;

private:
    std::atomic<ULONG> m_refs{1};
};

} // namespace testsupport
