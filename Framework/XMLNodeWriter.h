// Appends nested elements to a DOM document: each added element becomes the
// current one, EndElement steps back to its parent. Belongs to one thread;
// failing parser calls raise _com_error.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

class CXMLNodeWriter
{
public:
    // `startNode` null: the first element is appended to the document itself.
    CXMLNodeWriter(IXMLDOMDocumentPtr document, IXMLDOMNodePtr startNode);

    void AddElement(const _bstr_t& name);
    void AddElementNS(const _bstr_t& name, const _bstr_t& namespaceUri);
    // On the current element.
    void SetAttribute(const _bstr_t& name, const _variant_t& value);
    void EndElement();

    IXMLDOMNodePtr GetCurrentNode() const { return m_current; }

private:
    void Append(IXMLDOMNodePtr element);

    IXMLDOMDocumentPtr m_document;
    IXMLDOMNodePtr m_current;
};
