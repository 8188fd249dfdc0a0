/*
 * Fills and empties the schema cache of the one process-wide XML loader, so a set chosen here is
 * seen by all code in the process that uses that loader.
 */
#include "support/SchemaCache.h"

#include "support/TestFiles.h"

#include "Framework/XMLLoaderImpl.h"

#include <gtest/gtest.h>

namespace testsupport
{
namespace
{
_bstr_t SchemaFolder(const std::string& set) { return _bstr_t(SourcePath("tools/schemas/" + set).c_str()); }
} // namespace

void UseSchemaSet(const std::string& set)
{
    GetXMLLoader()->Reset();
    if (!set.empty())
    {
        ASSERT_TRUE(GetXMLLoader()->LoadSchemas(SchemaFolder(set))) << set;
    }
}

SchemaCacheScope::SchemaCacheScope(const std::string& set)
{
    GetXMLLoader()->Reset();
    // A constructor cannot use ASSERT_TRUE, which returns from the function; the test goes on
    // after this failure.
    EXPECT_TRUE(GetXMLLoader()->LoadSchemas(SchemaFolder(set))) << set;
}

SchemaCacheScope::~SchemaCacheScope() { GetXMLLoader()->Reset(); }

} // namespace testsupport
