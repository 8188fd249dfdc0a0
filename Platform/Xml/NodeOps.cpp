/*
 * Reads and reshapes trees of raw libxml2 nodes. An xmlNs belongs to the element that declares it
 * while other nodes merely point to it, so a subtree that is cut out gets declarations of its own
 * before it is parked or freed, and those that turn out redundant are dropped once it is linked in
 * again. A lone attribute instead carries a tagged xmlNs that has to be freed separately.
 * Elsewhere _private holds the wrapper pointer that decides whether a detached subtree is kept.
 */
#include "Platform/Xml/NodeOps.h"

#include "Platform/Xml/XmlTree.h"

#include <libxml/entities.h>
#include <libxml/xmlsave.h>

#include <cstring>
#include <utility>
#include <vector>

namespace kr70::xml
{
namespace
{
// Marks an xmlNs that we allocated for a detached namespaced attribute (an
// attribute cannot carry declarations); freed with the attribute.
char g_floatingNsTag;

// The tag's address is the mark, so an xmlNs whose _private is null or holds a wrapper pointer
// does not count as floating.
bool IsFloatingNs(const xmlNs* ns) noexcept { return ns && ns->_private == &g_floatingNsTag; }

xmlNsPtr NewFloatingNs(const xmlChar* href, const xmlChar* prefix) noexcept
{
    // With a null element the new xmlNs is in no nsDef list, so nothing frees it along with an
    // element; the code that drops the attribute or replaces its namespace has to.
    xmlNsPtr ns = xmlNewNs(nullptr, href, prefix);
    if (ns)
        ns->_private = &g_floatingNsTag;
    return ns;
}

// Next node in pre-order within `root`'s subtree (elements' children only;
// attributes are visited by the callers).
xmlNodePtr NextInSubtree(xmlNodePtr cur, xmlNodePtr root, bool descend) noexcept
{
    // Only elements are entered, so a walk that starts at a document or fragment visits just that
    // node. StripBlankText therefore starts at root->children.
    if (descend && cur->type == XML_ELEMENT_NODE && cur->children)
        return cur->children;
    // Climbs until an ancestor has a next sibling and stops at root, so root's own siblings are
    // not visited. If a holds b and d, and b holds c, the step after c climbs to b and returns d,
    // and the step after d reaches a and ends.
    while (cur != root)
    {
        if (cur->next)
            return cur->next;
        cur = cur->parent;
        if (!cur)
            return nullptr;
    }
    return nullptr;
}

// Null and empty count as equal. Callers that must tell a missing prefix from an empty one compare
// the null state as well, as DeclaredOn does.
bool SameText(const xmlChar* a, const xmlChar* b) noexcept
{
    if (!a || !b)
        return (!a || !*a) && (!b || !*b);
    return std::strcmp(Chars(a), Chars(b)) == 0;
}

bool IsXmlNamespace(const xmlNs* ns) noexcept { return ns && SameText(ns->href, XML_XML_NAMESPACE); }

// Compares pointers, not names, so only users of exactly `from` are moved. It has to run before
// `from` is freed, or those nodes would keep a dangling pointer.
void RebindSubtree(xmlNodePtr root, xmlNsPtr from, xmlNsPtr to) noexcept
{
    for (xmlNodePtr cur = root; cur; cur = NextInSubtree(cur, root, true))
    {
        if (cur->type != XML_ELEMENT_NODE)
            continue;
        if (cur->ns == from)
            cur->ns = to;
        for (xmlAttrPtr a = cur->properties; a; a = a->next)
            if (a->ns == from)
                a->ns = to;
    }
}

// The namespaces a subtree uses that are declared outside it (xml namespace excluded).
std::vector<xmlNsPtr> OutOfScopeNamespaces(xmlNodePtr root)
{
    std::vector<xmlNsPtr> declared;
    std::vector<xmlNsPtr> missing;
    for (xmlNodePtr cur = root; cur; cur = NextInSubtree(cur, root, true))
        if (cur->type == XML_ELEMENT_NODE)
            for (xmlNsPtr d = cur->nsDef; d; d = d->next)
                declared.push_back(d);
    // Identity decides, not the URI: an equal declaration inside the subtree does not help a node
    // that points to the outer one. The second loop keeps a namespace from being listed twice, so
    // the result is in order of first use.
    auto consider = [&](xmlNsPtr ns) {
        if (!ns || IsXmlNamespace(ns))
            return;
        for (xmlNsPtr d : declared)
            if (d == ns)
                return;
        for (xmlNsPtr m : missing)
            if (m == ns)
                return;
        missing.push_back(ns);
    };
    for (xmlNodePtr cur = root; cur; cur = NextInSubtree(cur, root, true))
    {
        if (cur->type != XML_ELEMENT_NODE)
            continue;
        consider(cur->ns);
        for (xmlAttrPtr a = cur->properties; a; a = a->next)
            consider(a->ns);
    }
    return missing;
}

xmlNsPtr DeclaredOn(xmlNodePtr element, const xmlChar* prefix) noexcept
{
    // Looks at this element's own declarations only, not at those in scope from ancestors.
    for (xmlNsPtr d = element->nsDef; d; d = d->next)
        if (SameText(d->prefix, prefix) && ((d->prefix == nullptr) == (prefix == nullptr)))
            return d;
    return nullptr;
}

// Splits "p:local" written as the node's name (no namespace bound yet).
bool LiteralPrefix(const xmlNode* node, std::string& prefix, std::string& local)
{
    if (node->ns)
        return false;
    const std::string_view name = View(node->name);
    // The first colon splits, so "fdt:X" gives "fdt" and "X". Without a colon both outputs keep
    // their old content, so they may be read only after a true result.
    const auto colon = name.find(':');
    if (colon == std::string_view::npos)
        return false;
    prefix.assign(name.substr(0, colon));
    local.assign(name.substr(colon + 1));
    return true;
}
} // namespace

// The views point into libxml2's own strings and hold only until the node is renamed, rebound or
// freed. Once a namespace is bound the name is just the local part and the prefix comes from ns;
// before that, a colon in the name decides.
QName SplitName(const xmlNode* node) noexcept
{
    const std::string_view name = View(node->name);
    if (node->ns)
        return {node->ns->prefix ? View(node->ns->prefix) : std::string_view(), name};
    const auto colon = name.find(':');
    if (colon != std::string_view::npos)
        return {name.substr(0, colon), name.substr(colon + 1)};
    return {std::string_view(), name};
}

std::string NodeName(const xmlNode* node)
{
    switch (node->type)
    {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    {
        const QName q = SplitName(node);
        if (q.prefix.empty())
            return std::string(q.local);
        std::string out(q.prefix);
        out.push_back(':');
        out.append(q.local);
        return out;
    }
    case XML_TEXT_NODE:
        return "#text";
    case XML_CDATA_SECTION_NODE:
        return "#cdata-section";
    case XML_COMMENT_NODE:
        return "#comment";
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return "#document";
    case XML_DOCUMENT_FRAG_NODE:
        return "#document-fragment";
    default:
        return std::string(View(node->name));
    }
}

std::string_view NamespaceUri(const xmlNode* node) noexcept
{
    // The type is tested before ns is read because a document is an xmlDoc, which has another
    // field at that place.
    if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns && node->ns->href)
        return View(node->ns->href);
    return {};
}

