/*
 * Validates a document against a set of compiled XDR schemas and can add missing default
 * attributes on the way. XdrValidator::Validate starts a ValidationRun, which walks the tree and,
 * for each element, finds the schema by namespace, checks the attributes and then the content.
 * Child order is judged by Matcher, which follows all possible positions in the child list at once
 * and needs no backtracking. IDs and references gather during the walk and are compared after it.
 * The first problem found ends the run and fills the XdrFailure.
 */
#include "Platform/Xml/XdrValidator.h"

#include "Platform/MsXml.h"
#include "Platform/Xml/NodeOps.h"
#include "Platform/Xml/XdrSchema.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace kr70::xml
{
namespace
{
using PositionSet = std::vector<char>; // PositionSet[i]: the children before i are consumed

// Attributes such as xml:space and xml:lang are allowed on any element, so the attribute checks
// step over them.
bool IsXmlNs(const xmlNs* ns) { return ns && ns->href && std::strcmp(Chars(ns->href), Chars(XML_XML_NAMESPACE)) == 0; }

// Unprefixed names in a schema carry that schema's namespace as their URI, so a child element in
// no namespace does not match them.
bool Refers(const XdrRef& ref, const xmlNode* node)
{
    return SplitName(node).local == ref.local && NamespaceUri(node) == ref.uri;
}

// Flattens the nested groups into the names the model mentions anywhere. The pointers lead into
// the compiled schema and duplicates are kept, which does no harm to a membership test.
void CollectKeys(const XdrParticle& group, std::vector<const XdrRef*>& keys)
{
    for (const XdrParticle& p : group.children)
    {
        if (p.isGroup)
            CollectKeys(p, keys);
        else
            keys.push_back(&p.ref);
    }
}

// Matches a list of child elements against a content model by carrying a set of positions through
// the particles. Take the sequence "a optional, a" and the single child a: the start {0} becomes
// {0, 1} after the first particle and {1} after the second. Position 1 is the end of the list, so
// the content matches, though a greedy match would have used up the child too early.
class Matcher
{
public:
    explicit Matcher(const std::vector<xmlNodePtr>& kids) : m_kids(kids) {}

    bool Matches(const XdrParticle& model)
    {
        // One slot more than there are children, because position n means that all of them are
        // consumed. With no children, slot 0 is both start and end, so the model matches if it can
        // be satisfied by nothing.
        PositionSet start(m_kids.size() + 1, 0);
        start[0] = 1;
        const PositionSet end = Advance(model, start);
        return end[m_kids.size()] != 0;
    }
    std::size_t Furthest() const { return m_furthest; }

private:
    // Records the highest position reached by any partial match, for the error message. The scan
    // runs down from the top and stops at the old maximum, so the value does not fall.
    void Note(const PositionSet& set)
    {
        for (std::size_t i = set.size(); i-- > m_furthest;)
            if (set[i])
            {
                m_furthest = i;
                break;
            }
    }

    // Maps the positions before a particle to those after it, with its minOccurs and maxOccurs
    // applied. An empty result means that no partial match survives this particle.
    PositionSet Advance(const XdrParticle& p, const PositionSet& from)
    {
        PositionSet result(from.size(), 0);
        if (!p.isGroup)
        {
            // From each start s, every end in s+min .. s+min(max, run of matching children);
            // the ranges are marked through a difference array (linear in the children).
            const std::size_t n = m_kids.size();
            // run[i] counts the matching children in a row from i on. It is filled from the back
            // so that each entry builds on the next; run[n] is 0.
            std::vector<std::size_t> run(n + 1, 0);
            for (std::size_t i = n; i-- > 0;)
                run[i] = Refers(p.ref, m_kids[i]) ? run[i + 1] + 1 : 0;
            // For children a, a, b and particle a with minimum 1 and no maximum, run is 2, 1, 0,
            // 0. From position 0 the ends are 1 and 2, so delta[1] goes up and delta[3] goes down,
            // and the running sum marks 1 and 2. The size n + 2 leaves room for the decrement at s
            // + longest + 1, which can be n + 1.
            std::vector<int> delta(n + 2, 0);
            const std::size_t minimum = static_cast<std::size_t>(p.minOccurs);
            for (std::size_t s = 0; s <= n; ++s)
            {
                if (!from[s])
                    continue;
                std::size_t longest = run[s];
                if (p.maxOccurs >= 0)
                    longest = std::min(longest, static_cast<std::size_t>(p.maxOccurs));
                // Too few matching children from this start; it adds no end position. This also
                // keeps s + minimum within the array. With a minimum of 0 a start always passes
                // and marks at least itself.
                if (longest < minimum)
                    continue;
                ++delta[s + minimum];
                --delta[s + longest + 1];
            }
            int open = 0;
            for (std::size_t i = 0; i <= n; ++i)
            {
                open += delta[i];
                result[i] = open > 0 ? 1 : 0;
            }
            Note(result);
            return result;
        }
        PositionSet current = from;
        // The mandatory occurrences run one after the other, and only positions left after the
        // last one count. With a minimum of 0, `current` is still `from`, so skipping the group is
        // allowed.
        for (long i = 0; i < p.minOccurs; ++i)
            current = Once(p, current);
        result = current;
        if (p.maxOccurs < 0)
        {
            // Repeats the group from all positions found so far until no new one appears. Flags
            // are set and not cleared, so the loop ends after at most as many rounds as there are
            // positions, even if the group can match nothing.
            for (;;)
            {
                PositionSet next = Once(p, result);
                bool grew = false;
                for (std::size_t i = 0; i < next.size(); ++i)
                    if (next[i] && !result[i])
                    {
                        result[i] = 1;
                        grew = true;
                    }
                if (!grew)
                    break;
            }
        }
        else
        {
            // `current` holds the ends after exactly i occurrences, while `result` collects the
            // ends of all permitted counts. For bounds 1 to 3 it starts with the ends after one
            // occurrence and adds those after two and three. An empty set stops the loop, since
            // further rounds could not revive it.
            for (long i = p.minOccurs; i < p.maxOccurs; ++i)
            {
                current = Once(p, current);
                bool any = false;
                for (std::size_t k = 0; k < current.size(); ++k)
                    if (current[k])
                    {
                        result[k] = 1;
                        any = true;
                    }
                if (!any)
                    break;
            }
        }
        Note(result);
        return result;
    }

    // One occurrence of a group.
    PositionSet Once(const XdrParticle& group, const PositionSet& from)
    {
        switch (group.order)
        {
        case XdrOrder::Seq:
        {
            PositionSet current = from;
            for (const XdrParticle& p : group.children)
                current = Advance(p, current);
            return current;
        }
        case XdrOrder::One:
        {
            // A choice without alternatives consumes nothing; without this line its empty result
            // would make any model containing it fail.
            if (group.children.empty())
                return from;
            PositionSet result(from.size(), 0);
            for (const XdrParticle& p : group.children)
            {
                // Every alternative starts from the same positions, and the ends are united, so
                // alternatives that begin with the same element need no lookahead.
                const PositionSet r = Advance(p, from);
                for (std::size_t i = 0; i < r.size(); ++i)
                    result[i] |= r[i];
            }
            return result;
        }
        case XdrOrder::Many:
        {
            // Any of the particles, in any order, any number of times.
            PositionSet result = from;
            // Starting from a copy of `from` makes using none of the particles valid, so such a
            // group does not force a child to appear, whatever its particles' minOccurs. As in the
            // unbounded case, flags are only added, which brings the loop to an end.
            for (;;)
            {
                bool grew = false;
                for (const XdrParticle& p : group.children)
                {
                    const PositionSet r = Advance(p, result);
                    for (std::size_t i = 0; i < r.size(); ++i)
                        if (r[i] && !result[i])
                        {
                            result[i] = 1;
                            grew = true;
                        }
                }
                if (!grew)
                    return result;
            }
        }
        }
        return from;
    }

    // Held by reference: the child list must outlive the matcher and keep its size between Matches
    // and Furthest.
    const std::vector<xmlNodePtr>& m_kids;
    std::size_t m_furthest = 0;
};

// Holds the state of one validation. IDs and pending references belong to a single document, so a
// run is not reused for another.
class ValidationRun
{
public:
    ValidationRun(const XdrSchemaSet& schemas, bool fillDefaults, XdrFailure& failure)
        : m_schemas(schemas), m_fill(fillDefaults), m_failure(failure)
    {
    }

    bool Run(xmlDocPtr doc)
    {
        // The callback returns true for nodes that are not elements so that the walk goes on.
        // False from ValidateElement ends the walk, with the failure already filled in.
        if (!WalkSubtree(xmlDocGetRootElement(doc),
                         [&](xmlNodePtr cur) { return cur->type != XML_ELEMENT_NODE || ValidateElement(cur); }))
            return false;
        // Done after the walk because an IDREF may stand before the element that carries the ID.
        for (const auto& [id, node] : m_idrefs)
            if (!m_ids.count(id))
                return Fail(XML_E_UNRESOLVED_IDREF, node, "The ID '" + id + "' referenced by element '" + NodeName(node) +
                                                             "' is not defined in the document.");
        return true;
    }

private:
    bool Fail(LONG code, xmlNodePtr node, std::string reason)
    {
        m_failure.code = code;
        m_failure.reason = std::move(reason);
        m_failure.node = node;
        return false;
    }

    // Null for no namespace as well as for one without a schema, so attributes without a prefix do
    // not select a schema.
    const XdrSchema* SchemaFor(std::string_view uri) const
    {
        if (uri.empty())
            return nullptr;
        auto it = m_schemas.find(uri);
        return it == m_schemas.end() ? nullptr : it->second.get();
    }

    // Judges one element without descending; the walk in Run visits the children by itself. An
    // element in a namespace without a schema is therefore passed over while declared elements
    // below it are still validated. Inside a namespace that has a schema, an undeclared element is
    // an error.
    bool ValidateElement(xmlNodePtr element)
    {
        const std::string_view uri = NamespaceUri(element);
        const XdrSchema* schema = SchemaFor(uri);
        if (!schema)
            return CheckAttributesOfUnvalidated(element);
        const XdrElementType* type = schema->FindElementType(std::string(SplitName(element).local));
        if (!type)
            return Fail(XML_E_UNDECLARED_ELEMENT, element,
                        "Element '" + NodeName(element) + "' is not declared in the schema '" + std::string(uri) + "'.");
        return CheckAttributes(element, *schema, *type) && CheckContent(element, *type);
    }

    // Looks in the element type's local declarations, then in its own schema, then in the schema
    // set. Null means that the schema holding the declaration is not loaded or does not declare
    // the name.
    const XdrAttributeType* DeclarationOf(const XdrSchema& schema, const XdrElementType& type, const XdrAttributeUse& use) const
    {
        if (use.localType)
        {
            auto it = type.localAttributeTypes.find(use.ref.local);
            return it == type.localAttributeTypes.end() ? nullptr : &it->second;
        }
        if (!use.prefixed || use.ref.uri == schema.Namespace())
            if (const XdrAttributeType* t = schema.FindAttributeType(use.ref.local))
                return t;
        const XdrSchema* other = SchemaFor(use.ref.uri);
        return other ? other->FindAttributeType(use.ref.local) : nullptr;
    }

    // An unprefixed use matches only an attribute without a namespace, although its ref.uri names
    // the schema. A prefixed use needs the attribute to carry that namespace.
    static bool UseMatches(const XdrAttributeUse& use, const xmlNode* attr)
    {
        const std::string_view uri = NamespaceUri(attr);
        if (SplitName(attr).local != use.ref.local)
            return false;
        return use.prefixed ? uri == use.ref.uri : uri.empty();
    }

    // Shared by all attribute checks, so ID and IDREF values are collected wherever the attribute
    // was declared. The form is checked before the value is recorded, and so a malformed ID does
    // not enter the set.
    bool CheckValue(const XdrAttributeType& declared, xmlNodePtr element, xmlAttrPtr attr)
    {
        const auto* node = reinterpret_cast<xmlNodePtr>(attr);
        const std::string value = StringValue(node);
        std::string why;
        if (!CheckXdrValue(declared.type, value, declared.values, why))
            return Fail(XML_E_INVALID_VALUE, element,
                        "The value '" + value + "' of attribute '" + NodeName(node) + "' on element '" +
                            NodeName(element) + "' is invalid: " + why + " is expected.");
        if (declared.maxLength >= 0 && static_cast<long>(value.size()) > declared.maxLength)
            return Fail(XML_E_INVALID_VALUE, element,
                        "The value of attribute '" + NodeName(node) + "' on element '" + NodeName(element) +
                            "' is longer than " + std::to_string(declared.maxLength) + " characters.");
        if (declared.type == XdrDataType::Id)
        {
            // insert reports false in `second` when the value is already there. The set spans the
            // whole document, so two elements of different types cannot share an ID.
            if (!m_ids.insert(value).second)
                return Fail(XML_E_DUPLICATE_ID, element,
                            "The ID '" + value + "' on element '" + NodeName(element) + "' is defined twice.");
        }
        else if (declared.type == XdrDataType::IdRef)
            m_idrefs.emplace_back(value, element);
        else if (declared.type == XdrDataType::IdRefs)
            for (std::string& id : SplitTokens(value))
                m_idrefs.emplace_back(std::move(id), element);
        return true;
    }

    // An element without a schema may still carry attributes from a namespace that has one. Those
    // must be declared there and hold valid values; others are ignored.
    bool CheckAttributesOfUnvalidated(xmlNodePtr element)
    {
        for (xmlAttrPtr a = element->properties; a; a = a->next)
        {
            const auto* node = reinterpret_cast<xmlNodePtr>(a);
            if (IsXmlNs(a->ns))
                continue;
            const XdrSchema* schema = SchemaFor(NamespaceUri(node));
            if (!schema)
                continue;
            const XdrAttributeType* declared = schema->FindAttributeType(std::string(SplitName(node).local));
            if (!declared)
                return Fail(XML_E_UNDECLARED_ATTRIBUTE, element,
                            "Attribute '" + NodeName(node) + "' on element '" + NodeName(element) +
                                "' is not declared in the schema '" + schema->Namespace() + "'.");
            if (!CheckValue(*declared, element, a))
                return false;
        }
        return true;
    }

    // Goes through the attributes twice: first from the document's side, for undeclared names and
    // bad values, then from the schema's side, for missing ones. Defaults are added in the second
    // pass, so the first loop does not meet them on this element.
    bool CheckAttributes(xmlNodePtr element, const XdrSchema& schema, const XdrElementType& type)
    {
        for (xmlAttrPtr a = element->properties; a; a = a->next)
        {
            const auto* node = reinterpret_cast<xmlNodePtr>(a);
            if (IsXmlNs(a->ns))
                continue;
            const XdrAttributeUse* use = nullptr;
            for (const XdrAttributeUse& u : type.attributes)
                if (UseMatches(u, node))
                {
                    use = &u;
                    break;
                }
            if (use)
            {
                const XdrAttributeType* declared = DeclarationOf(schema, type, *use);
                if (!declared)
                    return Fail(XML_E_UNRESOLVED_TYPE, element,
                                "The declaration of attribute '" + use->ref.written + "' used by element '" +
                                    NodeName(element) + "' is not in the loaded schemas.");
                if (!CheckValue(*declared, element, a))
                    return false;
                continue;
            }
            const XdrSchema* other = SchemaFor(NamespaceUri(node));
            const XdrAttributeType* global = other ? other->FindAttributeType(std::string(SplitName(node).local)) : nullptr;
            // A closed type refuses whatever its uses do not list. An open type lets unknown
            // attributes pass, except in a namespace that has a schema, where a global declaration
            // is needed.
            if (type.closed || (other && !global))
                return Fail(XML_E_UNDECLARED_ATTRIBUTE, element,
                            "Attribute '" + NodeName(node) + "' on element '" + NodeName(element) +
                                "' is not declared in the schema.");
            if (global && !CheckValue(*global, element, a))
                return false;
        }
        for (const XdrAttributeUse& use : type.attributes)
        {
            bool present = false;
            for (xmlAttrPtr a = element->properties; a && !present; a = a->next)
                present = UseMatches(use, reinterpret_cast<xmlNodePtr>(a));
            if (present)
                continue;
            const XdrAttributeType* declared = DeclarationOf(schema, type, use);
            // The use's own setting comes first, then the type's. If the declaration cannot be
            // found, an absent attribute counts as optional unless the use itself requires it.
            const bool required = use.required.value_or(declared ? declared->required : false);
            // Comes before the default, so a required attribute must be written in the document
            // even if a default exists.
            if (required)
                return Fail(XML_E_MISSING_ATTRIBUTE, element,
                            "Required attribute '" + use.ref.written + "' is missing on element '" + NodeName(element) +
                                "'.");
            // The last arm is the empty use.defaultValue, not nullopt, so that all arms are
            // lvalues of one type and the reference binds without copying the string.
            const std::optional<std::string>& value = use.defaultValue ? use.defaultValue
                                                                      : (declared ? declared->defaultValue : use.defaultValue);
            if (m_fill && value)
                AddDefault(element, use, *value);
        }
        return true;
    }

    // Changes the document during the walk, so defaults added to earlier elements remain if a
    // later element fails.
    static void AddDefault(xmlNodePtr element, const XdrAttributeUse& use, const std::string& value)
    {
        xmlAttrPtr attr = nullptr;
        if (!use.prefixed)
            attr = xmlNewProp(element, XmlChars(use.ref.local.c_str()), nullptr);
        else
        {
            // For "fdt:x" the prefix is "fdt". A prefixed use has a colon in its written form,
            // because ResolveRef sets the flag only after finding one.
            const auto colon = use.ref.written.find(':');
            const std::string prefix = use.ref.written.substr(0, colon);
            if (xmlNsPtr ns = AcquireNamespace(element, use.ref.uri, prefix))
                attr = xmlNewNsProp(element, ns, XmlChars(use.ref.local.c_str()), nullptr);
        }
        if (attr)
            SetAttributeValue(attr, value);
    }

    // Sorts the direct children into elements and text, then takes one of two ways: text rules for
    // TextOnly and Empty, the content model for EltOnly and Mixed. Comments and processing
    // instructions have no effect on either.
    bool CheckContent(xmlNodePtr element, const XdrElementType& type)
    {
        std::vector<xmlNodePtr> kids;
        bool hasText = false;
        std::string directText;
        for (xmlNodePtr c = element->children; c; c = c->next)
        {
            if (c->type == XML_ELEMENT_NODE)
                kids.push_back(c);
            else if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
            {
                // Blank text does not count as content, so indentation is allowed in elements
                // without text. It is still appended, because the data type check gets the text as
                // written.
                hasText |= !IsBlank(c->content);
                directText.append(View(c->content));
            }
            else if (c->type == XML_ENTITY_REF_NODE)
            {
                // An entity reference counts as text even if it expands to nothing.
                hasText = true;
                AppendStringValue(c, directText);
            }
        }
        const std::string name = NodeName(element);
        if (type.content == XdrContent::TextOnly || type.content == XdrContent::Empty)
        {
            // In an open type, child elements are tolerated here, and their text is not part of
            // directText.
            if (type.closed && !kids.empty())
                return Fail(XML_E_INVALID_CONTENT, kids.front(),
                            "Element '" + NodeName(kids.front()) + "' is not allowed in element '" + name + "', which " +
                                (type.content == XdrContent::Empty ? "must be empty." : "holds only text."));
            if (type.content == XdrContent::Empty && hasText)
                return Fail(XML_E_TEXT_NOT_ALLOWED, element, "Element '" + name + "' must be empty.");
            if (type.type)
            {
                std::string why;
                if (!CheckXdrValue(*type.type, directText, type.values, why))
                    return Fail(XML_E_INVALID_VALUE, element,
                                "The text '" + directText + "' of element '" + name + "' is invalid: " + why +
                                    " is expected.");
            }
            if (type.maxLength >= 0 && static_cast<long>(directText.size()) > type.maxLength)
                return Fail(XML_E_INVALID_VALUE, element,
                            "The text of element '" + name + "' is longer than " + std::to_string(type.maxLength) +
                                " characters.");
            return true;
        }
        if (type.content == XdrContent::EltOnly && hasText)
            return Fail(XML_E_TEXT_NOT_ALLOWED, element, "Text is not allowed in element '" + name + "', which holds only elements.");
        std::vector<xmlNodePtr> considered;
        if (type.closed)
            considered = kids;
        else
        {
            // An open type ignores children its model does not mention. With the sequence a, b and
            // children a, x, b, the matcher sees a, b and succeeds; in a closed type x stays in
            // the list and is reported.
            std::vector<const XdrRef*> keys;
            CollectKeys(type.model, keys);
            for (xmlNodePtr kid : kids)
                for (const XdrRef* key : keys)
                    if (Refers(*key, kid))
                    {
                        considered.push_back(kid);
                        // Leaves the key loop at the first hit, or a name listed twice in the
                        // model would enter the child twice.
                        break;
                    }
        }
        Matcher matcher(considered);
        if (matcher.Matches(type.model))
            return true;
        const std::size_t at = matcher.Furthest();
        // The furthest position is the index of the first child that no partial match could
        // consume. For the closed sequence a, b and children a, c it is 1, which names c. With a
        // alone it is also 1, but that equals the child count, so a child is missing instead.
        if (at < considered.size())
            return Fail(XML_E_INVALID_CONTENT, considered[at],
                        "Element '" + NodeName(considered[at]) + "' is unexpected according to the content model of element '" +
                            name + "'.");
        return Fail(XML_E_INVALID_CONTENT, element,
                    "The content of element '" + name + "' is incomplete according to its schema: a required child element is missing.");
    }

    const XdrSchemaSet& m_schemas;
    bool m_fill;
    XdrFailure& m_failure;
    std::set<std::string> m_ids;
    std::vector<std::pair<std::string, xmlNodePtr>> m_idrefs;
};
} // namespace

// A new run for each call keeps IDs of one document out of the next. The failure is written only
// when the result is false.
bool XdrValidator::Validate(xmlDocPtr doc, bool fillDefaults, XdrFailure& failure)
{
    ValidationRun run(m_schemas, fillDefaults, failure);
    return run.Run(doc);
}

// Tells whether validation has anything to look at: the callback returns false on a hit, so an
// aborted walk means true. Attributes count too, because Validate also checks them on elements
// without a schema.
bool XdrValidator::UsesSchemas(xmlDocPtr doc, const XdrSchemaSet& schemas)
{
    auto known = [&](const xmlNs* ns) { return ns && ns->href && schemas.count(std::string_view(Chars(ns->href))); };
    // The walk stops at the first element or attribute in a namespace of the set.
    return !WalkSubtree(xmlDocGetRootElement(doc), [&](xmlNodePtr cur) {
        if (cur->type != XML_ELEMENT_NODE)
            return true;
        if (known(cur->ns))
            return false;
        for (xmlAttrPtr a = cur->properties; a; a = a->next)
            if (known(a->ns))
                return false;
        return true;
    });
}
} // namespace kr70::xml
