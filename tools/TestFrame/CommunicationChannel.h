// The test frame's communication channel, handed to IDtm::SetCommunication:
// a minimal IFdtCommunication for HART that answers connect and disconnect
// requests. There is no device behind it yet, so it refuses transactions
// (answered FALSE) and sends no transaction response.
//
// Responses go to the sink given with the connect request asynchronously,
// as a frame's channel answers: the request returns first, the response is
// posted to the channel's hidden window and delivered when the frame thread
// pumps its messages (its own loop or any pumping wait inside the DTM).
//
// Lives on: the frame thread; other threads reach it through proxies.
#pragma once

#include "Console.h"

#include "Platform/AtlCom.h"
#include "Platform/Fdt.h"
#include "Platform/Messages.h"

#include <string>

namespace testframe
{

class CCommunicationChannel : public CComObjectRootEx<CComSingleThreadModel>, public IDispatchImpl<IFdtCommunication>
{
public:
    BEGIN_COM_MAP(CCommunicationChannel)
    COM_INTERFACE_ENTRY(IFdtCommunication)
    COM_INTERFACE_ENTRY2(IDispatch, IFdtCommunication)
    END_COM_MAP()

    // Creates the channel (and its window on the calling thread) with one
    // reference for the caller.
    static HRESULT Create(CConsole& console, CCommunicationChannel** channel);

    void FinalRelease();

    bool Connected() const { return m_connected; }

    // ---- IFdtCommunication ----
    HRESULT Abort(BSTR communicationReference) override;
    HRESULT ConnectRequest(IFdtCommunicationEvents* sink, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* accepted) override;
    HRESULT DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) override;
    HRESULT TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) override;
    HRESULT GetSupportedProtocols(BSTR* protocols) override;
    HRESULT SequenceBegin(BSTR communicationReference, VARIANT_BOOL* result) override;
    HRESULT SequenceStart(BSTR communicationReference, VARIANT_BOOL* result) override;
    HRESULT SequenceEnd(BSTR communicationReference, VARIANT_BOOL* result) override;

private:
    struct Response;
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Post(bool connect, const std::u16string& invokeId, const std::u16string& document);
    void Deliver(Response& response);

    CConsole* m_console = nullptr;
    HWND m_window = nullptr;
    IFdtCommunicationEvents* m_sink = nullptr; // one reference while connected
    bool m_connected = false;
};

} // namespace testframe
