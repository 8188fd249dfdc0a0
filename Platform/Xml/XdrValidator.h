// XdrValidator: validates a libxml2 document against the XDR schemas of a
// schema collection. Every element whose namespace has a schema is checked
// (declaration, attributes, content model, text type); attributes of a
// namespace with a schema must be declared there. Declared attribute
// defaults are written into the document when asked. Stops at the first
// failure and reports it with a reason naming the element.
#pragma once

#include "Platform/WinTypes.h"

#include <libxml/tree.h>

#include <map>
#include <memory>
#include <string>

namespace kr70::xml
{
class XdrSchema;

// The schemas a validation uses, by namespace URI.
using XdrSchemaSet = std::map<std::string, std::shared_ptr<const XdrSchema>, std::less<>>;

struct XdrFailure
{
    LONG code = 0;
    std::string reason;
    xmlNodePtr node = nullptr; // where it failed
};

class XdrValidator
{
public:
    explicit XdrValidator(const XdrSchemaSet& schemas) noexcept : m_schemas(schemas) {}

    // True when the document is valid. With `fillDefaults` the missing
    // attributes that have a declared default are added.
    bool Validate(xmlDocPtr doc, bool fillDefaults, XdrFailure& failure);

    // True when any element or attribute of the document is in a namespace of the set.
    static bool UsesSchemas(xmlDocPtr doc, const XdrSchemaSet& schemas);

private:
    const XdrSchemaSet& m_schemas;
};
} // namespace kr70::xml
