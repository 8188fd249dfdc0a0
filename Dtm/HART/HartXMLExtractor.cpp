/*
 * Holds one frame answer in one of two forms and serves its fields to the HART access.
 * LoadResponse first tries the event reader and keeps its fields together with the answer's text;
 * an answer the reader declines is loaded as a DOM tree, the form LoadXML produces too. The
 * getters look at m_replyRead first and take the gathered fields, else they query the tree through
 * GetNode. Each successful load replaces what the earlier one left, so one of the loads has to
 * come before the getters.
 */
#include "Dtm/HART/HartXMLExtractor.h"

#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/XMLLoaderImpl.h"
#include "Platform/Xml/XmlText.h"

#include <new>
#include <string_view>

namespace
{
// Whether a query names a prefix ("p:name", "@p:name", "p:*").
bool NamesAPrefix(const _bstr_t& xpath)
{
    // A colon of an axis such as "child::Status" counts as well; that merely declares the prefixes
    // earlier than needed.
    const WCHAR* chars = xpath;
    return chars != nullptr && std::u16string_view(chars, xpath.length()).find(u':') != std::u16string_view::npos;
}

BYTE ByteOf(IXMLDOMNodePtr node)
{
    // ChangeType raises a _com_error for text that is no number or lies outside a byte: "255"
    // gives 255, "256" fails.
    _variant_t value = node->GetnodeTypedValue();
    value.ChangeType(VT_UI1);
    return value.bVal;
}

// An attribute's text as the DOM hands it out.
_bstr_t TextOf(const std::string& utf8)
{
    BSTR text = kr70::xml::AllocBstr(std::string_view(utf8));
    if (text == nullptr)
        throw std::bad_alloc();
    // With false the wrapper takes over the BSTR instead of copying it, so it is freed exactly
    // once.
    return _bstr_t(text, false);
}

// The same conversion as ByteOf: an attribute's typed value is its text.
BYTE ByteOf(const std::string& utf8)
{
    _variant_t value(TextOf(utf8));
    value.ChangeType(VT_UI1);
    return value.bVal;
}

// What GetNode does when a required query selects nothing.
[[noreturn]] void ThrowMissing(const WCHAR* xpath)
{
    throw CBaseException(KR70_POSITION(u"CHartXMLExtractor::GetNode"), ErrorMissingXmlAttribute, _bstr_t(xpath));
}
} // namespace

CHartXMLExtractor::CHartXMLExtractor() : m_namespaces(Declared())
{
}

const CNamespaceManager& CHartXMLExtractor::Declared()
{
    // Built on first use and then only copied, so a new extractor does not repeat the
    // registrations.
    static const CNamespaceManager declared = []
    {
        CNamespaceManager namespaces;
        namespaces.AddNamespace(u"fdt", u"x-schema:FDTDataTypesSchema.xml");
        namespaces.AddNamespace(u"fdthart", u"x-schema:FDTHARTCommunicationSchema.xml");
        namespaces.AddNamespace(u"dtminfo", u"x-schema:DTMInformationSchema.xml");
        namespaces.AddNamespace(u"dt", u"urn:schemas-microsoft-com:datatypes");
        namespaces.AddNamespace(u"hartident", u"x-schema:FDTHARTIdentSchema.xml");
        namespaces.AddNamespace(u"ident", u"x-schema:DTMIdentSchema.xml");
        namespaces.AddNamespace(u"appId", u"x-schema:FDTApplicationIdSchema.xml");
        return namespaces;
    }();
    return declared;
}

void CHartXMLExtractor::LoadXML(const _bstr_t& text)
{
    try
    {
        // The members change only after the load succeeded; a text that fails to load leaves the
        // previous content in place.
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(text, false, m_namespaces);
        m_document = document;
        m_namespacesApplied = true;
        ForgetReply();
    }
    KR70_CATCH_RETHROW(u"CHartXMLExtractor::LoadXML")
}

CHartXMLExtractor::Response CHartXMLExtractor::LoadResponse(const _bstr_t& text)
{
    // The bytes the DOM's load parses.
    if (std::optional<CHartReply> reply = CHartReplyReader::Read(kr70::xml::ToUtf8(static_cast<const WCHAR*>(text))))
    {
        // Returns before any member is touched, so an answer loaded earlier stays readable.
        if (reply->communicationError)
            return Response::CommunicationError;
        if (!m_reply)
            m_reply = std::make_unique<ReadReply>();
        m_reply->fields = std::move(*reply);
        m_reply->text = text;
        m_replyRead = true;
        // GetNode builds a tree only when there is none, so a tree kept from an earlier answer
        // would be queried in place of this one.
        m_document = nullptr;
        m_namespacesApplied = false;
        return Response::Loaded;
    }
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(text, false, GetNullNamespaceManager());
    // Asked before the prefixes are declared: "fdt" as the document writes it.
    if (document->selectSingleNode(u"//fdt:CommunicationError") != nullptr)
        return Response::CommunicationError;
    m_document = document;
    m_namespacesApplied = false;
    ForgetReply();
    return Response::Loaded;
}

