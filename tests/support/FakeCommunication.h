// A fake communication channel of the frame: IFdtCommunication on an object
// that lives on a given apartment thread (usually the fake frame's).
//
// Every request is recorded in Log() under "IFdtCommunication::<Method>"
// with its arguments (ConnectRequest: sink, invoke id, protocol id,
// request) and answers after Log()'s settings: accepted by default;
// GetSupportedProtocols answers the text set for it.
//
// Responses go to the sink of the last ConnectRequest, asynchronously (posted
// to the home thread, after the request has returned), as a frame's channel
// answers:
// - automatically, when a response is set for the request's method
//   ("ConnectRequest", "DisconnectRequest", "TransactionRequest") and the
//   request was accepted;
// - by hand, with SendResponse and SendAbort.
// Each delivered event is recorded as "IFdtCommunicationEvents::<Method>"
// with the sink's HRESULT as the last argument.
//
// Lives on: the home thread (the COM object). Destroy it before its home
// thread stops.
#pragma once

#include "support/ApartmentThread.h"
#include "support/CallLog.h"
#include "support/GitAccess.h"

#include "Platform/Fdt.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace testsupport
{

class FakeCommunicationObject;

class FakeCommunication
{
public:
    explicit FakeCommunication(ApartmentThread& home);
    ~FakeCommunication();
    FakeCommunication(const FakeCommunication&) = delete;
    FakeCommunication& operator=(const FakeCommunication&) = delete;

    CallLog& Log() { return *m_log; }
    ApartmentThread& Home() { return m_home; }

    // The channel, borrowed; for use on the home thread only (for example
    // as the argument of IDtm::SetCommunication made there).
    IFdtCommunication* Communication() const;
    DWORD Cookie();
    _com_ptr_t<IFdtCommunication> Get() { return GitFetch<IFdtCommunication>(Cookie()); }

    // Answers every accepted request of `method` with this response document.
    void SetResponse(const std::string& method, std::u16string response);
    // Answers with what `responder` makes of the request document; no
    // answer when it returns nothing.
    using Responder = std::function<std::optional<std::u16string>(const std::u16string& request)>;
    void SetResponder(const std::string& method, Responder responder);

    // With a version document, connect responses are answered as an FDT
    // 1.2.1 channel does: IFdtCommunicationEvents2::OnConnectResponse2 with
    // that document (recorded as "IFdtCommunicationEvents::OnConnectResponse2");
    // without one (the default), as FDT 1.2 does.
    void SetConnectVersion(std::optional<std::u16string> versionDocument);

    // Sends a response or an abort to the current sink; false without one.
    bool SendResponse(const std::string& method, const std::u16string& invokeId, const std::u16string& response);
    bool SendAbort(const std::u16string& communicationReference);
    bool HasSink() const;

private:
    friend class FakeCommunicationObject;
    struct Shared
    {
        mutable std::mutex mutex;
        std::map<std::string, Responder> responders;
        _com_ptr_t<IFdtCommunicationEvents> sink;
        std::optional<std::u16string> connectVersion;
    };

    ApartmentThread& m_home;
    std::shared_ptr<CallLog> m_log;
    std::shared_ptr<Shared> m_shared;
    FakeCommunicationObject* m_object = nullptr;
    DWORD m_cookie = 0;
    std::mutex m_cookieMutex;
};

} // namespace testsupport
