// Reading the documents of the DTM inside the control classes, on top of the
// shared XML helpers: whether an XPath selects a node, the text it selects and
// the boolean flags of the control data. Parser errors (an XPath the parser
// rejects) raise _com_error.
#pragma once

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

namespace ControlXml
{
// True when the XPath selects a node.
inline bool Exists(IXMLDOMNodePtr node, const _bstr_t& xpath) { return node->selectSingleNode(xpath) != nullptr; }

// The same, false for a null node.
inline bool Has(IXMLDOMNodePtr node, const _bstr_t& xpath) { return node != nullptr && Exists(node, xpath); }

// The text of what the XPath selects; empty when it selects nothing.
inline _bstr_t Read(IXMLDOMNodePtr node, const _bstr_t& xpath)
{
    return CGlobalUtilities::GetValue(node, xpath, _bstr_t(u""));
}

// A flag that holds unless the control data say otherwise: true when the node is null or
// the XPath selects nothing, else the text-to-boolean conversion of what it selects
// (which raises for a text that is no boolean).
inline bool FlagOrTrue(IXMLDOMNodePtr node, const _bstr_t& xpath)
{
    if (!Has(node, xpath))
        return true;
    return CConversions::to_bool(Read(node, xpath));
}
} // namespace ControlXml
