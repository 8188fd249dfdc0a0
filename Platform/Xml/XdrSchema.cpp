/*
 * Turns a parsed XDR schema document into the lookup tables that validation reads, and refuses
 * constructs it does not implement. XdrSchema::Compile creates the schema and hands it to an
 * XdrSchemaCompiler, which walks the top-level declarations, parses each into a local struct and
 * moves it into the schema's maps once it is complete. An ElementType may name declarations that
 * come later, so references into the schema's own namespace are checked in a last pass over the
 * filled maps. Errors travel as a false return plus one shared message string, in which the first
 * message wins.
 */
#include "Platform/Xml/XdrSchema.h"

#include "Platform/Xml/NodeOps.h"

#include <charconv>
#include <cstring>

namespace kr70::xml
{
namespace
{
// Compares the namespace URI, not the prefix, so a schema may bind any prefix to it or make it the
// default. Callers make sure first that the node is an element.
bool InXdr(const xmlNode* node)
{
    return node->ns && node->ns->href && std::strcmp(Chars(node->ns->href), XdrSchema::kXdrNamespace) == 0;
}
bool Named(const xmlNode* node, const char* name) { return std::strcmp(Chars(node->name), name) == 0; }
} // namespace

// Stays outside the unnamed namespace because XdrSchema befriends kr70::xml::XdrSchemaCompiler.
// Inside it, this would be a different class without access to the private maps it fills.
class XdrSchemaCompiler
{
public:
    XdrSchemaCompiler(XdrSchema& schema, std::string& error) : m_schema(schema), m_error(error) {}

    bool Compile(xmlDocPtr doc)
    {
        xmlNodePtr root = xmlDocGetRootElement(doc);
        // An empty document has no root element; Fail accepts the null node and then leaves out
        // the line number.
        if (!root || !InXdr(root) || !Named(root, "Schema"))
            return Fail(root, std::string("The document is not an XDR schema (a root element 'Schema' in the namespace '") +
                                  XdrSchema::kXdrNamespace + "' is expected)");
        if (!CheckAttributes(root, {"name"}, {}))
            return false;
        for (xmlNodePtr child = root->children; child; child = child->next)
        {
            if (!IsConstruct(child))
                continue;
            if (!InXdr(child))
                return Unsupported(child);
            if (Named(child, "ElementType"))
            {
                if (!CompileElementType(child))
                    return false;
            }
            else if (Named(child, "AttributeType"))
            {
                XdrAttributeType type;
                if (!CompileAttributeType(child, type))
                    return false;
                // Tested before the insertion because emplace would keep the first declaration and
                // drop the second without a word.
                if (m_schema.m_attributeTypes.count(type.name))
                    return Fail(child, "AttributeType '" + type.name + "' is declared twice");
                // The map's pair builds its key before its value, so the name is copied before the
                // struct is moved from.
                m_schema.m_attributeTypes.emplace(type.name, std::move(type));
            }
            else if (!Named(child, "description"))
                return Unsupported(child);
        }
        // Text directly under the root has so far only set m_textError while the loop went on;
        // this call turns the flag into a failure.
        return ResolveLocalReferences();
    }

private:
    // Elements and non-blank text matter; comments and processing instructions do not.
    bool IsConstruct(xmlNodePtr node)
    {
        if (node->type == XML_ELEMENT_NODE)
            return true;
        if ((node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) && !IsBlank(node->content))
        {
            // The text is skipped like a comment, since the result is false in both cases. The
            // flag is what makes compilation fail, so a caller must test m_textError, or call
            // something that does, after looping over children.
            Fail(node, "Text is not allowed here");
            m_textError = true;
        }
        return false;
    }

    // Returns false so that callers can write "return Fail(...)". Only the first message is kept:
    // an outer caller may report a vaguer failure on the way out without hiding the precise one.
    // For the same reason the error string has to be empty when compilation starts.
    bool Fail(const xmlNode* node, const std::string& message)
    {
        if (m_error.empty())
        {
            m_error = message;
            if (node && node->line > 0)
                m_error += " (schema line " + std::to_string(node->line) + ")";
        }
        return false;
    }

