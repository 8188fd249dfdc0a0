// DomNodeList: a node list. Either a snapshot (the result of selectNodes, in
// document order, holding its nodes) or the live list of a node's children.
// Lives on: the thread of its document.
#pragma once

#include "Platform/MsXml.h"
#include "Platform/Xml/ComSupport.h"

#include <atomic>
#include <vector>

namespace kr70::xml
{
class DomNode;

class DomNodeList final : public IXMLDOMNodeList, public ISupportErrorInfo
{
public:
    // Takes one reference of each node.
    static DomNodeList* CreateSnapshot(std::vector<DomNode*> nodes);
    // The children of `parent` as they are at each call.
    static DomNodeList* CreateChildren(DomNode* parent);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    KR70_XML_DISPATCH_NOT_IMPLEMENTED
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    HRESULT get_item(LONG index, IXMLDOMNode** listItem) override;
    HRESULT get_length(LONG* listLength) override;
    HRESULT raw_nextNode(IXMLDOMNode** nextItem) override;
    HRESULT raw_reset() override;

private:
    DomNodeList() = default;
    ~DomNodeList();

    std::atomic<ULONG> m_refs{1};
    std::vector<DomNode*> m_nodes; // snapshot
    DomNode* m_parent = nullptr;   // live children
    LONG m_cursor = 0;
};
} // namespace kr70::xml
