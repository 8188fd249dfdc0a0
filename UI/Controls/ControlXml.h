// Reading the documents of the DTM inside the control classes: the text of the
// node that an XPath selects, or a default. Parser errors (an XPath the parser
// rejects, a selected node without a value) raise _com_error.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"
#include "Platform/WideText.h"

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
// The leading decimal digits (after white space and a sign; a minus negates
// in unsigned arithmetic, so "-1" gives the all-ones value); 0 when there are
// none; the rest is ignored. Never fails.
inline ULONG ToULong(const _bstr_t& text)
{
    if (text.length() == 0)
        return 0;
    return ::wcstoul(static_cast<const WCHAR*>(text), nullptr, 10);
}
} // namespace ControlXml
