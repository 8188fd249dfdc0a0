// Operations on libxml2 nodes that the DOM classes, the query evaluator and
// the validator share: names as the DOM shows them, string values, white-space
// removal after a load, namespace bookkeeping when nodes are cut out of or
// inserted into a tree, and serialisation. Internal to the XML facility.
//
// Names. An element or attribute normally carries its namespace in `ns`. One
// created by a qualified name whose prefix was not yet bound (createElement
// "fdt:X" before it is inserted) keeps the name as written ("fdt:X") and no
// namespace; BindAfterInsert binds it once the prefix is in scope.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>

namespace kr70::xml
{
inline const char* Chars(const xmlChar* s) noexcept { return reinterpret_cast<const char*>(s); }
inline const xmlChar* XmlChars(const char* s) noexcept { return reinterpret_cast<const xmlChar*>(s); }
inline std::string_view View(const xmlChar* s) noexcept
{
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

struct QName
{
    std::string_view prefix; // empty without a prefix
    std::string_view local;
};

// The nodes of the subtree below `root` in document order, root first, descending into
// the root and into elements only; `visit(node)` runs before the node's children are looked at and answers
// whether the walk goes on. Whether the walk reached its end (true for a null root).
template <class Visit>
bool WalkSubtree(xmlNodePtr root, Visit&& visit)
{
    for (xmlNodePtr cur = root; cur;)
    {
        if (!visit(cur))
            return false;
        if ((cur == root || cur->type == XML_ELEMENT_NODE) && cur->children)
        {
            cur = cur->children;
            continue;
        }
        while (cur != root && !cur->next)
            cur = cur->parent;
        if (cur == root)
            break;
        cur = cur->next;
    }
    return true;
}

// Element or attribute (an xmlAttr passed as xmlNode).
QName SplitName(const xmlNode* node) noexcept;
// The DOM node name: "p:local" or "local" for elements and attributes,
// "#text", "#cdata-section", "#comment", "#document", the target of a processing instruction.
std::string NodeName(const xmlNode* node);
std::string_view NamespaceUri(const xmlNode* node) noexcept;

// Text of an attribute, text, CDATA, comment or processing instruction; the
// concatenated text and CDATA of all descendants of an element or document.
void AppendStringValue(const xmlNode* node, std::string& out);
std::string StringValue(const xmlNode* node);
// Compares without building the text where the node holds a single text.
bool StringValueEquals(const xmlNode* node, std::string_view value);

bool IsBlank(const xmlChar* text) noexcept; // only space, tab, CR, LF (or empty)
// Removes whitespace-only text nodes below `root`, except under xml:space="preserve".
void StripBlankText(xmlNodePtr root) noexcept;

bool IsValidName(std::string_view qname) noexcept; // an XML name with at most one colon, not at either end

// The top of the tree that holds `node` (the document node for attached nodes;
// the owner element's top for an attribute).
xmlNodePtr TreeTop(xmlNodePtr node) noexcept;
bool IsAttachedToDocument(xmlNodePtr node) noexcept;
// True when a DOM wrapper refers to a node or attribute in the subtree.
bool SubtreeHasWrapper(xmlNodePtr root) noexcept;
// Frees a subtree that has no parent (element, text, attribute ...).
void FreeSubtree(xmlNodePtr root) noexcept;
// Clears the document-order numbers of the elements of a subtree.
void ClearOrderNumbers(xmlNodePtr root) noexcept;

// After `root` was unlinked: gives it declarations of its own for every
// namespace it uses that was declared on a former ancestor.
void MakeSelfContained(xmlNodePtr root) noexcept;
// After `node` was linked under a new parent: binds literal prefixes, drops
// declarations the new scope already makes, and declares xmlns="" for an
// unprefixed element without a namespace under a default namespace.
void BindAfterInsert(xmlNodePtr node) noexcept;
// Binds an attribute that was just linked to `element` (literal prefix).
void BindAttribute(xmlNodePtr element, xmlAttrPtr attr) noexcept;

// Finds a declaration of `href` in scope of `element`, preferring `prefix`;
// declares it on the element (with `prefix`, or a generated one when that
// prefix is taken) when there is none. Null when memory runs out.
xmlNsPtr AcquireNamespace(xmlNodePtr element, std::string_view href, std::string_view prefix) noexcept;

// Sets the value of an attribute (attached or not); the text is stored as is.
void SetAttributeValue(xmlAttrPtr attr, std::string_view value) noexcept;
// Replaces all children of an element by one text node (none for ""),
// parking children that wrappers still refer to as floating subtrees.
class XmlTree;
void ReplaceChildrenByText(XmlTree& tree, xmlNodePtr element, std::string_view text) noexcept;
// Unlinks a child and keeps it valid on its own (MakeSelfContained); it
// becomes a floating subtree of `tree`, or is freed when nobody holds it.
void DetachNode(XmlTree& tree, xmlNodePtr node, bool keepEvenIfUnreferenced) noexcept;

// Links `node` (without parent) as a child of `parent` before `before`
// (null: last). Never merges text nodes, unlike libxml2's own functions.
void LinkChild(xmlNodePtr parent, xmlNodePtr node, xmlNodePtr before) noexcept;
// A copy of an attribute without owner element, keeping its namespace.
xmlAttrPtr CloneAttribute(xmlAttrPtr attr, xmlDocPtr doc) noexcept;
// Gives a detached attribute a namespace (it is declared when the attribute is set on an element).
bool SetDetachedAttributeNamespace(xmlAttrPtr attr, std::string_view href, std::string_view prefix) noexcept;
// Clears the wrapper pointers of a freshly copied subtree.
void ClearWrapperPointers(xmlNodePtr root) noexcept;

// Serialisation. A document: its children, with an XML declaration when
// `withDeclaration`; any other node: that node, with the namespace
// declarations it uses from its ancestors.
std::string Serialize(xmlNodePtr node, bool withDeclaration);
} // namespace kr70::xml
