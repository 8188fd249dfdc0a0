/*
 * Converts the bus information of a master/slave connection between XML and four text fields.
 * Parse fills the fields from a document, GetXML builds the document from them, and GetNode loads
 * that text again to hand out a DOM node, so a changed attribute name or namespace has to be
 * changed in both Parse and GetXML. Clone and IsEqual work on the fields alone.
 */
#include "Dtm/Profibus/MasterSlaveBusInfo.h"

#include "Common/Conversions.h"
#include "Framework/CatchChain.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

#include <string>

namespace
{
constexpr const WCHAR* kBusInformationPath = u"//BusInformation";

// The value as the text of an attribute written between single quotes.
_bstr_t AttributeText(const _bstr_t& value)
{
    // Each character is looked at once, so the ampersands of inserted entities are not escaped
    // again: a'b&c becomes a&apos;b&amp;c. A null value has length 0, and its pointer is then not
    // read.
    const WCHAR* chars = value;
    const unsigned length = value.length();
    std::u16string text;
    text.reserve(length);
    for (unsigned i = 0; i < length; ++i)
    {
        switch (chars[i])
        {
        case u'&': text += u"&amp;"; break;
        case u'<': text += u"&lt;"; break;
        case u'>': text += u"&gt;"; break;
        case u'\'': text += u"&apos;"; break;
        case u'"': text += u"&quot;"; break;
        default: text += chars[i]; break;
        }
    }
    return _bstr_t(text.c_str());
}
} // namespace

CMasterSlaveBusInfo::CMasterSlaveBusInfo()
    : m_busAddress(u""), m_busMasterConfigurationPart(u""), m_readAccess(u""), m_writeAccess(u"")
{
}

void CMasterSlaveBusInfo::Parse(const _bstr_t& xml)
{
    try
    {
        // Cleared before loading, so that neither a failed load nor a document without
        // BusInformation leaves values of an earlier call behind.
        m_busAddress = u"";
        m_busMasterConfigurationPart = u"";
        m_readAccess = u"";
        m_writeAccess = u"";

        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml, false, GetNullNamespaceManager());
        if (document->selectSingleNode(kBusInformationPath) != nullptr)
        {
            m_busAddress = CXMLUtilities::GetNodeValue(document, u"//BusInformation/MasterSlaveBus/@busAddress", true);
            // The address must be a number; the text is kept as it is.
            CConversions::to_ulong(static_cast<const WCHAR*>(m_busAddress), 10);
            // Reached only when the number check did not throw; after a throw the address just
            // read stays, with the other three fields empty.
            m_busMasterConfigurationPart = CXMLUtilities::GetNodeValue(
                document, u"//BusInformation/MasterSlaveBus/@busMasterConfigurationPart", true);
            m_readAccess = CXMLUtilities::GetNodeValue(document, u"//BusInformation/MasterSlaveBus/@fdt:readAccess", false);
            m_writeAccess =
                CXMLUtilities::GetNodeValue(document, u"//BusInformation/MasterSlaveBus/@fdt:writeAccess", false);
        }
        // Set for a document without BusInformation too, since the fields were cleared above.
        m_dirty = true;
    }
    KR70_CATCH_RETHROW(u"CMasterSlaveBusInfo::Parse")
}

_bstr_t CMasterSlaveBusInfo::GetXML()
{
    _bstr_t xml(u"<BusInformation xmlns='x-schema:DTMParameterSchema.xml' "
                u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' >\n<MasterSlaveBus ");
    xml += _bstr_t(u"busAddress='") + AttributeText(m_busAddress) + _bstr_t(u"' ");
    xml += _bstr_t(u"busMasterConfigurationPart='") + AttributeText(m_busMasterConfigurationPart) + _bstr_t(u"' ");
    // The access attributes are left out when empty, whereas the two attributes above are written
    // even with empty text.
    if (m_readAccess.length() != 0)
        xml += _bstr_t(u"fdt:readAccess='") + AttributeText(m_readAccess) + _bstr_t(u"' ");
    if (m_writeAccess.length() != 0)
        xml += _bstr_t(u"fdt:writeAccess='") + AttributeText(m_writeAccess) + _bstr_t(u"' ");
    xml += _bstr_t(u"/>\n</BusInformation>");
    return xml;
}

bool CMasterSlaveBusInfo::IsEqual(CBusInformation& other)
{
    bool equal = false;
    try
    {
        // A reference cast to the wrong type throws std::bad_cast, so for another kind of bus
        // information equal stays false. The access texts are not compared.
        CMasterSlaveBusInfo& masterSlave = dynamic_cast<CMasterSlaveBusInfo&>(other);
        equal = m_busAddress == masterSlave.m_busAddress &&
                m_busMasterConfigurationPart == masterSlave.m_busMasterConfigurationPart;
    }
    KR70_CATCH_LOG(_bstr_t(u""), u"CMasterSlaveBusInfo::IsEqual")
    return equal;
}

CBusInformation* CMasterSlaveBusInfo::Clone()
{
    // The caller owns the copy. m_dirty is not carried over.
    auto* copy = new CMasterSlaveBusInfo();
    copy->m_busMasterConfigurationPart = m_busMasterConfigurationPart;
    copy->m_readAccess = m_readAccess;
    copy->m_writeAccess = m_writeAccess;
    copy->m_busAddress = m_busAddress;
    return copy;
}

IXMLDOMNodePtr CMasterSlaveBusInfo::GetNode()
{
    try
    {
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(GetXML(), false, GetNullNamespaceManager());
        IXMLDOMNodePtr busInformation = document->selectSingleNode(kBusInformationPath);
        if (busInformation == nullptr)
            return nullptr;
        // The deep clone brings the MasterSlaveBus child along and has no parent node.
        return busInformation->cloneNode(VARIANT_TRUE);
    }
    KR70_CATCH_RETHROW(u"CMasterSlaveBusInfo::GetNode")
}
