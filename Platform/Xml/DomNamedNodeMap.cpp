/*
 * Shows an element's attributes as a COM collection that walks the libxml2 lists on each call and
 * keeps no copy of them. Lookups and changes by name go to the element's wrapper, on which the map
 * holds a reference for its whole life. Positions are not stable: raw_nextNode runs on get_item,
 * so adding or removing an attribute shifts what a cursor meets next.
 */
#include "Platform/Xml/DomNamedNodeMap.h"

#include "Platform/Xml/DomNode.h"
#include "Platform/Xml/NodeOps.h"

#include <new>

namespace kr70::xml
{
DomNamedNodeMap* DomNamedNodeMap::Create(DomNode* element) { return new (std::nothrow) DomNamedNodeMap(element); }

DomNamedNodeMap::DomNamedNodeMap(DomNode* element) noexcept : m_element(element) { m_element->AddRef(); }

DomNamedNodeMap::~DomNamedNodeMap() { m_element->Release(); }

HRESULT DomNamedNodeMap::raw_getNamedItem(BSTR name, IXMLDOMNode** namedItem)
{
    if (!namedItem)
        return E_POINTER;
    *namedItem = nullptr;
    IXMLDOMAttribute* attribute = nullptr;
    const HRESULT hr = m_element->raw_getAttributeNode(name, &attribute);
    *namedItem = attribute;
    return hr;
}

HRESULT DomNamedNodeMap::raw_setNamedItem(IXMLDOMNode* newItem, IXMLDOMNode** nameItem)
{
    if (nameItem)
        *nameItem = nullptr;
    return Guarded([&] {
        DomNode* attribute = DomNode::FromInterface(newItem);
        if (!attribute)
            return ReportError(E_INVALIDARG, "The item is missing or not a node of this parser.", uuidof<IXMLDOMNamedNodeMap>());
        // The out item is the attribute just set, not the one it displaced, so the displaced
        // wrapper's reference ends here.
        DomNode* replaced = nullptr;
        const HRESULT hr = m_element->SetAttributeNode(attribute, &replaced);
        if (replaced)
            replaced->Release();
        if (SUCCEEDED(hr) && nameItem)
        {
            // The caller's reference is an extra one, because the one from FromInterface is
            // released below on both outcomes.
            attribute->AddRef();
            *nameItem = attribute->AsNode();
        }
        attribute->Release();
        return hr;
    });
}

HRESULT DomNamedNodeMap::raw_removeNamedItem(BSTR name, IXMLDOMNode** namedItem)
{
    if (namedItem)
        *namedItem = nullptr;
    return Guarded([&] {
        DomNode* removed = nullptr;
        const HRESULT hr = m_element->RemoveAttributeNamed(ArgText(name), &removed);
        if (removed)
        {
            // The reference in `removed` goes to the caller, or is dropped when no out pointer was
            // given.
            if (namedItem)
                *namedItem = removed->AsNode();
            else
                removed->Release();
        }
        return hr;
    });
}

HRESULT DomNamedNodeMap::get_item(LONG index, IXMLDOMNode** listItem)
{
    if (!listItem)
        return E_POINTER;
    *listItem = nullptr;
    if (index < 0)
        return S_FALSE;
    xmlNodePtr element = m_element->Node();
    // The count runs on from the first list into the second: with two declarations and three
    // attributes, index 2 is the first attribute and index 5 answers S_FALSE.
    LONG i = 0;
    for (xmlNsPtr d = element->nsDef; d; d = d->next, ++i)
        if (i == index)
        {
            DomNode* w = m_element->WrapNamespaceDeclaration(d);
            if (!w)
                return E_OUTOFMEMORY;
            *listItem = w->AsNode();
            return S_OK;
        }
    for (xmlAttrPtr a = element->properties; a; a = a->next, ++i)
        if (i == index)
        {
            DomNode* w = DomNode::Wrap(m_element->Document(), m_element->Tree(), reinterpret_cast<xmlNodePtr>(a));
            if (!w)
                return E_OUTOFMEMORY;
            *listItem = w->AsNode();
            return S_OK;
        }
    return S_FALSE;
}

HRESULT DomNamedNodeMap::get_length(LONG* listLength)
{
    if (!listLength)
        return E_POINTER;
    xmlNodePtr element = m_element->Node();
    LONG count = 0;
    for (xmlNsPtr d = element->nsDef; d; d = d->next)
        ++count;
    for (xmlAttrPtr a = element->properties; a; a = a->next)
        ++count;
    *listLength = count;
    return S_OK;
}
} // namespace kr70::xml
