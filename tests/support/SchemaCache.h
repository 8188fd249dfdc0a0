// The process-wide XML loader's schema cache filled from the test frame's
// FDT schema folders (tools/schemas/<set>, "FDT1.2.1" or "FDT1.2").
#pragma once

#include <string>

namespace testsupport
{

// The cache holds exactly the schemas of the set; none for an empty set.
// A set that cannot be loaded fails the test.
void UseSchemaSet(const std::string& set);

// The cache holds the set for the scope (what it held before is dropped) and
// is emptied at its end.
class SchemaCacheScope
{
public:
    explicit SchemaCacheScope(const std::string& set = "FDT1.2.1");
    ~SchemaCacheScope();
    SchemaCacheScope(const SchemaCacheScope&) = delete;
    SchemaCacheScope& operator=(const SchemaCacheScope&) = delete;
};

} // namespace testsupport
