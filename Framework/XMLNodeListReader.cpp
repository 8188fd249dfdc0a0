/*
 * Load parses the text and runs the query through Reset; MoveNext then advances m_current, which
 * GetValue reads, so a MoveNext that returned true has to come before GetValue.
 */
#include "Framework/XMLNodeListReader.h"

#include "Framework/XMLLoaderImpl.h"

void CXMLNodeListReader::Load(const _bstr_t& xml, const _bstr_t& xpath, bool validate,
                              INamespaceManager& namespaceManager)
{
    m_document = GetXMLLoader()->LoadFromString(xml, validate, namespaceManager);
    m_xpath = xpath;
    Reset();
}

void CXMLNodeListReader::Reset()
{
    m_current = nullptr;
    m_nodes = m_document->selectNodes(m_xpath);
    m_nodes->reset();
}

bool CXMLNodeListReader::MoveNext()
{
    m_current = m_nodes->nextNode();
    return m_current != nullptr;
}

_variant_t CXMLNodeListReader::GetValue()
{
    return m_current->GetnodeValue();
}
