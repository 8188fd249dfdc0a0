// DomCollection: the iteration that every node collection of the DOM offers
// (IXMLDOMNodeList, IXMLDOMNamedNodeMap) over its own get_item: nextNode
// hands out the item at a cursor and moves the cursor on when there was one;
// reset puts the cursor back to the first item.
// Lives on: the thread of its document, like the collection.
#pragma once

#include "Platform/MsXml.h"
#include "Platform/Xml/ComSupport.h"

namespace kr70::xml
{
template <class Self, class I>
class DomCollection : public DomObject<Self, I>
{
public:
    HRESULT raw_nextNode(IXMLDOMNode** nextItem) override
    {
        if (!nextItem)
            return E_POINTER;
        const HRESULT hr = this->get_item(m_cursor, nextItem);
        if (hr == S_OK)
            ++m_cursor;
        return hr;
    }
    HRESULT raw_reset() override
    {
        m_cursor = 0;
        return S_OK;
    }

protected:
    DomCollection() = default;
    ~DomCollection() = default;

private:
    LONG m_cursor = 0;
};
} // namespace kr70::xml
