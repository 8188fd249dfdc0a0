/*
 * Evaluates a compiled query against a libxml2 tree and returns the nodes it selects. Select
 * settles the root first, then control runs from EvalUnion through EvalPath to EvalStep, where the
 * nodes found by one step become the contexts of the next. Predicates filter each candidate list
 * and re-enter EvalUnion through EvalBool and Compare when they contain paths of their own. A tree
 * whose top is not a document node is given a virtual root, with its top kept in m_detachedTop.
 * That member changes during evaluation, so one evaluator must not run on two threads at once.
 */
#include "Platform/Xml/QueryEvaluator.h"

#include "Platform/Xml/NodeOps.h"
#include "Platform/Xml/Query.h"
#include "Platform/Xml/SelectionNamespaces.h"
#include "Platform/Xml/XmlTree.h"

#include <libxml/xpath.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kr70::xml
{
namespace
{
// The root above a tree that is not part of the document: its only child is
// the tree's top node. Never returned as a result.
char g_virtualRootTag;
// The pointer serves only as an identity. Behind it lies a single char, not an xmlNode, so code
// that may hold it must compare against it before reading any field.
xmlNodePtr VirtualRoot() noexcept { return reinterpret_cast<xmlNodePtr>(&g_virtualRootTag); }

// A null name equals nothing, not even an empty string.
bool EqualsText(const xmlChar* a, const std::string& b) noexcept
{
    return a && std::strcmp(reinterpret_cast<const char*>(a), b.c_str()) == 0;
}

// The whole trimmed text must be a plain decimal, otherwise the result is NaN. " 12 " gives 12,
// while "12px" and "1e3" stop early at a letter and give NaN. from_chars skips no blanks itself,
// hence the trimming, and it does not accept a leading plus sign.
double ToNumber(std::string_view text) noexcept
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    if (text.empty())
        return std::nan("");
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nan("");
    return value;
}
} // namespace

std::vector<xmlNodePtr> QueryEvaluator::Select(const Query& query, xmlNodePtr context)
{
    // Root leaves m_detachedTop alone when the tree has a document node, so a top left by an
    // earlier call must be cleared here. Root is then called for its side effect: a relative path
    // that climbs with ".." needs the top even though it never asks for the root.
    m_detachedTop = nullptr;
    Root(context);
    NodeList out;
    EvalUnion(query.Root(), context, out);
    return out;
}

xmlNodePtr QueryEvaluator::SelectFirst(const Query& query, xmlNodePtr context)
{
    if (const Step* attribute = query.ContextAttribute())
    {
        // The first of the context's attributes that the step names, as the full
        // evaluation would give it, without building its node lists.
        if (context == nullptr || context->type != XML_ELEMENT_NODE)
            return nullptr;
        // The properties list is in document order, so the first match is the answer. Nothing on
        // this route reads m_detachedTop, so it needs no setup.
        for (xmlAttrPtr a = context->properties; a; a = a->next)
            if (MatchesAttribute(reinterpret_cast<xmlNodePtr>(a), attribute->test))
                return reinterpret_cast<xmlNodePtr>(a);
        return nullptr;
    }
    const NodeList out = Select(query, context);
    return out.empty() ? nullptr : out.front();
}

// Returns the document node if the tree has one. Otherwise records the top and returns the virtual
// root, so that "/a" can match the top element of a detached tree as a child of its root.
xmlNodePtr QueryEvaluator::Root(xmlNodePtr context) noexcept
{
    xmlNodePtr top = TreeTop(context);
    if (top && top->type == XML_DOCUMENT_NODE)
        return top;
    m_detachedTop = top;
    return VirtualRoot();
}

xmlNodePtr QueryEvaluator::ParentOf(xmlNodePtr node) const noexcept
{
    if (node == VirtualRoot())
        return nullptr;
    if (node->parent)
        return node->parent;
    // Only the recorded top has the virtual root as its parent; this is the inverse of the child
    // step from the virtual root in AxisCandidates.
    if (node == m_detachedTop)
        return VirtualRoot();
    return nullptr;
}

void QueryEvaluator::EvalUnion(const UnionExpr& expr, xmlNodePtr context, NodeList& out)
{
    // A single path needs no merging, so its result is passed on without the sort below.
    if (expr.paths.size() == 1)
    {
        EvalPath(expr.paths.front(), context, out);
        return;
    }
    for (const LocationPath& path : expr.paths)
    {
        NodeList part;
        EvalPath(path, context, part);
        out.insert(out.end(), part.begin(), part.end());
    }
    // Paths are evaluated one after another, so their results may interleave in the document or
    // name the same node twice.
    NormalizeOrder(out);
}

