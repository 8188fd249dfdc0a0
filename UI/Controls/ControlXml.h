// Reading the documents of the DTM inside the control classes: the text of the
// node that an XPath selects, or a default. Parser errors (an XPath the parser
// rejects, a selected node without a value) raise _com_error.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

namespace ControlXml
{
inline _bstr_t GetValue(IXMLDOMNodePtr node, const _bstr_t& xpath, const _bstr_t& defaultValue)
{
    _bstr_t result = defaultValue;
    IXMLDOMNodePtr selected = node->selectSingleNode(xpath);
    if (selected != nullptr)
        result = _bstr_t(selected->GetnodeValue());
    return result;
}

// True when the XPath selects a node.
inline bool Exists(IXMLDOMNodePtr node, const _bstr_t& xpath) { return node->selectSingleNode(xpath) != nullptr; }
} // namespace ControlXml
