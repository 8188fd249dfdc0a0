// XdrSchema: an XDR schema ("urn:schemas-microsoft-com:xml-data") compiled
// for validation. Compile accepts the constructs the validator implements
// (Schema, ElementType, AttributeType, element, attribute, group, datatype,
// description; content, order, model, minOccurs, maxOccurs, required,
// default, dt:type, dt:values, dt:maxLength) and refuses anything else with a
// message naming the construct and its line. Immutable after compilation and
// shared by every document that validates against it, on any thread.
#pragma once

#include "Platform/Xml/XdrDataType.h"

#include <libxml/tree.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kr70::xml
{
// A reference to a declaration: the namespace of the schema that declares it
// (the referring schema's own namespace for unprefixed names) and its name.
struct XdrRef
{
    std::string uri;
    std::string local;
    std::string written; // as in the schema, for messages
};

struct XdrAttributeType
{
    std::string name;
    XdrDataType type = XdrDataType::String;
    std::vector<std::string> values; // dt:values
    std::optional<std::string> defaultValue;
    bool required = false;
    long maxLength = -1;
};

struct XdrAttributeUse
{
    XdrRef ref;
    bool prefixed = false;      // "fdt:x": the instance attribute carries that namespace; else it has none
    bool localType = false;     // the AttributeType is declared inside the ElementType
    std::optional<std::string> defaultValue; // overrides the type's
    std::optional<bool> required;            // overrides the type's
};

enum class XdrContent
{
    Empty,
    TextOnly,
    EltOnly,
    Mixed,
};
enum class XdrOrder
{
    Seq,
    One,
    Many,
};

struct XdrParticle
{
    bool isGroup = false;
    XdrRef ref; // element particles
    XdrOrder order = XdrOrder::Seq;
    long minOccurs = 1;
    long maxOccurs = 1; // -1: unbounded
    std::vector<XdrParticle> children;
};

struct XdrElementType
{
    std::string name;
    XdrContent content = XdrContent::Mixed;
    bool closed = false;
    std::optional<XdrDataType> type;
    std::vector<std::string> values;
    long maxLength = -1;
    XdrParticle model; // a group
    bool hasElementParticles = false;
    std::vector<XdrAttributeUse> attributes;
    std::map<std::string, XdrAttributeType> localAttributeTypes;
};

class XdrSchema
{
public:
    static constexpr const char* kXdrNamespace = "urn:schemas-microsoft-com:xml-data";
    static constexpr const char* kDataTypesNamespace = "urn:schemas-microsoft-com:datatypes";

    // `ownNamespace` is the namespace the schema is added under ("x-schema:File.xml").
    // Null with `error` set when the document is no schema this validator accepts.
    static std::shared_ptr<const XdrSchema> Compile(xmlDocPtr doc, const std::string& ownNamespace, std::string& error);

    const std::string& Namespace() const noexcept { return m_namespace; }
    const XdrElementType* FindElementType(const std::string& local) const;
    const XdrAttributeType* FindAttributeType(const std::string& local) const;

private:
    friend class XdrSchemaCompiler;
    std::string m_namespace;
    std::map<std::string, XdrElementType> m_elementTypes;
    std::map<std::string, XdrAttributeType> m_attributeTypes;
};
} // namespace kr70::xml
