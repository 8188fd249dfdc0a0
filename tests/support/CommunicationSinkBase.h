// The DTM's communication-event sink as tests need it: the COM identity of
// SingleInterfaceObject and answers that do nothing. Tests derive and
// override the answers they record or act on.
//
// Lives on: the thread that creates it (the frame calls it there, or through
// the global interface table's proxy).
#pragma once

#include "support/SingleInterfaceObject.h"

#include "Platform/Fdt.h"

namespace testsupport
{

class CommunicationSinkBase : public SingleInterfaceObject<IFdtCommunicationEvents>
{
public:
    HRESULT OnAbort(BSTR) override { return S_OK; }
    HRESULT OnConnectResponse(BSTR, BSTR) override { return S_OK; }
    HRESULT OnDisconnectResponse(BSTR, BSTR) override { return S_OK; }
    HRESULT OnTransactionResponse(BSTR, BSTR) override { return S_OK; }
};

} // namespace testsupport
