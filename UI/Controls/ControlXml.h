// Reading the documents of the DTM inside the control classes, on top of the
// shared XML helpers: whether an XPath selects a node. Parser errors (an
// XPath the parser rejects) raise _com_error.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

namespace ControlXml
{
// True when the XPath selects a node.
inline bool Exists(IXMLDOMNodePtr node, const _bstr_t& xpath) { return node->selectSingleNode(xpath) != nullptr; }
} // namespace ControlXml