void QueryEvaluator::EvalPath(const LocationPath& path, xmlNodePtr context, NodeList& out)
{
    NodeList current;
    if (path.group)
        EvalUnion(*path.group, context, current);
    else if (path.absolute)
        current.push_back(Root(context));
    else
        current.push_back(context);
    // The two lists trade places after each step, which reuses their storage; next must therefore
    // be emptied before it is filled.
    NodeList next;
    for (const Step& step : path.steps)
    {
        next.clear();
        EvalStep(step, current, next);
        current.swap(next);
        if (current.empty())
            break;
    }
    // The virtual root may serve as a context between steps but is dropped here, so it reaches
    // neither the caller nor a predicate's node list.
    for (xmlNodePtr node : current)
        if (node != VirtualRoot())
            out.push_back(node);
}

void QueryEvaluator::EvalStep(const Step& step, const NodeList& contexts, NodeList& out)
{
    bool positional = false;
    // An index after "//" counts among the candidates of each single node, not over the whole
    // subtree. With b1 and b2 under one parent and b3 under another, "//b[0]" selects b1 and b3;
    // one flat descendant list would yield b1 alone.
    for (const Predicate& p : step.predicates)
        positional |= p.isIndex;
    NodeList candidates;
    for (xmlNodePtr context : contexts)
    {
        if (step.fromDescendants && (positional || step.axis == Step::Axis::Parent || step.axis == Step::Axis::Self))
        {
            // descendant-or-self::node()/step, with predicates counted per node.
            NodeList expanded{context};
            // The walk below begins at the children of start, so the detached top has to be added
            // by hand as a descendant of the virtual root.
            if (context == VirtualRoot())
                expanded.push_back(m_detachedTop);
            const xmlNodePtr start = context == VirtualRoot() ? m_detachedTop : context;
            // In libxml2 the children of an attribute are the nodes of its value, so an attribute
            // expands to itself only.
            if (start && start->type != XML_ATTRIBUTE_NODE)
                for (xmlNodePtr cur = start->children; cur;)
                {
                    if (cur->type == XML_ELEMENT_NODE)
                        expanded.push_back(cur);
                    if (cur->type == XML_ELEMENT_NODE && cur->children)
                    {
                        cur = cur->children;
                        continue;
                    }
                    // Climbs until some ancestor has a following sibling. Stopping at start keeps
                    // the walk from running on into the siblings of the context.
                    while (cur && cur != start && !cur->next)
                        cur = cur->parent;
                    cur = (cur && cur != start) ? cur->next : nullptr;
                }
            for (xmlNodePtr node : expanded)
            {
                candidates.clear();
                AxisCandidates(step, node, candidates);
                ApplyPredicates(step, candidates);
                out.insert(out.end(), candidates.begin(), candidates.end());
            }
            continue;
        }
        candidates.clear();
        if (step.fromDescendants)
            DescendantCandidates(step, context, candidates);
        else
            AxisCandidates(step, context, candidates);
        ApplyPredicates(step, candidates);
        out.insert(out.end(), candidates.begin(), candidates.end());
    }
    // Contexts may be nested or share a parent, so their results can overlap or interleave: two
    // siblings both yield the same node for "..". Plain attribute and self steps follow the order
    // of their contexts and add no repeats.
    if (contexts.size() > 1 && (step.fromDescendants || step.axis == Step::Axis::Child || step.axis == Step::Axis::Parent))
        NormalizeOrder(out);
}

void QueryEvaluator::AxisCandidates(const Step& step, xmlNodePtr context, NodeList& out)
{
    switch (step.axis)
    {
    // Self and Parent do not consult the step's name test.
    case Step::Axis::Self:
        out.push_back(context);
        return;
    case Step::Axis::Parent:
        if (xmlNodePtr parent = ParentOf(context))
            out.push_back(parent);
        return;
    case Step::Axis::Child:
        if (context == VirtualRoot())
        {
            if (m_detachedTop && MatchesElement(m_detachedTop, step.test))
                out.push_back(m_detachedTop);
            return;
        }
        if (context->type != XML_ELEMENT_NODE && context->type != XML_DOCUMENT_NODE)
            return;
        for (xmlNodePtr c = context->children; c; c = c->next)
            if (MatchesElement(c, step.test))
                out.push_back(c);
        return;
    case Step::Axis::Attribute:
        // The virtual root is ruled out first because it has no type field to read.
        if (context == VirtualRoot() || context->type != XML_ELEMENT_NODE)
            return;
        for (xmlAttrPtr a = context->properties; a; a = a->next)
            if (MatchesAttribute(reinterpret_cast<xmlNodePtr>(a), step.test))
                out.push_back(reinterpret_cast<xmlNodePtr>(a));
        return;
    }
}

