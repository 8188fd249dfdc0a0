/*
 * Turns the provider's asynchronous requests into blocking calls. Connect, Disconnect and
 * DataExchange each build a document, send it under a fresh invoke id, wait in AwaitResponse and
 * pass the answer to ValidateResponseXML, which leaves it loaded in the shared reader. A provider
 * must be set first, and data exchange and disconnect use the communication reference that the
 * provider holds after a connect. Failures in these three reach the caller as exceptions, whereas
 * Abort only logs them.
 */
#include "Dtm/HART/HartAccessSynchron.h"

#include "Common/Conversions.h"
#include "Dtm/HART/ICommunicationProvider.h"
#include "Framework/CatchChain.h"
#include "Framework/SchemaCacheMemo.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

#include <optional>
#include <string>

namespace
{
// Returns a reference to one of its arguments, so a result that may refer to a temporary has to be
// copied within the same expression, as Connect does.
const SchemaVersion& Smaller(const SchemaVersion& a, const SchemaVersion& b)
{
    return a.Compare(b) <= 0 ? a : b;
}
} // namespace

CHartAccessSynchron::CHartAccessSynchron()
{
    Reset();
}

CHartAccessSynchron::CHartAccessSynchron(const ResponseTimeouts& timeouts)
{
    // Must come first: Reset puts the default timeouts back and would overwrite the ones passed
    // in.
    Reset();
    m_timeouts = timeouts;
}

// Drops the provider as well, so calls that need one fail until SetCommunicationProvider runs
// again. Tag, short address and version keep their values.
void CHartAccessSynchron::Reset()
{
    m_pProvider = nullptr;
    m_timeouts = ResponseTimeouts();
    m_systemTag = u"";
}

void CHartAccessSynchron::SetCommunicationProvider(ICommunicationProvider* provider)
{
    m_pProvider = provider;
}

void CHartAccessSynchron::SetConnectParameters(const _bstr_t& tag, BYTE shortAddress, const _bstr_t& systemTag,
                                               const SchemaVersion& version)
{
    // A zero-length _bstr_t may hold a null BSTR; it is replaced by a real empty string.
    m_tag = tag.length() == 0 ? _bstr_t(u"") : tag;
    m_shortAddress = shortAddress;
    m_systemTag = systemTag.length() == 0 ? _bstr_t(u"") : systemTag;
    m_version = version;
}

void CHartAccessSynchron::SetConnectParametersNoVersion(const _bstr_t& tag, BYTE shortAddress,
                                                        const _bstr_t& systemTag)
{
    SetConnectParameters(tag, shortAddress, systemTag, SchemaVersion());
}

void CHartAccessSynchron::ConnectStored()
{
    // Connect takes references and assigns these same members while it runs, so it gets copies.
    // The stored version may already have been lowered by an earlier Connect, and reconnecting can
    // lower it further but not raise it.
    const _bstr_t tag = m_tag;
    const _bstr_t systemTag = m_systemTag;
    const SchemaVersion version = m_version;
    Connect(tag, m_shortAddress, systemTag, version);
}

void CHartAccessSynchron::Connect(const _bstr_t& tag, BYTE shortAddress, const _bstr_t& systemTag,
                                  const SchemaVersion& version)
{
    static constexpr const WCHAR* kMethod = u"CHartAccessSynchron::Connect";
    try
    {
        SetConnectParameters(tag, shortAddress, systemTag, version);
        CheckProvider(kMethod);
        m_pProvider->ResetRequests();

        // The caller's version is an upper limit: 1.2.1 requested with a schema at 1.2 gives 1.2.
        // The builder must know the result before it writes the request.
        m_version = Smaller(m_version, ReadSchemaVersion());
        m_builder.SetSchemaVersion(m_version);
        const _bstr_t request = m_builder.ConnectRequest(m_tag, m_shortAddress, m_systemTag);
        const _bstr_t invokeId = m_idGenerator.CreateGuidString();
        m_pProvider->ConnectRequest(invokeId, _bstr_t(kHartProtocolId), request);

        ValidateResponseXML(AwaitResponse(invokeId, m_timeouts.connect, kMethod));
        // An answer free of communication errors may still lack a usable reference, in which case
        // the provider is back in its disconnected state.
        if (m_pProvider->GetCommunicationReference().length() == 0 ||
            m_pProvider->GetConnectionState() != ICommunicationProvider::ConnectionOnline)
            throw CBaseException(KR70_POSITION(kMethod), ErrorNoConnection, _bstr_t(u""));

        // The parent's version is known only once the connect is answered. It can only lower the
        // agreed one: 1.2.1 against a parent at 1.2 continues with 1.2, while a newer parent
        // changes nothing.
        const SchemaVersion parent = m_pProvider->GetParentFdtVersion();
        if (parent.Compare(m_version) < 0)
        {
            m_version = parent;
            m_builder.SetSchemaVersion(m_version);
        }
    }
    KR70_CATCH_RETHROW(kMethod)
}

void CHartAccessSynchron::Disconnect()
{
    static constexpr const WCHAR* kMethod = u"CHartAccessSynchron::Disconnect";
    try
    {
        CheckProvider(kMethod);
        const _bstr_t request = m_builder.DisconnectRequest(m_pProvider->GetCommunicationReference());
        const _bstr_t invokeId = m_idGenerator.CreateGuidString();
        m_pProvider->DisconnectRequest(invokeId, request);
        // If the answer carries a communication error this throws, and the provider counts the
        // connection as online again.
        ValidateResponseXML(AwaitResponse(invokeId, m_timeouts.disconnect, kMethod));
    }
    KR70_CATCH_RETHROW(kMethod)
}

