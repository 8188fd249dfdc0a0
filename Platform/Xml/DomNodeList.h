// DomNodeList: a node list. Either a snapshot (the result of selectNodes, in
// document order, holding its nodes) or the live list of a node's children.
// Lives on: the thread of its document.
#pragma once

#include "Platform/MsXml.h"
#include "Platform/Xml/DomCollection.h"

#include <vector>

namespace kr70::xml
{
class DomNode;

class DomNodeList final : public DomCollection<DomNodeList, IXMLDOMNodeList>
{
public:
    // Takes one reference of each node.
    static DomNodeList* CreateSnapshot(std::vector<DomNode*> nodes);
    // The children of `parent` as they are at each call.
    static DomNodeList* CreateChildren(DomNode* parent);

    HRESULT get_item(LONG index, IXMLDOMNode** listItem) override;
    HRESULT get_length(LONG* listLength) override;

private:
    friend DomObject;
    DomNodeList() = default;
    ~DomNodeList();

    std::vector<DomNode*> m_nodes; // snapshot
    DomNode* m_parent = nullptr;   // live children
};
} // namespace kr70::xml
