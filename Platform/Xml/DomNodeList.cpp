/*
 * Serves node lists from one of two sources, told apart by whether m_parent is set: a stored
 * vector of wrappers, or a parent whose children are walked afresh at each call. The live form
 * caches nothing, so tree edits between calls can shift indexes and change the length.
 */
#include "Platform/Xml/DomNodeList.h"

#include "Platform/Xml/DomNode.h"

#include <new>

namespace kr70::xml
{
DomNodeList* DomNodeList::CreateSnapshot(std::vector<DomNode*> nodes)
{
    auto* list = new (std::nothrow) DomNodeList();
    if (!list)
    {
        // The references passed in belong to this call even when it fails, so the caller must not
        // release them again.
        for (DomNode* n : nodes)
            n->Release();
        return nullptr;
    }
    list->m_nodes = std::move(nodes);
    return list;
}

DomNodeList* DomNodeList::CreateChildren(DomNode* parent)
{
    auto* list = new (std::nothrow) DomNodeList();
    if (!list)
        return nullptr;
    parent->AddRef();
    list->m_parent = parent;
    return list;
}

DomNodeList::~DomNodeList()
{
    for (DomNode* n : m_nodes)
        n->Release();
    if (m_parent)
        m_parent->Release();
}

HRESULT DomNodeList::get_item(LONG index, IXMLDOMNode** listItem)
{
    if (!listItem)
        return E_POINTER;
    *listItem = nullptr;
    if (index < 0)
        return S_FALSE;
    if (!m_parent)
    {
        if (static_cast<std::size_t>(index) >= m_nodes.size())
            return S_FALSE;
        DomNode* n = m_nodes[static_cast<std::size_t>(index)];
        n->AddRef();
        *listItem = n->AsNode();
        return S_OK;
    }
    // With two children, index 2 steps from the first to the second to null and so ends in
    // S_FALSE.
    IXMLDOMNode* child = nullptr;
    HRESULT hr = m_parent->get_firstChild(&child);
    for (LONG i = 0; SUCCEEDED(hr) && child && i < index; ++i)
    {
        IXMLDOMNode* next = nullptr;
        hr = child->get_nextSibling(&next);
        child->Release();
        child = next;
    }
    if (FAILED(hr))
        return hr;
    *listItem = child;
    return child ? S_OK : S_FALSE;
}

HRESULT DomNodeList::get_length(LONG* listLength)
{
    if (!listLength)
        return E_POINTER;
    if (!m_parent)
    {
        *listLength = static_cast<LONG>(m_nodes.size());
        return S_OK;
    }
    LONG count = 0;
    DOMNodeType type = NODE_INVALID;
    m_parent->get_nodeType(&type);
    // For a namespace declaration Node() is the owner element, whose children must not be counted
    // here.
    if (type == NODE_ELEMENT || type == NODE_DOCUMENT)
        for (xmlNodePtr c = m_parent->Node()->children; c; c = c->next)
            ++count;
    *listLength = count;
    return S_OK;
}
} // namespace kr70::xml
