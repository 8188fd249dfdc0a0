#include "DocumentsTestSupport.h"

#include <gtest/gtest.h>

namespace doctest
{
namespace
{
// Every entry of the library's log is read by the tests: a file at level 5.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new testsupport::ProcessLogEnvironment);
} // namespace

std::string FixturePath(const std::string& relative)
{
    return std::string(KR70_DOCUMENTS_FIXTURES) + "/" + relative;
}
} // namespace doctest
