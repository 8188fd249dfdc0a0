// QueryEvaluator: runs a compiled Query over a libxml2 tree with the
// selection semantics of the platform parser: "/" and "//" start at the root
// of the context node's tree, indexes count from 0, unprefixed names match
// elements written without a prefix, prefixes resolve through the
// SelectionNamespaces when they are declared there and as written otherwise.
// Results are in document order without duplicates. Attributes are returned
// as xmlNode pointers of type XML_ATTRIBUTE_NODE.
#pragma once

#include <libxml/tree.h>

#include <vector>

namespace kr70::xml
{
class Query;
class SelectionNamespaces;
class XmlTree;
struct UnionExpr;
struct LocationPath;
struct Step;
struct NameTest;
struct BoolExpr;
struct Operand;
struct Predicate;

class QueryEvaluator
{
public:
    // `selection` may be null (no declarations); `tree` owns the nodes and
    // provides the document-order numbering.
    QueryEvaluator(const SelectionNamespaces* selection, XmlTree& tree) noexcept
        : m_selection(selection), m_tree(tree)
    {
    }

    std::vector<xmlNodePtr> Select(const Query& query, xmlNodePtr context);
    // The first node in document order, or null.
    xmlNodePtr SelectFirst(const Query& query, xmlNodePtr context);

private:
    using NodeList = std::vector<xmlNodePtr>;

    void EvalUnion(const UnionExpr& expr, xmlNodePtr context, NodeList& out);
    void EvalPath(const LocationPath& path, xmlNodePtr context, NodeList& out);
    void EvalStep(const Step& step, const NodeList& contexts, NodeList& out);
    void AxisCandidates(const Step& step, xmlNodePtr context, NodeList& out);
    void DescendantCandidates(const Step& step, xmlNodePtr context, NodeList& out);
    void ApplyPredicates(const Step& step, NodeList& nodes);
    bool EvalBool(const BoolExpr& expr, xmlNodePtr node);
    bool Compare(const Operand& left, const Operand& right, bool equal, xmlNodePtr node);

    bool MatchesElement(const xmlNode* node, const NameTest& test) const noexcept;
    bool MatchesAttribute(const xmlNode* node, const NameTest& test) const noexcept;
    bool MatchesName(const xmlNode* node, const NameTest& test) const noexcept;

    xmlNodePtr Root(xmlNodePtr context) noexcept;
    xmlNodePtr ParentOf(xmlNodePtr node) const noexcept;
    void NormalizeOrder(NodeList& nodes);

    const SelectionNamespaces* m_selection;
    XmlTree& m_tree;
    xmlNodePtr m_detachedTop = nullptr; // top of a tree outside the document (its root is virtual)
};
} // namespace kr70::xml