void AppendStringValue(const xmlNode* node, std::string& out)
{
    switch (node->type)
    {
    case XML_ATTRIBUTE_NODE:
    {
        const xmlNode* c = node->children;
        // A single text child is read in place. Several children or an entity reference go through
        // xmlNodeListGetString, which expands references into a new string that must be released
        // with xmlFree. An attribute without children adds nothing.
        if (c && !c->next && c->type == XML_TEXT_NODE)
        {
            out.append(View(c->content));
            return;
        }
        if (c)
        {
            xmlChar* value = xmlNodeListGetString(node->doc, c, 1);
            out.append(View(value));
            xmlFree(value);
        }
        return;
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        out.append(View(node->content));
        return;
    case XML_ENTITY_REF_NODE:
    {
        xmlChar* value = xmlNodeGetContent(node);
        out.append(View(value));
        xmlFree(value);
        return;
    }
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    {
        // Walks with a loop instead of recursion, so deep nesting does not use up the stack.
        // Comments and processing instructions below the node are passed over: an element holding
        // "x", a comment and a child with "z" gives "xz".
        const xmlNode* cur = node->children;
        while (cur)
        {
            if (cur->type == XML_TEXT_NODE || cur->type == XML_CDATA_SECTION_NODE)
                out.append(View(cur->content));
            else if (cur->type == XML_ENTITY_REF_NODE)
                AppendStringValue(cur, out);
            else if (cur->type == XML_ELEMENT_NODE && cur->children)
            {
                cur = cur->children;
                continue;
            }
            // Without a next sibling the walk climbs to the nearest ancestor that has one. Meeting
            // `node` on the way up ends it before the siblings of `node` are touched.
            while (cur && !cur->next)
            {
                cur = cur->parent;
                if (cur == node)
                    return;
            }
            if (cur)
                cur = cur->next;
        }
        return;
    }
    default:
        return;
    }
}

std::string StringValue(const xmlNode* node)
{
    std::string out;
    AppendStringValue(node, out);
    return out;
}

bool StringValueEquals(const xmlNode* node, std::string_view value)
{
    if (node->type == XML_ATTRIBUTE_NODE)
    {
        const xmlNode* c = node->children;
        // No children is how SetAttributeValue stores an empty value.
        if (!c)
            return value.empty();
        if (!c->next && c->type == XML_TEXT_NODE)
            return View(c->content) == value;
    }
    else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
        return View(node->content) == value;
    // Elements, and attributes with several children or an entity reference, need their text built
    // before it can be compared.
    return StringValue(node) == value;
}

bool IsBlank(const xmlChar* text) noexcept
{
    if (!text)
        return true;
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n')
            return false;
    return true;
}

void StripBlankText(xmlNodePtr root) noexcept
{
    // Elements with xml:space="preserve" (and their subtrees) keep everything.
    auto preserves = [](xmlNodePtr element) {
        // The first xml:space attribute found decides, and a value other than "preserve" counts as
        // not preserving.
        for (xmlAttrPtr a = element->properties; a; a = a->next)
            if (IsXmlNamespace(a->ns) && SameText(a->name, XmlChars("space")))
            {
                const xmlNode* c = a->children;
                return c && c->type == XML_TEXT_NODE && SameText(c->content, XmlChars("preserve"));
            }
        return false;
    };
    xmlNodePtr cur = root->children;
    while (cur)
    {
        // Only text nodes qualify, so a CDATA section of pure white space stays.
        if (cur->type == XML_TEXT_NODE && IsBlank(cur->content))
        {
            xmlNodePtr dead = cur;
            // The successor is found before the node is unlinked, because xmlUnlinkNode clears the
            // links that the walk needs.
            cur = NextInSubtree(cur, root, false);
            xmlUnlinkNode(dead);
            xmlFreeNode(dead);
            continue;
        }
        // A preserving element is stepped over whole, so xml:space="default" deeper inside it has
        // no effect.
        const bool descend = cur->type == XML_ELEMENT_NODE && !preserves(cur);
        cur = NextInSubtree(cur, root, descend);
    }
}

bool IsValidName(std::string_view qname) noexcept
{
    if (qname.empty() || qname.size() > 4096)
        return false;
    // xmlValidateQName needs a terminated string, which a string_view does not promise. Its second
    // argument 0 refuses blanks around the name.
    const std::string copy(qname);
    return xmlValidateQName(XmlChars(copy.c_str()), 0) == 0;
}

xmlNodePtr TreeTop(xmlNodePtr node) noexcept
{
    if (!node)
        return nullptr;
    xmlNodePtr cur = node;
    while (cur->parent)
        cur = cur->parent;
    return cur;
}

bool IsAttachedToDocument(xmlNodePtr node) noexcept
{
    // A detached subtree ends in an element, attribute or other non-document node, even though its
    // doc pointer may still name a document.
    const xmlNodePtr top = TreeTop(node);
    return top && top->type == XML_DOCUMENT_NODE;
}

bool SubtreeHasWrapper(xmlNodePtr root) noexcept
{
    if (root->_private)
        return true;
    if (root->type == XML_ATTRIBUTE_NODE)
        return false;
    for (xmlNodePtr cur = root; cur; cur = NextInSubtree(cur, root, true))
    {
        if (cur->_private)
            return true;
        if (cur->type != XML_ELEMENT_NODE)
            continue;
        for (xmlAttrPtr a = cur->properties; a; a = a->next)
            if (a->_private)
                return true;
        // A declaration can carry a wrapper pointer too, and freeing its element would leave that
        // wrapper dangling. Tagged namespaces hang on attr->ns and are in no nsDef list, so their
        // tag is not taken for a wrapper.
        for (xmlNsPtr d = cur->nsDef; d; d = d->next)
            if (d->_private)
                return true;
    }
    return false;
}

void FreeSubtree(xmlNodePtr root) noexcept
{
    if (root->type == XML_ATTRIBUTE_NODE)
    {
        auto* attr = reinterpret_cast<xmlAttrPtr>(root);
        // Read before xmlFreeProp releases the attribute, which leaves the namespace itself alone.
        // A namespace without the tag belongs to an element and is not freed here.
        xmlNsPtr ns = attr->ns;
        xmlFreeProp(attr);
        if (IsFloatingNs(ns))
            xmlFreeNs(ns);
        return;
    }
    xmlFreeNode(root);
}

void ClearOrderNumbers(xmlNodePtr root) noexcept
{
    if (root->type == XML_ATTRIBUTE_NODE)
        return;
    // libxml2 keeps an element's document-order number in its content field, which elements do not
    // use for text. A number left from the old position would give wrong order comparisons after a
    // move.
    for (xmlNodePtr cur = root; cur; cur = NextInSubtree(cur, root, true))
        if (cur->type == XML_ELEMENT_NODE)
            cur->content = nullptr;
}

// Must run after the unlink and while the former ancestors still exist. Before the unlink the
// namespace search would climb to the old declarations and hand them back, and once the ancestors
// are freed, the href and prefix read here would be gone.
void MakeSelfContained(xmlNodePtr root) noexcept
{
    if (root->type == XML_ATTRIBUTE_NODE)
    {
        auto* attr = reinterpret_cast<xmlAttrPtr>(root);
        if (attr->ns && !IsFloatingNs(attr->ns) && !IsXmlNamespace(attr->ns))
            attr->ns = NewFloatingNs(attr->ns->href, attr->ns->prefix);
        return;
    }
    if (root->type != XML_ELEMENT_NODE)
        return;
    // If b uses prefix p declared as "u" on its former parent, the list holds that declaration, b
    // has none of its own, AcquireNamespace adds xmlns:p="u" to b, and the users in the subtree
    // move to it. When memory runs out `mine` is null and the old pointers stay.
    for (xmlNsPtr old : OutOfScopeNamespaces(root))
    {
        xmlNsPtr mine = DeclaredOn(root, old->prefix);
        if (!mine || !SameText(mine->href, old->href))
            mine = AcquireNamespace(root, View(old->href), View(old->prefix));
        if (mine)
            RebindSubtree(root, old, mine);
    }
}

xmlNsPtr AcquireNamespace(xmlNodePtr element, std::string_view href, std::string_view prefix) noexcept
{
    const std::string hrefText(href);
    const std::string prefixText(prefix);
    const xmlChar* wantedPrefix = prefix.empty() ? nullptr : XmlChars(prefixText.c_str());
    // The first choice is whatever the wanted prefix resolves to at this element, provided it
    // names the same URI. A nearer declaration of the prefix with another URI hides an outer
    // match.
    xmlNsPtr found = xmlSearchNs(element->doc, element, wantedPrefix);
    if (found && SameText(found->href, XmlChars(hrefText.c_str())) && (wantedPrefix || !hrefText.empty()))
        return found;
    if (!hrefText.empty())
    {
        found = xmlSearchNsByHref(element->doc, element, XmlChars(hrefText.c_str()));
        // Another prefix for the same URI will do, but a default declaration will not when a
        // prefix was asked for, because an unprefixed attribute is in no namespace.
        if (found && (found->prefix || !wantedPrefix))
            return found;
    }
    // Declare it here; pick another prefix when this element already binds the wanted one.
    std::string chosen = prefixText;
    if (DeclaredOn(element, chosen.empty() ? nullptr : XmlChars(chosen.c_str())))
    {
        // Takes the first of ns0, ns1 and so on that is not in scope. If p is bound here to "u1",
        // "u2" is wanted and ns0 is in use, the element gets xmlns:ns1="u2". With all 1000 taken,
        // xmlNewNs refuses the duplicate prefix and the result is null.
        for (int i = 0; i < 1000; ++i)
        {
            std::string candidate = "ns" + std::to_string(i);
            if (!xmlSearchNs(element->doc, element, XmlChars(candidate.c_str())))
            {
                chosen = std::move(candidate);
                break;
            }
        }
    }
    return xmlNewNs(element, XmlChars(hrefText.c_str()), chosen.empty() ? nullptr : XmlChars(chosen.c_str()));
}

void BindAttribute(xmlNodePtr element, xmlAttrPtr attr) noexcept
{
    std::string prefix, local;
    if (attr->ns)
    {
        if (IsFloatingNs(attr->ns))
        {
            xmlNsPtr floating = attr->ns;
            // A tagged namespace without a prefix asks for "ns", so that AcquireNamespace does not
            // settle for a default declaration. The tagged one is freed only afterwards, since its
            // strings are read during the call.
            attr->ns = AcquireNamespace(element, View(floating->href),
                                        floating->prefix ? View(floating->prefix) : std::string_view("ns"));
            xmlFreeNs(floating);
        }
        return;
    }
    // A literal xmlns prefix is reserved for declarations and is left as written.
    if (!LiteralPrefix(reinterpret_cast<xmlNodePtr>(attr), prefix, local) || prefix == "xmlns")
        return;
    if (xmlNsPtr ns = xmlSearchNs(element->doc, element, XmlChars(prefix.c_str())))
    {
        attr->ns = ns;
        // The name has to shrink to the local part once ns supplies the prefix, or NodeName would
        // show "p:p:x" for "p:x". A prefix that is not in scope leaves the name as written, so a
        // later insert can still bind it.
        xmlNodeSetName(reinterpret_cast<xmlNodePtr>(attr), XmlChars(local.c_str()));
    }
}

void BindAfterInsert(xmlNodePtr node) noexcept
{
    if (node->type != XML_ELEMENT_NODE)
        return;
    std::string prefix, local;
    // First pass: the search climbs from the current node through its parents, so `node` must
    // already be linked to its new parent.
    for (xmlNodePtr cur = node; cur; cur = NextInSubtree(cur, node, true))
    {
        if (cur->type != XML_ELEMENT_NODE)
            continue;
        if (LiteralPrefix(cur, prefix, local))
            if (xmlNsPtr ns = xmlSearchNs(cur->doc, cur, XmlChars(prefix.c_str())))
            {
                cur->ns = ns;
                xmlNodeSetName(cur, XmlChars(local.c_str()));
            }
        for (xmlAttrPtr a = cur->properties; a; a = a->next)
            BindAttribute(cur, a);
    }
    xmlNodePtr parent = node->parent;
    if (!parent || parent->type != XML_ELEMENT_NODE)
        return;
    // Declarations that the enclosing scope already makes are dropped (unless a
    // wrapper shows them), top-down so that inner elements see the result.
    for (xmlNodePtr cur = node; cur; cur = NextInSubtree(cur, node, true))
    {
        if (cur->type != XML_ELEMENT_NODE || !cur->nsDef)
            continue;
        xmlNsPtr prev = nullptr;
        for (xmlNsPtr d = cur->nsDef; d;)
        {
            xmlNsPtr next = d->next;
            // Searching from the parent finds the declaration that would apply if this one were
            // gone. A wrapped declaration gets null here and so stays.
            xmlNsPtr outer = d->_private ? nullptr : xmlSearchNs(cur->doc, cur->parent, d->prefix);
            if (outer && SameText(outer->href, d->href) && (d->prefix || (outer->href && *outer->href)))
            {
                // Users move to the outer declaration before this one is cut from the list and
                // freed. `prev` is the last declaration kept, null while the head of the list is
                // being dropped.
                RebindSubtree(cur, d, outer);
                if (prev)
                    prev->next = next;
                else
                    cur->nsDef = next;
                d->next = nullptr;
                xmlFreeNs(d);
            }
            else
                prev = d;
            d = next;
        }
    }
    // An unprefixed element without namespace must not fall into the parent's default namespace.
    if (!node->ns && !LiteralPrefix(node, prefix, local) && !DeclaredOn(node, nullptr))
    {
        // Without the empty declaration an element b put under a parent with xmlns="u" would be
        // read back from its text as belonging to "u". Only the declaration is added; node->ns
        // stays null.
        xmlNsPtr outerDefault = xmlSearchNs(node->doc, parent, nullptr);
        if (outerDefault && outerDefault->href && *outerDefault->href)
            xmlNewNs(node, XmlChars(""), nullptr);
    }
}

void SetAttributeValue(xmlAttrPtr attr, std::string_view value) noexcept
{
    if (attr->children)
        xmlFreeNodeList(attr->children);
    // Cleared before the early return, so an empty value leaves no pointers to the freed children.
    attr->children = nullptr;
    attr->last = nullptr;
    if (value.empty())
        return;
    // The length is passed along, so the view needs no terminator. When the allocation fails the
    // attribute is left empty.
    xmlNodePtr text = xmlNewDocTextLen(attr->doc, XmlChars(value.data()), static_cast<int>(value.size()));
    if (!text)
        return;
    text->parent = reinterpret_cast<xmlNodePtr>(attr);
    attr->children = text;
    attr->last = text;
}

void DetachNode(XmlTree& tree, xmlNodePtr node, bool keepEvenIfUnreferenced) noexcept
{
    xmlUnlinkNode(node);
    MakeSelfContained(node);
    ClearOrderNumbers(node);
    tree.NoteMutation();
    // One wrapper anywhere inside keeps the whole subtree, since freeing it would leave that
    // wrapper with a dangling pointer.
    if (keepEvenIfUnreferenced || SubtreeHasWrapper(node))
        tree.AddFloating(node);
    else
        FreeSubtree(node);
}

void ReplaceChildrenByText(XmlTree& tree, xmlNodePtr element, std::string_view text) noexcept
{
    // DetachNode unlinks the first child, which makes the next one first, so the loop ends with an
    // empty list.
    while (element->children)
        DetachNode(tree, element->children, false);
    element->last = nullptr;
    if (!text.empty())
    {
        xmlNodePtr t = xmlNewDocTextLen(element->doc, XmlChars(text.data()), static_cast<int>(text.size()));
        if (t)
        {
            t->parent = element;
            element->children = t;
            element->last = t;
        }
    }
    tree.NoteMutation();
}

void LinkChild(xmlNodePtr parent, xmlNodePtr node, xmlNodePtr before) noexcept
{
    // The doc pointer is not touched, so `node` must already belong to the parent's document, and
    // `before` must be a child of `parent`. Putting b before c in the list a, c sets b's links,
    // then a's next and c's prev to b.
    node->parent = parent;
    if (before)
    {
        node->next = before;
        node->prev = before->prev;
        if (before->prev)
            before->prev->next = node;
        else
            parent->children = node;
        before->prev = node;
        return;
    }
    node->next = nullptr;
    node->prev = parent->last;
    if (parent->last)
        parent->last->next = node;
    else
        parent->children = node;
    parent->last = node;
}

xmlAttrPtr CloneAttribute(xmlAttrPtr attr, xmlDocPtr doc) noexcept
{
    xmlAttrPtr copy = xmlNewDocProp(doc, attr->name, nullptr);
    if (!copy)
        return nullptr;
    // The value is flattened: an entity reference in the source becomes plain text in the copy.
    SetAttributeValue(copy, StringValue(reinterpret_cast<xmlNodePtr>(attr)));
    // The copy may not share the source's namespace, which is freed with its attribute or belongs
    // to an element. The xml namespace is the exception: the document owns it, so it is looked up
    // there.
    if (attr->ns && !IsXmlNamespace(attr->ns))
        copy->ns = NewFloatingNs(attr->ns->href, attr->ns->prefix);
    else
        copy->ns = attr->ns && IsXmlNamespace(attr->ns) ? xmlSearchNs(doc, reinterpret_cast<xmlNodePtr>(doc), XmlChars("xml"))
                                                       : nullptr;
    return copy;
}

bool SetDetachedAttributeNamespace(xmlAttrPtr attr, std::string_view href, std::string_view prefix) noexcept
{
    const std::string hrefText(href);
    const std::string prefixText(prefix);
    // Built before the old one is released, so a failure leaves the attribute as it was.
    xmlNsPtr ns = NewFloatingNs(XmlChars(hrefText.c_str()), prefix.empty() ? nullptr : XmlChars(prefixText.c_str()));
    if (!ns)
        return false;
    if (IsFloatingNs(attr->ns))
        xmlFreeNs(attr->ns);
    attr->ns = ns;
    return true;
}

// Not for a subtree that wrappers still use: SubtreeHasWrapper would then answer false and
// DetachNode would free it. A lone attribute's ns is left alone, so its tag survives.
void ClearWrapperPointers(xmlNodePtr root) noexcept
{
    root->_private = nullptr;
    if (root->type == XML_ATTRIBUTE_NODE)
        return;
    for (xmlNodePtr cur = root; cur; cur = NextInSubtree(cur, root, true))
    {
        cur->_private = nullptr;
        if (cur->type != XML_ELEMENT_NODE)
            continue;
        for (xmlAttrPtr a = cur->properties; a; a = a->next)
            a->_private = nullptr;
        for (xmlNsPtr d = cur->nsDef; d; d = d->next)
            d->_private = nullptr;
    }
}

std::string Serialize(xmlNodePtr node, bool withDeclaration)
{
    std::string out;
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer)
        return out;
    // The save context writes no XML declaration, since the document branch puts its own in front.
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
    if (!save)
    {
        xmlBufferFree(buffer);
        return out;
    }
    auto take = [&]() {
        // The save context holds output back, so it is flushed before the buffer is read. Emptying
        // the buffer keeps the next call from adding the same text twice.
        xmlSaveFlush(save);
        out.append(Chars(xmlBufferContent(buffer)), static_cast<std::size_t>(xmlBufferLength(buffer)));
        xmlBufferEmpty(buffer);
    };
    if (node->type == XML_DOCUMENT_NODE)
    {
        auto* doc = reinterpret_cast<xmlDocPtr>(node);
        if (withDeclaration)
        {
            out += "<?xml version=\"1.0\"";
            // libxml2 stores 1 for yes, 0 for no and a negative value when nothing was stated, in
            // which case the attribute is left out.
            if (doc->standalone == 1)
                out += " standalone=\"yes\"";
            else if (doc->standalone == 0)
                out += " standalone=\"no\"";
            out += "?>\r\n";
        }
        for (xmlNodePtr child = doc->children; child; child = child->next)
        {
            xmlSaveTree(save, child);
            take();
            out += "\r\n";
        }
    }
    else if (node->type == XML_ELEMENT_NODE)
    {
        // Declarations from former or current ancestors, written on the node for this text only.
        std::vector<xmlNsPtr> temporary;
        // Copies are lent to the node so that the real declarations keep their own next links. A
        // prefix that an earlier copy or the node itself uses is skipped, because an element
        // cannot declare one prefix twice.
        for (xmlNsPtr used : OutOfScopeNamespaces(node))
        {
            bool prefixTaken = false;
            for (xmlNsPtr t : temporary)
                prefixTaken |= SameText(t->prefix, used->prefix) && ((t->prefix == nullptr) == (used->prefix == nullptr));
            if (prefixTaken || DeclaredOn(node, used->prefix))
                continue;
            if (xmlNsPtr copy = xmlNewNs(nullptr, used->href, used->prefix))
                temporary.push_back(copy);
        }
        xmlNsPtr original = node->nsDef;
        // Pushing to the front in reverse keeps the order of first use: for p and q, q goes in
        // first and p before it, giving p, q and then the node's own declarations.
        for (auto it = temporary.rbegin(); it != temporary.rend(); ++it)
        {
            (*it)->next = node->nsDef;
            node->nsDef = *it;
        }
        xmlSaveTree(save, node);
        take();
        // The node's list is restored before the copies are freed, so it is not left pointing at
        // them.
        node->nsDef = original;
        for (xmlNsPtr t : temporary)
        {
            t->next = nullptr;
            xmlFreeNs(t);
        }
    }
    else
    {
        xmlSaveTree(save, node);
        take();
        // libxml2 writes an attribute with the blank that separates it from the element name;
        // alone it has no use for it.
        if (node->type == XML_ATTRIBUTE_NODE && !out.empty() && out.front() == ' ')
            out.erase(0, 1);
    }
    // The context writes to the buffer and flushes on closing, so the buffer is freed after it.
    xmlSaveClose(save);
    xmlBufferFree(buffer);
    return out;
}
} // namespace kr70::xml
