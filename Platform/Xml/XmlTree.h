// XmlTree: the owner of one libxml2 document and of the subtrees that were
// created in it or cut out of it and are not (yet) part of it ("floating"
// subtrees). Every DOM wrapper holds a reference to the tree its node lives
// in, so a node stays valid as long as anybody holds it, also after the
// document was reloaded or released.
//
// A floating subtree is freed as soon as no wrapper refers to any node in it
// (DomNode calls CollectIfUnreferenced when a wrapper goes away); the rest is
// freed with the tree.
//
// Lives on: the thread that uses its document (one thread at a time); the
// reference count is atomic so that the last release may happen anywhere.
#pragma once

#include <libxml/tree.h>

#include <atomic>
#include <cstdint>
#include <unordered_set>

namespace kr70::xml
{
class XmlTree
{
public:
    // Takes ownership of `doc` (never null); starts with one reference.
    static XmlTree* Create(xmlDocPtr doc, bool hadDeclaration);
    // A new empty document (no document element).
    static XmlTree* CreateEmpty();

    XmlTree(const XmlTree&) = delete;
    XmlTree& operator=(const XmlTree&) = delete;

    void AddRef() noexcept { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void Release() noexcept;

    xmlDocPtr Doc() const noexcept { return m_doc; }
    bool HadDeclaration() const noexcept { return m_hadDeclaration; }

    // A node (element, text, attribute ...) with no parent that belongs to this tree.
    void AddFloating(xmlNodePtr root);
    void RemoveFloating(xmlNodePtr root) noexcept;
    bool IsFloating(xmlNodePtr root) const noexcept { return m_floating.count(root) != 0; }
    // Frees the floating subtree that holds `node` when no wrapper refers into it.
    void CollectIfUnreferenced(xmlNodePtr node) noexcept;

    // Document-order numbering for sorting query results: any change of the
    // tree marks it stale; EnsureOrder renumbers the attached elements.
    void NoteMutation() noexcept { m_orderValid = false; }
    void EnsureOrder() noexcept;

private:
    XmlTree(xmlDocPtr doc, bool hadDeclaration) noexcept : m_doc(doc), m_hadDeclaration(hadDeclaration) {}
    ~XmlTree();

    std::atomic<std::int32_t> m_refs{1};
    xmlDocPtr m_doc;
    bool m_hadDeclaration;
    bool m_orderValid = false;
    std::unordered_set<xmlNodePtr> m_floating;
};

// Counted reference to an XmlTree.
class TreeRef
{
public:
    TreeRef() noexcept = default;
    explicit TreeRef(XmlTree* tree, bool addRef = true) noexcept : m_tree(tree)
    {
        if (m_tree && addRef)
            m_tree->AddRef();
    }
    TreeRef(const TreeRef& other) noexcept : TreeRef(other.m_tree) {}
    TreeRef& operator=(const TreeRef& other) noexcept
    {
        TreeRef copy(other);
        std::swap(m_tree, copy.m_tree);
        return *this;
    }
    ~TreeRef()
    {
        if (m_tree)
            m_tree->Release();
    }
    XmlTree* get() const noexcept { return m_tree; }
    XmlTree* operator->() const noexcept { return m_tree; }
    XmlTree& operator*() const noexcept { return *m_tree; }
    explicit operator bool() const noexcept { return m_tree != nullptr; }

private:
    XmlTree* m_tree = nullptr;
};
} // namespace kr70::xml