    bool Unsupported(const xmlNode* node)
    {
        return Fail(node, "Unsupported schema construct '" + NodeName(node) + "'");
    }

    // Without nsHref only an attribute in no namespace is found, so "dt:type" is not taken for
    // "type". Nullopt means absent, which callers treat differently from an empty value. libxml2
    // returns an allocated copy, which is freed here once it is in the string.
    std::optional<std::string> Attr(xmlNodePtr node, const char* name, const char* nsHref = nullptr)
    {
        xmlChar* value = nsHref ? xmlGetNsProp(node, XmlChars(name), XmlChars(nsHref)) : xmlGetNoNsProp(node, XmlChars(name));
        if (!value)
            return std::nullopt;
        std::string out(Chars(value));
        xmlFree(value);
        return out;
    }

    // Only the listed plain attributes and dt: attributes are allowed.
    bool CheckAttributes(xmlNodePtr node, std::initializer_list<const char*> plain, std::initializer_list<const char*> dt)
    {
        // libxml2 keeps namespace declarations in nsDef and not in properties, so xmlns attributes
        // do not come up in this loop. An attribute in a third namespace matches neither branch
        // and is refused.
        for (xmlAttrPtr a = node->properties; a; a = a->next)
        {
            bool known = false;
            if (!a->ns)
            {
                for (const char* p : plain)
                    known |= std::strcmp(Chars(a->name), p) == 0;
            }
            else if (a->ns->href && std::strcmp(Chars(a->ns->href), XdrSchema::kDataTypesNamespace) == 0)
            {
                for (const char* p : dt)
                    known |= std::strcmp(Chars(a->name), p) == 0;
            }
            if (!known)
                return Fail(node, "Unsupported attribute '" + NodeName(reinterpret_cast<xmlNodePtr>(a)) + "' on '" +
                                      NodeName(node) + "'");
        }
        return true;
    }

    // An absent attribute leaves `out` alone, so the default in XdrParticle (1 for both bounds)
    // stands. "*" is stored as -1, which the matcher reads as unbounded; it is accepted for
    // maxOccurs but not for minOccurs.
    bool ParseOccurs(xmlNodePtr node, const char* name, long& out, bool allowStar)
    {
        const auto text = Attr(node, name);
        if (!text)
            return true;
        if (allowStar && *text == "*")
        {
            out = -1;
            return true;
        }
        long value = 0;
        const auto r = std::from_chars(text->data(), text->data() + text->size(), value);
        // The whole text must be a number: for "12a" the parse yields 12 but stops at the "a", so
        // r.ptr is not the end and the value is refused. Overflow shows up in r.ec. Refusing
        // negatives keeps a written "-1" from passing as unbounded.
        if (text->empty() || r.ec != std::errc() || r.ptr != text->data() + text->size() || value < 0)
            return Fail(node, std::string("Invalid ") + name + " '" + *text + "'");
        out = value;
        return true;
    }

    // `order` keeps the caller's preset when the attribute is absent; `given` lets the caller tell
    // a written order from that preset.
    bool ParseOrder(xmlNodePtr node, XdrOrder& order, bool& given)
    {
        const auto text = Attr(node, "order");
        given = text.has_value();
        if (!text)
            return true;
        if (*text == "seq")
            order = XdrOrder::Seq;
        else if (*text == "one")
            order = XdrOrder::One;
        else if (*text == "many")
            order = XdrOrder::Many;
        else
            return Fail(node, "Invalid order '" + *text + "'");
        return true;
    }