IXMLDOMNodePtr CHartXMLExtractor::GetNode(const _bstr_t& xpath, bool required)
{
    // The answer read without a tree gets one when a query asks (it parsed
    // as plain XML, so it loads).
    if (!m_document && m_replyRead)
        m_document = GetXMLLoader()->LoadFromString(m_reply->text, false, GetNullNamespaceManager());
    if (!m_document)
        throw CBaseException(KR70_POSITION(u"CHartXMLExtractor::GetNode"), ErrorClassNotInitialized, _bstr_t(u""));
    // Prefixes are declared at most once per tree, and only when a query needs them:
    // "//Status/@deviceStatus" does not, "//@fdt:tag" does.
    if (!m_namespacesApplied && NamesAPrefix(xpath))
    {
        m_namespaces.Apply(m_document);
        m_namespacesApplied = true;
    }
    IXMLDOMNodePtr node = m_document->selectSingleNode(xpath);
    if (!node && required)
        throw CBaseException(KR70_POSITION(u"CHartXMLExtractor::GetNode"), ErrorMissingXmlAttribute, xpath);
    return node;
}

_bstr_t CHartXMLExtractor::GetByteArray()
{
    // A missing attribute and an empty one both give empty text, on either path.
    if (m_replyRead)
        return m_reply->fields.byteArray ? TextOf(*m_reply->fields.byteArray) : _bstr_t(u"");
    IXMLDOMNodePtr node = GetNode(u"//@byteArray", false);
    if (!node)
        return _bstr_t(u"");
    return node->Gettext();
}

// Results collect in locals and reach the outputs last, so a failure leaves the caller's variables
// unchanged. With deviceStatus "64" and a CommandResponse of value "0" the outputs are 64,
// CommandResponse and 0. If both child elements occur, CommunicationStatus decides the kind.
void CHartXMLExtractor::ExtractStatus(BYTE& deviceStatus, int& kind, BYTE& value)
{
    if (m_replyRead)
    {
        const CHartReply& reply = m_reply->fields;
        // The queries' order below, and so their failures'.
        if (!reply.deviceStatus)
            ThrowMissing(u"//Status/@deviceStatus");
        const BYTE device = ByteOf(*reply.deviceStatus);
        int statusKind = DataExchangeStatus::CommunicationStatus;
        if (!reply.communicationStatus)
        {
            if (!reply.commandResponse)
                ThrowMissing(u"//Status/CommandResponse");
            statusKind = DataExchangeStatus::CommandResponse;
        }
        if (!reply.value)
            ThrowMissing(u"//Status/*/@value");
        const BYTE statusValue = ByteOf(*reply.value);
        deviceStatus = device;
        kind = statusKind;
        value = statusValue;
        return;
    }
    const BYTE device = ByteOf(GetNode(u"//Status/@deviceStatus", true));
    int statusKind = DataExchangeStatus::CommunicationStatus;
    if (!GetNode(u"//Status/CommunicationStatus", false))
    {
        // Called only for its exception when the element is missing; the node itself is not
        // needed.
        GetNode(u"//Status/CommandResponse", true);
        statusKind = DataExchangeStatus::CommandResponse;
    }
    const BYTE statusValue = ByteOf(GetNode(u"//Status/*/@value", true));
    deviceStatus = device;
    kind = statusKind;
    value = statusValue;
}

std::optional<BYTE> CHartXMLExtractor::GetCommandNumber()
{
    if (m_replyRead)
    {
        if (!m_reply->fields.commandNumber)
            return std::nullopt;
        return ByteOf(*m_reply->fields.commandNumber);
    }
    IXMLDOMNodePtr node = GetNode(u"//DataExchangeResponse/@commandNumber", false);
    // Only an absent attribute gives no value; one that does not convert to a byte raises.
    if (!node)
        return std::nullopt;
    return ByteOf(node);
}

void CHartXMLExtractor::ForgetReply()
{
    m_replyRead = false;
    // The holder stays allocated for the next answer; its old fields are not read while
    // m_replyRead is false.
    if (m_reply)
        m_reply->text = _bstr_t();
}

DataExchangeStatus CHartXMLExtractor::GetStatus()
{
    DataExchangeStatus status;
    ExtractStatus(status.deviceStatus, status.kind, status.value);
    return status;
}
