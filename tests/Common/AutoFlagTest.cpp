/*
 * Checks that a guard sets the bool it refers to when built and clears it when destroyed, however
 * its scope is left.
 */
#include "Common/AutoFlag.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
TEST(AutoFlag, FlagIsTrueInsideTheScopeAndFalseAfterItAlsoOnAnException)
{
    bool flag = false;
    {
        CAutoFlag guard(flag);
        EXPECT_TRUE(flag);
        EXPECT_TRUE(guard.IsSet());
    }
    EXPECT_FALSE(flag);

    try
    {
        CAutoFlag guard(flag);
        // Unwinding destroys the guard before the handler runs, so the check there already sees
        // false.
        throw std::runtime_error("leave");
    }
    catch (const std::runtime_error&)
    {
        EXPECT_FALSE(flag);
    }
}

TEST(AutoFlag, InnerGuardEndingClearsTheFlagAlthoughTheOuterOneLives)
{
    bool flag = true; // any earlier value is overwritten, not restored
    CAutoFlag outer(flag);
    {
        CAutoFlag inner(flag);
        EXPECT_TRUE(outer.IsSet());
    }
    EXPECT_FALSE(flag);
    // IsSet follows the shared bool, so outer reports false while it still lives.
    EXPECT_FALSE(outer.IsSet());
}
} // namespace