    // dt:type, dt:values and dt:maxLength, on the node or on a datatype child.
    bool ParseDataType(xmlNodePtr node, std::optional<XdrDataType>& type, std::vector<std::string>& values,
                       long& maxLength)
    {
        // Outputs are written only for attributes that are present, so two calls on the same
        // variables merge a declaration with its datatype child, and the later call wins where
        // both give a value.
        if (const auto t = Attr(node, "type", XdrSchema::kDataTypesNamespace))
        {
            type = ParseXdrDataType(*t);
            if (!type)
                return Fail(node, "Unsupported data type '" + *t + "'");
        }
        if (const auto v = Attr(node, "values", XdrSchema::kDataTypesNamespace))
            values = SplitTokens(*v);
        if (const auto m = Attr(node, "maxLength", XdrSchema::kDataTypesNamespace))
        {
            long value = 0;
            const auto r = std::from_chars(m->data(), m->data() + m->size(), value);
            if (m->empty() || r.ec != std::errc() || r.ptr != m->data() + m->size() || value < 0)
                return Fail(node, "Invalid dt:maxLength '" + *m + "'");
            maxLength = value;
        }
        // Looks at the merged state, so values stored by an earlier call on the same variables
        // count as well.
        if (type == XdrDataType::Enumeration && values.empty())
            return Fail(node, "The enumeration has no dt:values");
        return true;
    }

    // Stays empty when the attribute is absent, so that an attribute use can leave the decision to
    // its AttributeType.
    bool ParseRequired(xmlNodePtr node, std::optional<bool>& required)
    {
        const auto text = Attr(node, "required");
        if (!text)
            return true;
        if (*text == "yes")
            required = true;
        else if (*text == "no")
            required = false;
        else
            return Fail(node, "Invalid required '" + *text + "'");
        return true;
    }

    // Splits a type name at its first colon. With "fdt" bound to "urn:f", "fdt:x" gives the URI
    // "urn:f", the local name "x" and prefixed = true. A name without a colon belongs to this
    // schema's own namespace, whatever default namespace the schema document declares.
    bool ResolveRef(xmlNodePtr node, const std::string& written, XdrRef& ref, bool& prefixed)
    {
        ref.written = written;
        const auto colon = written.find(':');
        if (colon == std::string::npos)
        {
            ref.uri = m_schema.m_namespace;
            ref.local = written;
            prefixed = false;
            // Fail returns false, so an empty name makes the whole expression false and sets the
            // message in one step.
            return !written.empty() || Fail(node, "A type name is missing");
        }
        const std::string prefix = written.substr(0, colon);
        // The search starts at the referring node, so a prefix declared on an inner element is
        // found and hides an outer one of the same name.
        xmlNsPtr ns = xmlSearchNs(node->doc, node, XmlChars(prefix.c_str()));
        if (!ns || !ns->href)
            return Fail(node, "The prefix of '" + written + "' is not declared");
        ref.uri = Chars(ns->href);
        ref.local = written.substr(colon + 1);
        prefixed = true;
        return true;
    }

    // Serves global and local attribute types alike; the caller decides which map receives the
    // result and checks for duplicates there.
    bool CompileAttributeType(xmlNodePtr node, XdrAttributeType& type)
    {
        if (!CheckAttributes(node, {"name", "default", "required"}, {"type", "values", "maxLength"}))
            return false;
        const auto name = Attr(node, "name");
        if (!name || name->empty())
            return Fail(node, "AttributeType without a name");
        type.name = *name;
        std::optional<XdrDataType> dataType;
        for (xmlNodePtr child = node->children; child; child = child->next)
        {
            if (!IsConstruct(child))
                continue;
            if (InXdr(child) && Named(child, "datatype"))
            {
                if (!CheckAttributes(child, {}, {"type", "values", "maxLength"}) ||
                    !ParseDataType(child, dataType, type.values, type.maxLength))
                    return false;
            }
            else if (!(InXdr(child) && Named(child, "description")))
                return Unsupported(child);
        }
        // The node's own dt: attributes are read after its datatype children and so override them:
        // a child with "int" under a node with "string" gives String. The flag test comes first
        // because stray text was merely skipped in the loop.
        if (m_textError || !ParseDataType(node, dataType, type.values, type.maxLength))
            return false;
        // With no dt:type, a list of dt:values implies an enumeration; with neither, the attribute
        // is a plain string.
        type.type = dataType.value_or(type.values.empty() ? XdrDataType::String : XdrDataType::Enumeration);
        std::optional<bool> required;
        if (!ParseRequired(node, required))
            return false;
        type.required = required.value_or(false);
        if (const auto d = Attr(node, "default"))
        {
            std::string why;
            // Has to wait until type and values are final, as the default is checked against both.
            if (!CheckXdrValue(type.type, *d, type.values, why))
                return Fail(node, "The default '" + *d + "' of attribute '" + type.name + "' is not " + why);
            type.defaultValue = *d;
        }
        return true;
    }

