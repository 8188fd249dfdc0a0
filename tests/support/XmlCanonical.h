// An order-sensitive canonical form of XML, for comparing documents in
// tests: elements with their qualified names, attributes sorted by name
// (namespace declarations left aside), element children in document order
// and non-blank text; comments, processing instructions and white space
// between elements do not count.
#pragma once

#include "Platform/MsXml.h"

#include <string>

namespace testsupport
{

std::string Canonical(const _bstr_t& xml);
std::string Canonical(IXMLDOMNodePtr node);

} // namespace testsupport
