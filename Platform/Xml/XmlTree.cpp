/*
 * Keeps one libxml2 document and a set of detached subtree roots behind a reference count. A root
 * leaves the set through RemoveFloating, through collection once no wrapper points into it, or
 * when the last release deletes the tree.
 */
#include "Platform/Xml/XmlTree.h"

#include "Platform/Xml/NodeOps.h"

#include <libxml/xpath.h>

namespace kr70::xml
{
XmlTree* XmlTree::Create(xmlDocPtr doc, bool hadDeclaration) { return new XmlTree(doc, hadDeclaration); }

XmlTree* XmlTree::CreateEmpty()
{
    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    if (!doc)
        return nullptr;
    // A dictionary of its own, as parsed documents have, so that names move
    // between documents the same way whatever their origin.
    doc->dict = xmlDictCreate();
    return new XmlTree(doc, false);
}

void XmlTree::Release() noexcept
{
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

XmlTree::~XmlTree()
{
    // xmlFreeDoc does not reach detached subtrees; they go first because their names may lie in
    // the dictionary it releases.
    for (xmlNodePtr root : m_floating)
        FreeSubtree(root);
    xmlFreeDoc(m_doc);
}

void XmlTree::AddFloating(xmlNodePtr root) { m_floating.insert(root); }

void XmlTree::RemoveFloating(xmlNodePtr root) noexcept { m_floating.erase(root); }

void XmlTree::CollectIfUnreferenced(xmlNodePtr node) noexcept
{
    xmlNodePtr top = TreeTop(node);
    if (!top || !IsFloating(top) || SubtreeHasWrapper(top))
        return;
    // Erased before freeing, so the set never holds a dangling root.
    m_floating.erase(top);
    FreeSubtree(top);
}

void XmlTree::EnsureOrder() noexcept
{
    if (m_orderValid)
        return;
    xmlXPathOrderDocElems(m_doc);
    m_orderValid = true;
}
} // namespace kr70::xml
