// Reading every attribute of an element of the platform XML parser's DOM in
// one call, for callers that read many attributes of one element (a query or
// a getAttribute per attribute makes a node object, a query and texts each).
//
// Any thread, for a document the caller uses (one thread at a time, as the
// DOM itself).
#pragma once

#include "Platform/MsXml.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One attribute: its qualified name and its value (as its attribute node's
// nodeValue gives it), as places in the texts they were read into.
struct Kr70XmlAttribute
{
    std::size_t nameAt = 0;
    std::size_t nameLength = 0;
    std::size_t valueAt = 0;
    std::size_t valueLength = 0;

    std::u16string_view Name(const std::u16string& texts) const { return {texts.data() + nameAt, nameLength}; }
    std::u16string_view Value(const std::u16string& texts) const { return {texts.data() + valueAt, valueLength}; }
};

// The attributes of `element` in document order (namespace declarations are
// not among them): their names and values appended to `texts`, their places
// to `attributes` (both emptied first). S_OK; S_FALSE and none for a node that
// is no element; E_INVALIDARG (none) for a null node or one of another
// implementation; E_OUTOFMEMORY (none).
HRESULT Kr70XmlReadAttributes(IXMLDOMNode* element, std::u16string& texts, std::vector<Kr70XmlAttribute>& attributes);
