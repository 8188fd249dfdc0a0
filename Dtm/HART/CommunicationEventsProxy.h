// The COM sink that the frame's communication channel calls back
// (IFdtCommunicationEvents, and IFdtCommunicationEvents2 for the FDT 1.2.1
// connect response). It forwards each event to the communication provider
// while attached and does nothing once detached; every operation answers
// S_OK. Its destruction (the frame and the interface table have let it go)
// sets the flag the communication thread waits for before it ends.
//
// Lives on: the communication provider's thread (its single-threaded
// apartment): created, called, detached and destroyed there; other threads
// reach it only through proxies. Not creatable from outside.
#pragma once

#include "Dtm/HART/FdtCommunicationEventHandlers.h"
#include "Platform/AtlCom.h"
#include "Platform/Fdt.h"

#include <atomic>
#include <memory>

class CCommunicationEventsProxy : public CComObjectRootEx<CComSingleThreadModel>,
                                  public IDispatchImpl<IFdtCommunicationEvents>,
                                  public IDispatchImpl<IFdtCommunicationEvents2>
{
public:
    BEGIN_COM_MAP(CCommunicationEventsProxy)
    COM_INTERFACE_ENTRY(IFdtCommunicationEvents)
    COM_INTERFACE_ENTRY2(IDispatch, IFdtCommunicationEvents)
    COM_INTERFACE_ENTRY(IFdtCommunicationEvents2)
    END_COM_MAP()

    CCommunicationEventsProxy() = default;
    virtual ~CCommunicationEventsProxy();

    void FinalRelease() {}
    // `destroyed` is set when the sink is destroyed.
    void Attach(_IFdtCommunicationEvents* events, _IFdtCommunicationEvents2* events2,
                std::shared_ptr<std::atomic<bool>> destroyed);
    void Detach();

    HRESULT OnAbort(BSTR communicationReference) override;
    HRESULT OnConnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnDisconnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnTransactionResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnConnectResponse2(BSTR invokeId, BSTR versionDocument, BSTR response) override;

private:
    _IFdtCommunicationEvents* m_pEvents = nullptr;
    _IFdtCommunicationEvents2* m_pEvents2 = nullptr;
    std::shared_ptr<std::atomic<bool>> m_destroyed;
};
