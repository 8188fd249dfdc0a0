/*
 * Holds a slave address and two access marks as texts and converts between them, XML and a number.
 * Parse fills the texts, and ReadFromXML runs Parse with a stricter check on top. The number is
 * made from the text at each GetSlaveAddress call, so range errors surface there and not while
 * reading. GetXML builds the fragment from the current texts, and GetClonedNode goes through it.
 */
#include "Dtm/HART/SlaveAddressInfo.h"

#include "Common/Conversions.h"
#include "Dtm/Channels/BusInformationFactory.h"
#include "Framework/CatchChain.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

namespace
{
constexpr const WCHAR* kSlaveAddressElement = u"//BusInformation/SlaveAddress";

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
    // The comparison is by text, not by number: with "05" stored, address 5 gives "5", which
    // replaces the text and sets the dirty flag.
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
        // Emptied before loading, so a document without the element cannot leave the previous
        // address in place.
        Reset();
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml, false, GetNullNamespaceManager());
        if (document->selectSingleNode(kSlaveAddressElement) != nullptr)
        {
            m_slaveAddress = CXMLUtilities::GetNodeValue(document, u"//BusInformation/SlaveAddress/@slaveAddress", true);
            // The address must be a number; the text is kept as it is.
            CConversions::to_ulong(static_cast<const WCHAR*>(m_slaveAddress), 10);
            // Unlike the address, the access marks may be missing, hence false for the last
            // argument.
            m_readAccess = CXMLUtilities::GetNodeValue(document, u"//BusInformation/SlaveAddress/@fdt:readAccess", false);
            m_writeAccess = CXMLUtilities::GetNodeValue(document, u"//BusInformation/SlaveAddress/@fdt:writeAccess", false);
        }
        m_dirty = true;
    }
    KR70_CATCH_RETHROW(u"CSlaveAddressInfo::Parse")
}

void CSlaveAddressInfo::ReadFromXML(const _bstr_t& xml)
{
    try
    {
        Parse(xml);
        // The DTM always stores an address; a section without one is damaged,
        // and taking it would store an empty address that no DTM reads back.
        if (m_slaveAddress.length() == 0)
            throw CBaseException(KR70_POSITION(u"CSlaveAddressInfo::ReadFromXML"), ErrorInvalidXPath,
                                 _bstr_t(kSlaveAddressElement));
        // Must come after Parse, which sets the flag. When the check above throws, this is skipped
        // and the object stays dirty.
        ResetDirty();
    }
    KR70_CATCH_RETHROW(u"CSlaveAddressInfo::ReadFromXML")
}

_bstr_t CSlaveAddressInfo::GetXML()
{
    return BuildFragment(u"SlaveAddress", {{u"slaveAddress", m_slaveAddress, false},
                                           {u"fdt:readAccess", m_readAccess, true},
                                           {u"fdt:writeAccess", m_writeAccess, true}});
}

bool CSlaveAddressInfo::IsEqual(CBusInformation& other)
{
    bool equal = false;
    try
    {
        // The reference cast throws for another kind of object; the handler below logs that and
        // the result stays false.
        CSlaveAddressInfo& slaveAddress = dynamic_cast<CSlaveAddressInfo&>(other);
        // Texts are compared, so "05" and "5" differ although both convert to 5.
        equal = m_slaveAddress == slaveAddress.m_slaveAddress;
    }
    KR70_CATCH_LOG(_bstr_t(u""), u"CSlaveAddressInfo::IsEqual")
    return equal;
}

CSlaveAddressInfo* CSlaveAddressInfo::Clone()
{
    // The dirty flag is not copied: the copy keeps the one its construction gave it, even when
    // this object is clean.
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
        return CloneFragmentNode(GetXML());
    }
    KR70_CATCH_RETHROW(u"CSlaveAddressInfo::GetClonedNode")
}