// EvalStep sends only Child and Attribute steps without index predicates here; "//." and "//.."
// take its per-node expansion.
void QueryEvaluator::DescendantCandidates(const Step& step, xmlNodePtr context, NodeList& out)
{
    // Child or attribute steps after "//": every matching node below (for
    // attributes: on or below) the context, in document order.
    xmlNodePtr start = context;
    if (context == VirtualRoot())
    {
        if (!m_detachedTop)
            return;
        // The walk further down skips its start node, so the detached top is tested here: as an
        // element for a child step, through its own attributes for an attribute step.
        if (step.axis == Step::Axis::Child && MatchesElement(m_detachedTop, step.test))
            out.push_back(m_detachedTop);
        start = m_detachedTop;
        if (step.axis == Step::Axis::Attribute)
            AxisCandidates(step, start, out);
    }
    else if (step.axis == Step::Axis::Attribute)
        AxisCandidates(step, context, out);
    if (start->type != XML_ELEMENT_NODE && start->type != XML_DOCUMENT_NODE)
        return;
    const bool attributes = step.axis == Step::Axis::Attribute;
    WalkSubtree(start, [&](xmlNodePtr cur) {
        if (cur == start || cur->type != XML_ELEMENT_NODE)
            return true;
        if (attributes)
        {
            for (xmlAttrPtr a = cur->properties; a; a = a->next)
                if (MatchesAttribute(reinterpret_cast<xmlNodePtr>(a), step.test))
                    out.push_back(reinterpret_cast<xmlNodePtr>(a));
        }
        else if (MatchesElement(cur, step.test))
            out.push_back(cur);
        return true;
    });
}

// Predicates apply from left to right, each to the survivors of the one before, so an index counts
// in the reduced list. For a, b, c where b lacks x, "[@x][1]" keeps c, whereas "[1][@x]" picks b
// and then drops it.
void QueryEvaluator::ApplyPredicates(const Step& step, NodeList& nodes)
{
    for (const Predicate& predicate : step.predicates)
    {
        if (nodes.empty())
            return;
        if (predicate.isIndex)
        {
            // An index outside the list selects nothing and is not an error.
            if (predicate.index < 0 || static_cast<std::size_t>(predicate.index) >= nodes.size())
                nodes.clear();
            else
            {
                xmlNodePtr keep = nodes[static_cast<std::size_t>(predicate.index)];
                nodes.assign(1, keep);
            }
            continue;
        }
        // Compacts in place: kept never exceeds i, so no node is overwritten before it has been
        // tested.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (EvalBool(*predicate.condition, nodes[i]))
                nodes[kept++] = nodes[i];
        nodes.resize(kept);
    }
}

// Or and And stop at the first operand that decides them. With no operands, Or is false and And is
// true.
bool QueryEvaluator::EvalBool(const BoolExpr& expr, xmlNodePtr node)
{
    switch (expr.kind)
    {
    case BoolExpr::Kind::Or:
        for (const auto& operand : expr.operands)
            if (EvalBool(*operand, node))
                return true;
        return false;
    case BoolExpr::Kind::And:
        for (const auto& operand : expr.operands)
            if (!EvalBool(*operand, node))
                return false;
        return true;
    case BoolExpr::Kind::Not:
        return !EvalBool(*expr.operands.front(), node);
    case BoolExpr::Kind::Exists:
    {
        NodeList found;
        // An absolute path inside the predicate calls Root, which may write m_detachedTop; the
        // enclosing path resumes with the value it had.
        const xmlNodePtr savedTop = m_detachedTop;
        EvalUnion(*expr.left.path, node, found);
        m_detachedTop = savedTop;
        return !found.empty();
    }
    case BoolExpr::Kind::Equal:
        return Compare(expr.left, expr.right, true, node);
    case BoolExpr::Kind::NotEqual:
        return Compare(expr.left, expr.right, false, node);
    }
    return false;
}

