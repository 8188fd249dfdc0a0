// Order-insensitive comparison of two element trees by their attributes.
//
// Each tree is reduced to a sorted list of entries "<path>/<attribute>:<value>"
// for every attribute of every element (namespace declarations left aside);
// the trees are equal when the lists are. The order of elements and
// attributes, namespace declarations and text content do not count, and an
// element without attributes adds no entry.
//
// Stateless; construct one on the stack per comparison. Failing parser calls
// raise _com_error.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

#include <vector>

class CXMLComparer
{
public:
    virtual ~CXMLComparer() = default;

    bool Compare(IXMLDOMNodePtr a, IXMLDOMNodePtr b);

private:
    void Collect(IXMLDOMNodePtr node, const _bstr_t& path, std::vector<_bstr_t>& entries);
};
