/*
 * Checks that a temporary folder creates nested files on request and vanishes with its object, and
 * that a temporary registry keeps its file in its own folder.
 */
#include "support/TempFolder.h"
#include "support/TempRegistry.h"

#include <gtest/gtest.h>

using namespace testsupport;

TEST(TempFolder, HoldsWrittenFilesAndIsRemovedAtTheEnd)
{
    // Declared outside the inner block so the path outlives the folder object.
    std::filesystem::path kept;
    {
        TempFolder folder;
        ASSERT_FALSE(folder.Path().empty());
        kept = folder.Path();
        const auto file = folder.WriteFile("XML/DTMSettings.xml", "<Settings/>");
        EXPECT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(kept / "XML" / "DTMSettings.xml", file);
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(TempRegistry, SelectsAFileOfItsOwn)
{
    TempRegistry registry;
    EXPECT_EQ(S_OK, registry.SetUpResult());
    EXPECT_EQ(registry.Folder() / "registry", std::filesystem::path(registry.Path()));
}
