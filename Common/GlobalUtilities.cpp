#include "Common/GlobalUtilities.h"

#include "Platform/ObjBase.h"

IXMLDOMDocument2Ptr CGlobalUtilities::LoadXml(const _bstr_t& xml)
{
    IXMLDOMDocument2Ptr document;
    if (FAILED(document.CreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_ALL)) || document == nullptr)
        return nullptr;
    document->PutvalidateOnParse(VARIANT_FALSE);
    document->PutresolveExternals(VARIANT_FALSE);
    if (document->loadXML(xml) != VARIANT_TRUE)
        return nullptr;
    return document;
}

bool CGlobalUtilities::SetAttribute(IXMLDOMNodePtr node, const _bstr_t& xpath, const _bstr_t& value)
{
    IXMLDOMNodePtr selected = node->selectSingleNode(xpath);
    if (selected == nullptr)
        return false;
    selected->PutnodeValue(_variant_t(value));
    return true;
}
