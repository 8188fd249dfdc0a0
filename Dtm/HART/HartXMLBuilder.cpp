#include "Dtm/HART/HartXMLBuilder.h"

#include "Common/Conversions.h"
#include "Framework/NamespaceManager.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "Framework/XmlTextTemplate.h"

namespace
{
constexpr const WCHAR* kDataTypesNamespace = u"x-schema:FDTDataTypesSchema.xml";

constexpr const WCHAR* kConnectTemplate =
    u"<?xml version='1.0'?><FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
    u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t<ConnectRequest fdt:tag=''>\t\t"
    u"<ShortAddress shortAddress=''/>\t</ConnectRequest></FDT>";
constexpr const WCHAR* kDisconnectTemplate =
    u"<?xml version='1.0'?><FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
    u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t<DisconnectRequest communicationReference=''/></FDT>";
constexpr const WCHAR* kDataExchangeTemplate =
    u"<?xml version='1.0'?><FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
    u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t<DataExchangeRequest commandNumber='' "
    u"communicationReference=''/></FDT>";
constexpr const WCHAR* kAbortTemplate =
    u"<?xml version='1.0' ?><FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
    u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><Abort communicationReference='' /></FDT>";

// The marker of a hole in a request made once per process (CXmlTextTemplate).
constexpr std::u16string_view kHole = u"KR70-HOLE";

IXMLDOMDocument2Ptr LoadTemplate(const WCHAR* text)
{
    return GetXMLLoader()->LoadFromString(_bstr_t(text), false, GetNullNamespaceManager());
}

_bstr_t Number(BYTE value)
{
    return CConversions::to_string(static_cast<unsigned char>(value));
}
} // namespace

namespace
{
// The connect request through the DOM: the template loaded, filled and
// serialised; the system tag only when it is written.
_bstr_t BuildConnectDocument(const _bstr_t& tag, const _bstr_t& shortAddress, const _bstr_t* systemTag)
{
    IXMLDOMDocument2Ptr document = LoadTemplate(kConnectTemplate);
    CXMLUtilities::SetNodeValue(document, u"//@fdt:tag", _variant_t(tag));
    CXMLUtilities::SetNodeValue(document, u"//@shortAddress", _variant_t(shortAddress));
    if (systemTag != nullptr)
        CXMLUtilities::SetAttributeValue(document, u"//ConnectRequest", u"fdt:systemTag", _variant_t(*systemTag));
    return document->Getxml();
}

// The serialised connect request with holes for its values, made once per
// process from the same template (with and without the system tag); the
// holes in the text's order: the tag, the system tag, the short address.
const CXmlTextTemplate& ConnectText(bool withSystemTag)
{
    const _bstr_t hole(u"KR70-HOLE");
    static const CXmlTextTemplate withoutSystemTagText(BuildConnectDocument(hole, hole, nullptr), kHole);
    static const CXmlTextTemplate withSystemTagText(BuildConnectDocument(hole, hole, &hole), kHole);
    return withSystemTag ? withSystemTagText : withoutSystemTagText;
}
} // namespace

_bstr_t CHartXMLBuilder::ConnectRequest(const _bstr_t& tag, BYTE shortAddress, const _bstr_t& systemTag)
{
    const _bstr_t address = Number(shortAddress);
    const bool withSystemTag = m_version.Compare(1, 2, 1, 0) >= 0 && systemTag.length() != 0;
    _bstr_t text;
    const CXmlTextTemplate& filled = ConnectText(withSystemTag);
    const bool done = withSystemTag
                          ? filled.Fill({CXmlTextTemplate::View(tag), CXmlTextTemplate::View(systemTag),
                                         CXmlTextTemplate::View(address)},
                                        text)
                          : filled.Fill({CXmlTextTemplate::View(tag), CXmlTextTemplate::View(address)}, text);
    // A value the serialiser would escape: the document is built through the DOM.
    return done ? text : BuildConnectDocument(tag, address, withSystemTag ? &systemTag : nullptr);
}

_bstr_t CHartXMLBuilder::DisconnectRequest(const _bstr_t& communicationReference)
{
    IXMLDOMDocument2Ptr document = LoadTemplate(kDisconnectTemplate);
    CXMLUtilities::SetNodeValue(document, u"//@communicationReference", _variant_t(communicationReference));
    return document->Getxml();
}

namespace
{
// The data-exchange request through the DOM: the template loaded, filled and
// serialised.
_bstr_t BuildDataExchangeDocument(const _bstr_t& commandNumber, const _bstr_t& communicationReference,
                                  const _bstr_t& requestData)
{
    IXMLDOMDocument2Ptr document = LoadTemplate(kDataExchangeTemplate);
    CXMLUtilities::SetNodeValue(document, u"//@commandNumber", _variant_t(commandNumber));
    CXMLUtilities::SetNodeValue(document, u"//@communicationReference", _variant_t(communicationReference));
    if (requestData.length() != 0)
    {
        IXMLDOMElementPtr data = document->createNode(_variant_t(static_cast<LONG>(NODE_ELEMENT)),
                                                      u"fdt:CommunicationData", kDataTypesNamespace);
        data->setAttribute(u"byteArray", _variant_t(requestData));
        CXMLUtilities::AppendChildAt(document, u"//DataExchangeRequest", data, false, false);
    }
    return document->Getxml();
}

// The serialised request with holes for its values, made once per process
// from the same template (with and without the data element).

const CXmlTextTemplate& DataExchangeText(bool withData)
{
    static const CXmlTextTemplate withoutDataText(BuildDataExchangeDocument(u"KR70-HOLE", u"KR70-HOLE", u""), kHole);
    static const CXmlTextTemplate withDataText(BuildDataExchangeDocument(u"KR70-HOLE", u"KR70-HOLE", u"KR70-HOLE"),
                                               kHole);
    return withData ? withDataText : withoutDataText;
}
} // namespace

_bstr_t CHartXMLBuilder::DataExchangeRequest(BYTE commandNumber, const _bstr_t& communicationReference,
                                             const _bstr_t& requestData)
{
    const _bstr_t number = Number(commandNumber);
    const bool withData = requestData.length() != 0;
    _bstr_t text;
    const CXmlTextTemplate& filled = DataExchangeText(withData);
    const std::u16string_view reference = CXmlTextTemplate::View(communicationReference);
    const bool done = withData ? filled.Fill({CXmlTextTemplate::View(number), reference,
                                              CXmlTextTemplate::View(requestData)},
                                             text)
                               : filled.Fill({CXmlTextTemplate::View(number), reference}, text);
    // A value the serialiser would escape: the document is built through the DOM.
    return done ? text : BuildDataExchangeDocument(number, communicationReference, requestData);
}

_bstr_t CHartXMLBuilder::Abort(const _bstr_t& communicationReference)
{
    IXMLDOMDocument2Ptr document = LoadTemplate(kAbortTemplate);
    CXMLUtilities::SetNodeValue(document, u"//@communicationReference", _variant_t(communicationReference));
    return document->Getxml();
}
