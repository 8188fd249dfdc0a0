/*
 * Puts the XML loader and MSXML queries behind plain std::string results that tests can compare
 * directly. Text is widened from UTF-8 on its way into a query and narrowed again on its way out.
 * The overloads that take XML text parse it afresh on each call, so no document is kept between
 * two queries.
 */
#include "UITestSupport.h"

#include "Framework/XMLLoaderImpl.h"
#include "Platform/WideText.h"

namespace uitest
{

std::string Utf8(const _bstr_t& text)
{
    // An unset _bstr_t converts to a null pointer; it reads as an empty string here.
    const WCHAR* chars = static_cast<const WCHAR*>(text);
    return chars == nullptr ? std::string() : WideToUtf8(chars);
}

_bstr_t Text(const char* utf8)
{
    return _bstr_t(Utf8ToWide(utf8).c_str());
}

IXMLDOMDocument2Ptr Parse(const _bstr_t& xml)
{
    return GetXMLLoader()->LoadFromString(xml, false);
}

std::string Attribute(IXMLDOMNodePtr node, const char* query, const char* name)
{
    IXMLDOMElementPtr element = node->selectSingleNode(Text(query));
    if (!element)
        return "<none>";
    const _variant_t value = element->getAttribute(Text(name));
    if (value.vt != VT_BSTR)
        return "<none>";
    return Utf8(_bstr_t(value.bstrVal));
}

std::string Attribute(const _bstr_t& xml, const char* query, const char* name)
{
    return Attribute(Parse(xml), query, name);
}

std::vector<std::string> AttributeNames(IXMLDOMNodePtr element)
{
    std::vector<std::string> names;
    IXMLDOMNamedNodeMapPtr attributes = element->Getattributes();
    for (LONG n = 0; n < attributes->Getlength(); ++n)
        names.push_back(Utf8(attributes->Getitem(n)->GetnodeName()));
    return names;
}

int Count(const _bstr_t& xml, const char* query)
{
    return static_cast<int>(Parse(xml)->selectNodes(Text(query))->Getlength());
}

std::vector<std::string> Values(const _bstr_t& xml, const char* query, const char* name)
{
    std::vector<std::string> values;
    IXMLDOMNodeListPtr nodes = Parse(xml)->selectNodes(Text(query));
    for (LONG n = 0; n < nodes->Getlength(); ++n)
        values.push_back(Attribute(nodes->Getitem(n), ".", name));
    return values;
}

std::vector<std::string> Names(const _bstr_t& xml, const char* query)
{
    std::vector<std::string> names;
    IXMLDOMNodeListPtr nodes = Parse(xml)->selectNodes(Text(query));
    for (LONG n = 0; n < nodes->Getlength(); ++n)
        names.push_back(Utf8(nodes->Getitem(n)->GetnodeName()));
    return names;
}

} // namespace uitest