    // Collects the element and group children of `node` into `group`, calling itself for nested
    // groups. `owner` is passed down unchanged. Comparing the address of `group` with that of the
    // owner's model tells the top level from a nested group: attribute, AttributeType and datatype
    // are passed over at the top and refused further down.
    bool CompileParticles(xmlNodePtr node, XdrParticle& group, XdrElementType& owner)
    {
        for (xmlNodePtr child = node->children; child; child = child->next)
        {
            if (!IsConstruct(child))
                continue;
            if (!InXdr(child))
                return Unsupported(child);
            if (Named(child, "element"))
            {
                if (!CheckAttributes(child, {"type", "minOccurs", "maxOccurs"}, {}))
                    return false;
                XdrParticle p;
                const auto type = Attr(child, "type");
                bool prefixed = false;
                // When ResolveRef has failed, its message is already set, and this one is dropped
                // by Fail.
                if (!type || !ResolveRef(child, *type, p.ref, prefixed))
                    return Fail(child, "element without a type");
                if (!ParseOccurs(child, "minOccurs", p.minOccurs, false) ||
                    !ParseOccurs(child, "maxOccurs", p.maxOccurs, true))
                    return false;
                // Set on the owner from any nesting depth, so an element inside a group also
                // counts when CompileElementType checks the content kind.
                owner.hasElementParticles = true;
                group.children.push_back(std::move(p));
            }
            else if (Named(child, "group"))
            {
                if (!CheckAttributes(child, {"order", "minOccurs", "maxOccurs"}, {}))
                    return false;
                XdrParticle g;
                g.isGroup = true;
                bool given = false;
                if (!ParseOrder(child, g.order, given) || !ParseOccurs(child, "minOccurs", g.minOccurs, false) ||
                    !ParseOccurs(child, "maxOccurs", g.maxOccurs, true) || !CompileParticles(child, g, owner))
                    return false;
                group.children.push_back(std::move(g));
            }
            else if (Named(child, "description"))
                continue;
            else if (&group == &owner.model &&
                     (Named(child, "attribute") || Named(child, "AttributeType") || Named(child, "datatype")))
                continue; // handled by CompileElementType
            else
                return Unsupported(child);
        }
        return !m_textError;
    }

