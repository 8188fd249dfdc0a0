#include "Dtm/HART/HartXMLExtractor.h"

#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/XMLLoaderImpl.h"

#include <string_view>

namespace
{
// Whether a query names a prefix ("p:name", "@p:name", "p:*").
bool NamesAPrefix(const _bstr_t& xpath)
{
    const WCHAR* chars = xpath;
    return chars != nullptr && std::u16string_view(chars, xpath.length()).find(u':') != std::u16string_view::npos;
}

BYTE ByteOf(IXMLDOMNodePtr node)
{
    _variant_t value = node->GetnodeTypedValue();
    value.ChangeType(VT_UI1);
    return value.bVal;
}
} // namespace

CHartXMLExtractor::CHartXMLExtractor()
{
    m_namespaces.AddNamespace(u"fdt", u"x-schema:FDTDataTypesSchema.xml");
    m_namespaces.AddNamespace(u"fdthart", u"x-schema:FDTHARTCommunicationSchema.xml");
    m_namespaces.AddNamespace(u"dtminfo", u"x-schema:DTMInformationSchema.xml");
    m_namespaces.AddNamespace(u"dt", u"urn:schemas-microsoft-com:datatypes");
    m_namespaces.AddNamespace(u"hartident", u"x-schema:FDTHARTIdentSchema.xml");
    m_namespaces.AddNamespace(u"ident", u"x-schema:DTMIdentSchema.xml");
    m_namespaces.AddNamespace(u"appId", u"x-schema:FDTApplicationIdSchema.xml");
}

void CHartXMLExtractor::LoadXML(const _bstr_t& text)
{
    try
    {
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(text, false, m_namespaces);
        m_document = document;
        m_namespacesApplied = true;
    }
    KR70_CATCH_RETHROW(u"CHartXMLExtractor::LoadXML")
}

CHartXMLExtractor::Response CHartXMLExtractor::LoadResponse(const _bstr_t& text)
{
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(text, false, GetNullNamespaceManager());
    // Asked before the prefixes are declared: "fdt" as the document writes it.
    if (document->selectSingleNode(u"//fdt:CommunicationError") != nullptr)
        return Response::CommunicationError;
    m_document = document;
    m_namespacesApplied = false;
    return Response::Loaded;
}

IXMLDOMNodePtr CHartXMLExtractor::GetNode(const _bstr_t& xpath, bool required)
{
    if (!m_document)
        throw CBaseException(KR70_POSITION(u"CHartXMLExtractor::GetNode"), ErrorClassNotInitialized, _bstr_t(u""));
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
    IXMLDOMNodePtr node = GetNode(u"//@byteArray", false);
    if (!node)
        return _bstr_t(u"");
    return node->Gettext();
}

void CHartXMLExtractor::ExtractStatus(BYTE& deviceStatus, int& kind, BYTE& value)
{
    const BYTE device = ByteOf(GetNode(u"//Status/@deviceStatus", true));
    int statusKind = DataExchangeStatus::CommunicationStatus;
    if (!GetNode(u"//Status/CommunicationStatus", false))
    {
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
    IXMLDOMNodePtr node = GetNode(u"//DataExchangeResponse/@commandNumber", false);
    if (!node)
        return std::nullopt;
    return ByteOf(node);
}

DataExchangeStatus CHartXMLExtractor::GetStatus()
{
    DataExchangeStatus status;
    ExtractStatus(status.deviceStatus, status.kind, status.value);
    return status;
}
