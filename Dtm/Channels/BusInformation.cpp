/*
 * Holds the protocol-independent half of a bus address: reading goes through the derived Parse,
 * writing through the derived GetXML, and two helpers build a BusInformation fragment and copy its
 * element out.
 */
#include "Dtm/Channels/BusInformation.h"

#include "Framework/CatchChain.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

#include <string>

void CBusInformation::ReadFromXML(const _bstr_t& xml)
{
    try
    {
        Parse(xml);
        // Must follow Parse, which leaves the object dirty; a throwing Parse skips it.
        m_dirty = false;
    }
    KR70_CATCH_RETHROW(u"CBusInformation::ReadFromXML")
}

_bstr_t CBusInformation::WriteToXML()
{
    return GetXML();
}

_bstr_t CBusInformation::BuildFragment(const WCHAR* element, std::initializer_list<FragmentAttribute> attributes)
{
    _bstr_t xml(u"<BusInformation xmlns='x-schema:DTMParameterSchema.xml' "
                u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' >\n<");
    xml += _bstr_t(element) + _bstr_t(u" ");
    for (const FragmentAttribute& attribute : attributes)
    {
        if (attribute.optional && attribute.value.length() == 0)
            continue;
        // Name "a" with value "5" adds a='5' and a space.
        xml += _bstr_t(attribute.name) + _bstr_t(u"='") + CXMLUtilities::EscapeAttributeText(attribute.value) +
               _bstr_t(u"' ");
    }
    xml += _bstr_t(u"/>\n</BusInformation>");
    return xml;
}

IXMLDOMNodePtr CBusInformation::CloneFragmentNode(const _bstr_t& fragment)
{
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(fragment, false, GetNullNamespaceManager());
    IXMLDOMNodePtr busInformation = document->selectSingleNode(u"//BusInformation");
    if (busInformation == nullptr)
        return nullptr;
    // VARIANT_TRUE copies attributes and children too, so the copy does not need the local
    // document's tree.
    return busInformation->cloneNode(VARIANT_TRUE);
}