// The device's response code is not turned into an exception; callers have to look at status.
// Until the reply has passed its checks, status keeps the caller's value.
_bstr_t CHartAccessSynchron::DataExchange(BYTE commandNumber, DataExchangeStatus& status,
                                          const _bstr_t& requestData)
{
    static constexpr const WCHAR* kMethod = u"CHartAccessSynchron::DataExchange";
    _bstr_t reply(u"");
    try
    {
        CheckProvider(kMethod);
        const _bstr_t request = m_builder.DataExchangeRequest(
            commandNumber, m_pProvider->GetCommunicationReference(), requestData);
        const _bstr_t invokeId = m_idGenerator.CreateGuidString();
        m_pProvider->TransactionRequest(invokeId, request, false);
        ValidateResponseXML(AwaitResponse(invokeId, m_timeouts.dataExchange, kMethod));
        // A reply naming another command answers another request: nothing of
        // it belongs to this command (a HART master drops such a frame as it
        // would a missing one).
        const std::optional<BYTE> named = m_reader.GetCommandNumber();
        // A reply that names no command is accepted. With command 3 requested, a reply naming 0
        // throws.
        if (named.has_value() && *named != commandNumber)
            throw CBaseException(KR70_POSITION(kMethod), ErrorUnexpectedResponse,
                                 _bstr_t(("The reply names command " + std::to_string(*named) +
                                          ", the request was command " + std::to_string(commandNumber))
                                             .c_str()));
        status = m_reader.GetStatus();
        reply = m_reader.GetByteArray();
    }
    KR70_CATCH_RETHROW(kMethod)
    return reply;
}

// Sends the abort without waiting for an answer. Even a missing provider is only logged.
void CHartAccessSynchron::Abort()
{
    try
    {
        CheckProvider(u"CHartAccessSynchron::Abort");
        m_pProvider->Abort(m_builder.Abort(m_pProvider->GetCommunicationReference()));
    }
    KR70_CATCH_LOG(m_tag, u"CHartAccessSynchron::Abort")
}

// The exchange methods here do not take ownership themselves, so a caller that needs several of
// them undisturbed holds it around the whole series.
bool CHartAccessSynchron::ObtainOwnership(DWORD milliseconds)
{
    CheckProvider(u"CHartAccessSynchron::ObtainOwnership");
    return m_pProvider->ObtainOwnership(milliseconds);
}

void CHartAccessSynchron::ReleaseOwnership()
{
    CheckProvider(u"CHartAccessSynchron::ReleaseOwnership");
    m_pProvider->ReleaseOwnership();
}

bool CHartAccessSynchron::IsConnected()
{
    CheckProvider(u"CHartAccessSynchron::IsConnected");
    return m_pProvider->IsOnline();
}

// Has to run before the reader's getters, since it loads the document they read. The exception
// carries the whole response.
void CHartAccessSynchron::ValidateResponseXML(const _bstr_t& response)
{
    static constexpr const WCHAR* kMethod = u"CHartAccessSynchron::ValidateResponseXML";
    try
    {
        if (m_reader.LoadResponse(response) == CHartXMLExtractor::Response::CommunicationError)
            throw CBaseException(KR70_POSITION(kMethod), ErrorFdtCommunication, response);
    }
    KR70_CATCH_RETHROW(kMethod)
}

// Loads a sample connect request, which is never sent, and reads the schemaVersion of its FDT
// element. Any failure yields a default SchemaVersion instead of an exception.
SchemaVersion CHartAccessSynchron::ReadSchemaVersion()
{
    // The schemaVersion found for each connect request text, while the
    // schema cache it was validated against stands as it was (destroyed
    // with the library, as the DTM module is unloaded).
    static Framework::CSchemaCacheMemo found(4);
    SchemaVersion version;
    try
    {
        const _bstr_t request = m_builder.ConnectRequest(_bstr_t(u"tag"), 1, _bstr_t(u"systag"));
        const std::u16string key(static_cast<const WCHAR*>(request), request.length());
        // Taken before the load, so the result is filed under the cache state seen before
        // validation, even if the cache changes meanwhile.
        const Framework::CSchemaCacheMemo::Cache cache = Framework::CSchemaCacheMemo::Current();
        _bstr_t text;
        if (std::optional<_bstr_t> kept = found.Find(key, cache))
        {
            text = *kept;
        }
        else
        {
            IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(request, true, GetNullNamespaceManager());
            text = CXMLUtilities::GetAttributeValue(document, u"//FDT", u"schemaVersion", false);
            found.Keep(key, text, cache);
        }
        if (text.length() != 0)
            version.Parse(text);
    }
    catch (...)
    {
        // Discards whatever a failed Parse may have left half set.
        version = SchemaVersion();
    }
    return version;
}

void CHartAccessSynchron::CheckProvider(const WCHAR* method)
{
    if (m_pProvider == nullptr)
        throw CBaseException(KR70_POSITION(method), ErrorClassNotInitialized, _bstr_t(u""));
}

// An aborted request is also delivered as an answer, so the wait result alone does not prove
// success and IsAborted is checked too. The exception carries the wait result as text.
_bstr_t CHartAccessSynchron::AwaitResponse(const _bstr_t& invokeId, DWORD milliseconds, const WCHAR* method)
{
    PendingRequest answer;
    const int result = m_pProvider->WaitForResponse(invokeId, answer, milliseconds);
    if (result != ICommunicationProvider::WaitResponse || answer.IsAborted())
        throw CBaseException(KR70_POSITION(method), ErrorNoResponse, CConversions::to_string(result));
    return answer.GetResponse();
}
