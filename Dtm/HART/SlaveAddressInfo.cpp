#include "Dtm/HART/SlaveAddressInfo.h"

#include "Common/Conversions.h"
#include "Dtm/BusInformationFactory.h"
#include "Framework/CatchChain.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

#include <string>

namespace
{
constexpr const WCHAR* kSlaveAddressElement = u"//BusInformation/SlaveAddress";

// The value as the text of an attribute written between single quotes.
_bstr_t AttributeText(const _bstr_t& value)
{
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

CBusInformation* CreateSlaveAddressInfo()
{
    return new CSlaveAddressInfo();
}

// The HART protocol id of the bus-information factory makes slave-address
// objects from start-up on.
[[maybe_unused]] const bool g_creatorInstalled = (SetSlaveAddressInfoCreator(&CreateSlaveAddressInfo), true);
} // namespace

CSlaveAddressInfo::CSlaveAddressInfo()
{
    Reset();
}

void CSlaveAddressInfo::Reset()
{
    m_slaveAddress = u"";
    m_readAccess = u"";
    m_writeAccess = u"";
}

unsigned char CSlaveAddressInfo::GetSlaveAddress()
{
    try
    {
        return CConversions::to_uchar(m_slaveAddress, 10);
    }
    KR70_CATCH_RETHROW(u"CSlaveAddressInfo::GetSlaveAddress")
}

void CSlaveAddressInfo::SetSlaveAddress(int address)
{
    const _bstr_t text = CConversions::to_string(address);
    if (text != m_slaveAddress)
    {
        m_slaveAddress = text;
        m_dirty = true;
    }
}

void CSlaveAddressInfo::Parse(const _bstr_t& xml)
{
    try
    {
        Reset();
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml, false, GetNullNamespaceManager());
        if (document->selectSingleNode(kSlaveAddressElement) != nullptr)
        {
            m_slaveAddress = CXMLUtilities::GetNodeValue(document, u"//BusInformation/SlaveAddress/@slaveAddress", true);
            // The address must be a number; the text is kept as it is.
            CConversions::to_ulong(static_cast<const WCHAR*>(m_slaveAddress), 10);
            m_readAccess = CXMLUtilities::GetNodeValue(document, u"//BusInformation/SlaveAddress/@fdt:readAccess", false);
            m_writeAccess = CXMLUtilities::GetNodeValue(document, u"//BusInformation/SlaveAddress/@fdt:writeAccess", false);
        }
        m_dirty = true;
    }
    KR70_CATCH_RETHROW(u"CSlaveAddressInfo::Parse")
}

_bstr_t CSlaveAddressInfo::GetXML()
{
    _bstr_t xml(u"<BusInformation xmlns='x-schema:DTMParameterSchema.xml' "
                u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' >\n<SlaveAddress ");
    xml += _bstr_t(u"slaveAddress='") + AttributeText(m_slaveAddress) + _bstr_t(u"' ");
    if (m_readAccess.length() != 0)
        xml += _bstr_t(u"fdt:readAccess='") + AttributeText(m_readAccess) + _bstr_t(u"' ");
    if (m_writeAccess.length() != 0)
        xml += _bstr_t(u"fdt:writeAccess='") + AttributeText(m_writeAccess) + _bstr_t(u"' ");
    xml += _bstr_t(u"/>\n</BusInformation>");
    return xml;
}

bool CSlaveAddressInfo::IsEqual(CBusInformation& other)
{
    bool equal = false;
    try
    {
        CSlaveAddressInfo& slaveAddress = dynamic_cast<CSlaveAddressInfo&>(other);
        equal = m_slaveAddress == slaveAddress.m_slaveAddress;
    }
    KR70_CATCH_LOG(_bstr_t(u""), u"CSlaveAddressInfo::IsEqual")
    return equal;
}

CBusInformation* CSlaveAddressInfo::Clone()
{
    auto* copy = new CSlaveAddressInfo();
    copy->m_slaveAddress = m_slaveAddress;
    copy->m_readAccess = m_readAccess;
    copy->m_writeAccess = m_writeAccess;
    return copy;
}

IXMLDOMNodePtr CSlaveAddressInfo::GetClonedNode()
{
    try
    {
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(GetXML(), false, GetNullNamespaceManager());
        IXMLDOMNodePtr busInformation = document->selectSingleNode(u"//BusInformation");
        if (busInformation == nullptr)
            return nullptr;
        return busInformation->cloneNode(VARIANT_TRUE);
    }
    KR70_CATCH_RETHROW(u"CSlaveAddressInfo::GetClonedNode")
}
