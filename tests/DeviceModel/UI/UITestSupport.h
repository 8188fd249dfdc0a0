// Helpers of the user-interface description tests: reading attributes and
// element lists of the documents the builders answer.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

#include <string>
#include <vector>

namespace uitest
{

std::string Utf8(const _bstr_t& text);
IXMLDOMDocument2Ptr Parse(const _bstr_t& xml);
// The attribute of the first node the query selects; "<none>" when the node
// or the attribute is missing.
std::string Attribute(IXMLDOMNodePtr node, const char* query, const char* name);
std::string Attribute(const _bstr_t& xml, const char* query, const char* name);
// The names of the element's attributes in document order.
std::vector<std::string> AttributeNames(IXMLDOMNodePtr element);
int Count(const _bstr_t& xml, const char* query);
// The values of one attribute over the nodes the query selects, in order.
std::vector<std::string> Values(const _bstr_t& xml, const char* query, const char* name);
// The element names of the nodes the query selects, in order.
std::vector<std::string> Names(const _bstr_t& xml, const char* query);
_bstr_t Text(const char* utf8);

} // namespace uitest
