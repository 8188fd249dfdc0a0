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

IXMLDOMDocument2Ptr LoadTemplate(const WCHAR* text)
{
    return GetXMLLoader()->LoadFromString(_bstr_t(text), false, GetNullNamespaceManager());
}

_bstr_t Number(BYTE value)
{
    return CConversions::to_string(static_cast<unsigned char>(value));
}
} // namespace

_bstr_t CHartXMLBuilder::ConnectRequest(const _bstr_t& tag, BYTE shortAddress, const _bstr_t& systemTag)
{
    IXMLDOMDocument2Ptr document = LoadTemplate(kConnectTemplate);
    CXMLUtilities::SetNodeValue(document, u"//@fdt:tag", _variant_t(tag));
    CXMLUtilities::SetNodeValue(document, u"//@shortAddress", _variant_t(Number(shortAddress)));
    if (m_version.Compare(1, 2, 1, 0) >= 0 && systemTag.length() != 0)
        CXMLUtilities::SetAttributeValue(document, u"//ConnectRequest", u"fdt:systemTag", _variant_t(systemTag));
    return document->Getxml();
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
constexpr std::u16string_view kHole = u"KR70-HOLE";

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
