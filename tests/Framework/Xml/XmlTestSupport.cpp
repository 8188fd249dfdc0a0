#include "XmlTestSupport.h"

#include <gtest/gtest.h>

namespace xmltest
{
namespace
{
// The process-wide logger writes a file at level 5, so that tests can read
// what the library logs.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new testsupport::ProcessLogEnvironment);
} // namespace

std::string FixturePath(const std::string& relative) { return std::string(KR70_XML_FIXTURES) + "/" + relative; }
} // namespace xmltest
