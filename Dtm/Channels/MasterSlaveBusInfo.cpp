/*
 * Converts between the XML fragment of a master-slave bus address and four text fields. Parse
 * fills the fields, GetXML writes them back, and GetNode turns that same text into a DOM node for
 * insertion into a larger document. IsEqual and Clone work on the fields alone, without XML.
 */
#include "Dtm/Channels/MasterSlaveBusInfo.h"

#include "Common/Conversions.h"
#include "Framework/CatchChain.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

namespace
{
constexpr const WCHAR* kBusInformationPath = u"//BusInformation";
} // namespace

CMasterSlaveBusInfo::CMasterSlaveBusInfo()
    : m_busAddress(u""), m_busMasterConfigurationPart(u""), m_readAccess(u""), m_writeAccess(u"")
{
}

void CMasterSlaveBusInfo::Parse(const _bstr_t& xml)
{
    try
    {
        // Emptied before the text is loaded, so a text that fails to load or holds no
        // BusInformation leaves no values of an earlier Parse behind.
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
            m_busMasterConfigurationPart = CXMLUtilities::GetNodeValue(
                document, u"//BusInformation/MasterSlaveBus/@busMasterConfigurationPart", true);
            // The access texts are optional: false lets a missing attribute read as empty, where
            // true above makes it an error.
            m_readAccess = CXMLUtilities::GetNodeValue(document, u"//BusInformation/MasterSlaveBus/@fdt:readAccess", false);
            m_writeAccess =
                CXMLUtilities::GetNodeValue(document, u"//BusInformation/MasterSlaveBus/@fdt:writeAccess", false);
        }
        // Also reached when the text held no BusInformation, since the fields were emptied; a
        // failure above skips it.
        m_dirty = true;
    }
    KR70_CATCH_RETHROW(u"CMasterSlaveBusInfo::Parse")
}

_bstr_t CMasterSlaveBusInfo::GetXML()
{
    // The flag in each row is true for an attribute that is left out when its value is empty.
    return BuildFragment(u"MasterSlaveBus", {{u"busAddress", m_busAddress, false},
                                             {u"busMasterConfigurationPart", m_busMasterConfigurationPart, false},
                                             {u"fdt:readAccess", m_readAccess, true},
                                             {u"fdt:writeAccess", m_writeAccess, true}});
}

bool CMasterSlaveBusInfo::IsEqual(CBusInformation& other)
{
    bool equal = false;
    try
    {
        // A reference cast throws for another kind of object, and the handler below then leaves
        // equal at false.
        CMasterSlaveBusInfo& masterSlave = dynamic_cast<CMasterSlaveBusInfo&>(other);
        // Compared as text, not as numbers: addresses 5 and 05 both pass Parse but are not equal
        // here.
        equal = m_busAddress == masterSlave.m_busAddress &&
                m_busMasterConfigurationPart == masterSlave.m_busMasterConfigurationPart;
    }
    KR70_CATCH_LOG(_bstr_t(u""), u"CMasterSlaveBusInfo::IsEqual")
    return equal;
}

CBusInformation* CMasterSlaveBusInfo::Clone()
{
    // The caller owns the copy. Its dirty flag comes from the constructor, not from this object.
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
        return CloneFragmentNode(GetXML());
    }
    KR70_CATCH_RETHROW(u"CMasterSlaveBusInfo::GetNode")
}
