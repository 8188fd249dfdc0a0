// DomNamedNodeMap: the live attribute map of an element: its namespace
// declarations first, then its attributes in document order.
// Lives on: the thread of its document.
#pragma once

#include "Platform/MsXml.h"
#include "Platform/Xml/DomCollection.h"


namespace kr70::xml
{
class DomNode;

class DomNamedNodeMap final : public DomCollection<DomNamedNodeMap, IXMLDOMNamedNodeMap>
{
public:
    static DomNamedNodeMap* Create(DomNode* element);

    HRESULT raw_getNamedItem(BSTR name, IXMLDOMNode** namedItem) override;
    HRESULT raw_setNamedItem(IXMLDOMNode* newItem, IXMLDOMNode** nameItem) override;
    HRESULT raw_removeNamedItem(BSTR name, IXMLDOMNode** namedItem) override;
    HRESULT get_item(LONG index, IXMLDOMNode** listItem) override;
    HRESULT get_length(LONG* listLength) override;

private:
    friend DomObject;
    explicit DomNamedNodeMap(DomNode* element) noexcept;
    ~DomNamedNodeMap();

    DomNode* m_element;
};
} // namespace kr70::xml