bool QueryEvaluator::Compare(const Operand& left, const Operand& right, bool equal, xmlNodePtr node)
{
    // A path is compared through each node's text: true when any node satisfies
    // the comparison (both paths: any pair).
    auto nodesOf = [&](const Operand& operand) {
        NodeList found;
        const xmlNodePtr savedTop = m_detachedTop;
        EvalUnion(*operand.path, node, found);
        m_detachedTop = savedTop;
        return found;
    };
    // Text that is not a number becomes NaN, which equals nothing: "abc" = 5 is false and "abc" !=
    // 5 is true.
    auto textMatches = [&](xmlNodePtr n, const Operand& value) {
        if (value.kind == Operand::Kind::Literal)
            return StringValueEquals(n, value.literal) == equal;
        const double number = ToNumber(StringValue(n));
        return equal ? number == value.number : number != value.number;
    };
    const bool leftPath = left.kind == Operand::Kind::Path;
    const bool rightPath = right.kind == Operand::Kind::Path;
    // Two paths compare as text, so "1" and "1.0" differ here although both equal the number 1. If
    // either path selects nothing, both = and != are false.
    if (leftPath && rightPath)
    {
        const NodeList a = nodesOf(left);
        const NodeList b = nodesOf(right);
        for (xmlNodePtr x : a)
        {
            const std::string tx = StringValue(x);
            for (xmlNodePtr y : b)
                if ((tx == StringValue(y)) == equal)
                    return true;
        }
        return false;
    }
    if (leftPath || rightPath)
    {
        // Both comparisons are symmetric, so it does not matter which side the path was on. With
        // nodes "1" and "2", = "1" and != "1" are both true, because one satisfying node is
        // enough.
        const Operand& path = leftPath ? left : right;
        const Operand& value = leftPath ? right : left;
        for (xmlNodePtr n : nodesOf(path))
            if (textMatches(n, value))
                return true;
        return false;
    }
    // One number is enough to make the comparison numeric; a literal on the other side is
    // converted.
    if (left.kind == Operand::Kind::Number || right.kind == Operand::Kind::Number)
    {
        const double a = left.kind == Operand::Kind::Number ? left.number : ToNumber(left.literal);
        const double b = right.kind == Operand::Kind::Number ? right.number : ToNumber(right.literal);
        return equal ? a == b : a != b;
    }
    // Comparing the match with the wanted outcome covers both operators: differing texts give
    // false, which equals the false passed for !=.
    return (left.literal == right.literal) == equal;
}

bool QueryEvaluator::MatchesName(const xmlNode* node, const NameTest& test) const noexcept
{
    if (test.kind == NameTest::Kind::AnyName)
        return true;
    if (test.prefix.empty())
    {
        // Written without a prefix (default namespace or none).
        // The name first: most nodes differ there, and the scan for a colon is
        // needed only for a name that equals the test's.
        if (!EqualsText(node->name, test.local))
            return false;
        if (node->ns && node->ns->prefix)
            return false;
        // A node without a namespace whose name still contains a colon counts as written with a
        // prefix, so it does not match.
        return node->ns || !std::strchr(reinterpret_cast<const char*>(node->name), ':');
    }
    const QName q = SplitName(node);
    if (test.kind == NameTest::Kind::Name && q.local != test.local)
        return false;
    // A declared prefix is resolved to its URI, so "a:item" also matches an element written
    // "b:item" if both prefixes stand for the same URI. Without a declaration the prefixes
    // themselves must agree.
    if (m_selection)
        if (const std::string* uri = m_selection->Lookup(test.prefix))
            return NamespaceUri(node) == *uri;
    return q.prefix == test.prefix;
}

bool QueryEvaluator::MatchesElement(const xmlNode* node, const NameTest& test) const noexcept
{
    // The type check matters because libxml2 names its text nodes "text", which a test for "text"
    // or "*" would otherwise accept.
    return node->type == XML_ELEMENT_NODE && MatchesName(node, test);
}

bool QueryEvaluator::MatchesAttribute(const xmlNode* node, const NameTest& test) const noexcept
{
    return node->type == XML_ATTRIBUTE_NODE && MatchesName(node, test);
}

void QueryEvaluator::NormalizeOrder(NodeList& nodes)
{
    if (nodes.size() < 2)
        return;
    // The numbering must be in place before the comparisons below. xmlXPathCmpNodes returns 1 when
    // its first argument comes earlier in the document.
    m_tree.EnsureOrder();
    auto before = [](xmlNodePtr a, xmlNodePtr b) {
        if (a == VirtualRoot() || b == VirtualRoot())
            return a == VirtualRoot() && b != VirtualRoot();
        return xmlXPathCmpNodes(a, b) == 1;
    };
    // The order is strict, so a list that passes has no duplicates either and can skip the sort. A
    // repeated neighbour fails the check, and sorting then brings equal pointers together for
    // unique to remove.
    bool ordered = true;
    for (std::size_t i = 1; i < nodes.size() && ordered; ++i)
        ordered = before(nodes[i - 1], nodes[i]);
    if (ordered)
        return;
    std::sort(nodes.begin(), nodes.end(), before);
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
}
} // namespace kr70::xml