    // Works in a fixed order: data type and local attribute types, then content, then the default
    // order, then the particles, then the attribute uses. Each step reads what earlier ones
    // settled, and the finished type enters the map at the very end.
    bool CompileElementType(xmlNodePtr node)
    {
        if (!CheckAttributes(node, {"name", "content", "order", "model"}, {"type", "values", "maxLength"}))
            return false;
        XdrElementType type;
        const auto name = Attr(node, "name");
        if (!name || name->empty())
            return Fail(node, "ElementType without a name");
        type.name = *name;
        if (m_schema.m_elementTypes.count(type.name))
            return Fail(node, "ElementType '" + type.name + "' is declared twice");
        // Read before the datatype child below, so here the child overrides the node, the reverse
        // of CompileAttributeType.
        if (!ParseDataType(node, type.type, type.values, type.maxLength))
            return false;
        // Local attribute types and data types first: attribute uses may refer to them.
        for (xmlNodePtr child = node->children; child; child = child->next)
        {
            // Text is passed over without a message in this loop; CompileParticles goes through
            // the same children later and reports it.
            if (child->type != XML_ELEMENT_NODE || !InXdr(child))
                continue;
            if (Named(child, "AttributeType"))
            {
                XdrAttributeType local;
                if (!CompileAttributeType(child, local))
                    return false;
                if (type.localAttributeTypes.count(local.name))
                    return Fail(child, "AttributeType '" + local.name + "' is declared twice");
                type.localAttributeTypes.emplace(local.name, std::move(local));
            }
            else if (Named(child, "datatype"))
            {
                if (!CheckAttributes(child, {}, {"type", "values", "maxLength"}) ||
                    !ParseDataType(child, type.type, type.values, type.maxLength))
                    return false;
            }
        }
        if (type.type == std::nullopt && !type.values.empty())
            type.type = XdrDataType::Enumeration;
        bool contentGiven = false;
        if (const auto c = Attr(node, "content"))
        {
            contentGiven = true;
            if (*c == "empty")
                type.content = XdrContent::Empty;
            else if (*c == "textOnly")
                type.content = XdrContent::TextOnly;
            else if (*c == "eltOnly")
                type.content = XdrContent::EltOnly;
            else if (*c == "mixed")
                type.content = XdrContent::Mixed;
            else
                return Fail(node, "Invalid content '" + *c + "'");
        }
        if (!contentGiven && type.type)
            type.content = XdrContent::TextOnly; // a typed element holds text
        if (const auto m = Attr(node, "model"))
        {
            if (*m == "closed")
                type.closed = true;
            else if (*m != "open")
                return Fail(node, "Invalid model '" + *m + "'");
        }
        type.model.isGroup = true;
        // Preset before ParseOrder, which overwrites it only when an order is written. The content
        // kind must be final by now: an ElementType with neither content nor data type is Mixed by
        // default and therefore gets Many, while eltOnly gets Seq.
        type.model.order = type.content == XdrContent::Mixed ? XdrOrder::Many : XdrOrder::Seq;
        bool orderGiven = false;
        if (!ParseOrder(node, type.model.order, orderGiven))
            return false;
        if (type.content == XdrContent::Mixed && orderGiven && type.model.order != XdrOrder::Many)
            return Fail(node, "ElementType '" + type.name + "' has mixed content, which needs order 'many'");
        if (!CompileParticles(node, type.model, type))
            return false;
        // Can be tested only after CompileParticles, which sets hasElementParticles.
        if (type.hasElementParticles && (type.content == XdrContent::Empty || type.content == XdrContent::TextOnly))
            return Fail(node, "ElementType '" + type.name + "' cannot list elements with content '" +
                                  (type.content == XdrContent::Empty ? "empty" : "textOnly") + "'");
        for (xmlNodePtr child = node->children; child; child = child->next)
        {
            if (child->type != XML_ELEMENT_NODE || !InXdr(child) || !Named(child, "attribute"))
                continue;
            if (!CheckAttributes(child, {"type", "default", "required"}, {}))
                return false;
            XdrAttributeUse use;
            const auto ref = Attr(child, "type");
            if (!ref || !ResolveRef(child, *ref, use.ref, use.prefixed))
                return Fail(child, "attribute without a type");
            // A local AttributeType hides a global one of the same name, but only for unprefixed
            // references; a prefixed name refers to a global declaration even if the prefix leads
            // to this schema.
            if (!use.prefixed && type.localAttributeTypes.count(use.ref.local))
                use.localType = true;
            std::optional<bool> required;
            if (!ParseRequired(child, required))
                return false;
            use.required = required;
            if (const auto d = Attr(child, "default"))
                use.defaultValue = *d;
            // The prefixed flag is part of the key because "x" and "p:x" stand for different
            // attributes in a document even when p is bound to this schema's namespace: the first
            // has no namespace there, the second has one.
            for (const auto& existing : type.attributes)
                if (existing.ref.uri == use.ref.uri && existing.ref.local == use.ref.local &&
                    existing.prefixed == use.prefixed)
                    return Fail(child, "attribute '" + *ref + "' is listed twice");
            type.attributes.push_back(std::move(use));
        }
        m_schema.m_elementTypes.emplace(type.name, std::move(type));
        // Uses *name because type.name has just been moved into the map.
        m_elementNodes.emplace(*name, node);
        return true;
    }

