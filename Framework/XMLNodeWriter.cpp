/*
 * Builds a tree through a cursor: both element methods create a node from m_document and hand it
 * to Append, which hangs it under m_current and moves there.
 */
#include "Framework/XMLNodeWriter.h"

CXMLNodeWriter::CXMLNodeWriter(IXMLDOMDocumentPtr document, IXMLDOMNodePtr startNode)
    : m_document(document), m_current(startNode)
{
}

void CXMLNodeWriter::Append(IXMLDOMNodePtr element)
{
    if (m_current != nullptr)
        m_current->appendChild(element);
    else
        m_document->appendChild(element);
    m_current = element;
}

void CXMLNodeWriter::AddElement(const _bstr_t& name)
{
    Append(m_document->createElement(name));
}

void CXMLNodeWriter::AddElementNS(const _bstr_t& name, const _bstr_t& namespaceUri)
{
    Append(m_document->createNode(_variant_t(static_cast<LONG>(NODE_ELEMENT)), name, namespaceUri));
}

void CXMLNodeWriter::SetAttribute(const _bstr_t& name, const _variant_t& value)
{
    IXMLDOMElementPtr element(m_current);
    element->setAttribute(name, value);
}

void CXMLNodeWriter::EndElement()
{
    // Climbing from the root element reaches the document node and then null, where further calls
    // do nothing.
    if (m_current != nullptr)
        m_current = m_current->GetparentNode();
}
