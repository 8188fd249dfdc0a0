#include "FrameTestSupport.h"

namespace frametest
{
namespace
{
// The process-wide logger writes a file at level 5, so that tests can read
// what the library logs.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new testsupport::ProcessLogEnvironment);
} // namespace
} // namespace frametest