    // Unprefixed references must name declarations of this schema; references
    // into other schemas are resolved when a document is validated.
    bool CheckParticles(const XdrParticle& group, xmlNodePtr node)
    {
        // A reference whose URI is another namespace passes unchecked. Errors carry the line of
        // the enclosing ElementType, since particles do not keep their own node.
        for (const XdrParticle& p : group.children)
        {
            if (p.isGroup)
            {
                if (!CheckParticles(p, node))
                    return false;
            }
            else if (p.ref.uri == m_schema.m_namespace && !m_schema.m_elementTypes.count(p.ref.local))
                return Fail(node, "ElementType '" + p.ref.written + "' is used but not declared");
        }
        return true;
    }

    // Runs when both maps are complete, so declarations may stand in any order in the schema. It
    // also checks the defaults written on attribute uses, which could not be done earlier because
    // the AttributeType might not have been read.
    bool ResolveLocalReferences()
    {
        if (m_textError)
            return false;
        for (auto& [name, type] : m_schema.m_elementTypes)
        {
            xmlNodePtr node = m_elementNodes[name];
            if (!CheckParticles(type.model, node))
                return false;
            for (XdrAttributeUse& use : type.attributes)
            {
                const XdrAttributeType* declared = nullptr;
                // The name was found in this map when localType was set, so at() does not throw.
                if (use.localType)
                    declared = &type.localAttributeTypes.at(use.ref.local);
                else if (use.ref.uri == m_schema.m_namespace)
                {
                    auto it = m_schema.m_attributeTypes.find(use.ref.local);
                    if (it == m_schema.m_attributeTypes.end())
                        return Fail(node, "AttributeType '" + use.ref.written + "' is used but not declared");
                    declared = &it->second;
                }
                // `declared` stays null for a reference into another namespace; such a default is
                // not checked in this pass.
                if (declared && use.defaultValue)
                {
                    std::string why;
                    if (!CheckXdrValue(declared->type, *use.defaultValue, declared->values, why))
                        return Fail(node, "The default '" + *use.defaultValue + "' of attribute '" + use.ref.written +
                                              "' is not " + why);
                }
            }
        }
        return true;
    }

    XdrSchema& m_schema;
    std::string& m_error;
    // Never reset, so text found at any level makes the whole compilation fail.
    bool m_textError = false;
    // Lets the last pass give a line number in its messages. The nodes belong to the schema
    // document, which must stay alive until Compile returns.
    std::map<std::string, xmlNodePtr> m_elementNodes;
};

// The document is only read, and the result holds copies of its strings, no nodes. After a failure
// the half-filled schema is released with the local pointer, so a caller gets a complete schema or
// null.
std::shared_ptr<const XdrSchema> XdrSchema::Compile(xmlDocPtr doc, const std::string& ownNamespace, std::string& error)
{
    auto schema = std::make_shared<XdrSchema>();
    schema->m_namespace = ownNamespace;
    XdrSchemaCompiler compiler(*schema, error);
    if (!compiler.Compile(doc))
    {
        if (error.empty())
            error = "The schema could not be compiled";
        return nullptr;
    }
    return schema;
}

// The pointer leads into the schema's map, so it is valid as long as the schema is held. Null
// means not declared.
const XdrElementType* XdrSchema::FindElementType(const std::string& local) const
{
    auto it = m_elementTypes.find(local);
    return it == m_elementTypes.end() ? nullptr : &it->second;
}

// Covers the AttributeTypes directly under the root; local ones are kept in their XdrElementType.
const XdrAttributeType* XdrSchema::FindAttributeType(const std::string& local) const
{
    auto it = m_attributeTypes.find(local);
    return it == m_attributeTypes.end() ? nullptr : &it->second;
}
} // namespace kr70::xml
