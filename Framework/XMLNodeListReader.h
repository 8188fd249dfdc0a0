// Walks the nodes that a query selects in an XML text, one at a time.
// Belongs to one thread. Failures: the loader's 526 for a text that does not
// parse, _com_error for a query the parser refuses or GetValue without a
// current node (E_POINTER).
#pragma once

#include "Framework/NamespaceManager.h"
#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

class CXMLNodeListReader
{
public:
    // Loads the text with the process-wide loader and selects the nodes.
    void Load(const _bstr_t& xml, const _bstr_t& xpath, bool validate,
              INamespaceManager& namespaceManager = GetNullNamespaceManager());
    // Selects the nodes anew; the next MoveNext gives the first one.
    void Reset();
    // False when the list is exhausted.
    bool MoveNext();
    // The current node's value.
    _variant_t GetValue();

private:
    IXMLDOMDocument2Ptr m_document;
    IXMLDOMNodeListPtr m_nodes;
    IXMLDOMNodePtr m_current;
    _bstr_t m_xpath;
};
