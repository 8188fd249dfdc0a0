// The shared icons: loaded once per library from the icon library, handed out
// by id, freed with the last user; a missing library gives no icons and is
// not retried while users remain.
#include "UI/Contracts/SharedIcons.h"

#include "Platform/CommCtrl.h"
#include "Platform/WinResource.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{

// Runs the test in a folder of its own, where a bare library name is found.
class SharedIconsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder.Path());
    }
    void TearDown() override
    {
        while (m_users-- > 0)
            CSharedIcons::Release();
        std::filesystem::current_path(m_previous);
    }
    // An icon library with icons 1 to 37 but for `missing`, and icon 40.
    void WriteLibrary(int missing)
    {
        std::string text = "KR70-RESOURCES 1\n";
        for (int id = 1; id <= 37; ++id)
        {
            if (id != missing)
                text += "ICON " + std::to_string(id) + " 16 16\n";
        }
        text += "ICON 40 16 16\n";
        m_folder.WriteFile("NexaResources.dll", text);
    }
    void Acquire()
    {
        CSharedIcons::Acquire();
        ++m_users;
    }
    void Release()
    {
        CSharedIcons::Release();
        --m_users;
    }
    static DWORD LiveUserObjects() { return GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS); }

    testsupport::TempFolder m_folder{"kr70-icons"};
    std::filesystem::path m_previous;
    int m_users = 0;
};

TEST_F(SharedIconsTest, FirstUserLoadsIconsOneToThirtySevenAtSixteenPixels)
{
    WriteLibrary(14);
    Acquire();
    for (int id = 1; id <= 37; ++id)
    {
        const HICON icon = CSharedIcons::GetIcon(id);
        if (id == 14)
        {
            EXPECT_EQ(icon, nullptr) << "an id the library lacks has no icon";
            continue;
        }
        ASSERT_NE(icon, nullptr) << id;
        EXPECT_EQ(Kr70GetIconResourceId(icon), id);
        int cx = 0;
        int cy = 0;
        ASSERT_TRUE(Kr70GetIconSize(icon, &cx, &cy));
        EXPECT_EQ(cx, 16);
        EXPECT_EQ(cy, 16);
    }
    for (int id : {0, 38, 40, -1})
        EXPECT_EQ(CSharedIcons::GetIcon(id), nullptr) << "only 1 to 37 are loaded: " << id;
}

TEST_F(SharedIconsTest, IconsLiveFromTheFirstAcquireToTheLastRelease)
{
    WriteLibrary(0);
    const DWORD before = LiveUserObjects();
    Acquire();
    const HICON icon = CSharedIcons::GetIcon(5);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LiveUserObjects(), before + 37);
    Acquire(); // a second control shares the same handles
    EXPECT_EQ(CSharedIcons::GetIcon(5), icon);
    EXPECT_EQ(LiveUserObjects(), before + 37);
    Release();
    EXPECT_EQ(CSharedIcons::GetIcon(5), icon) << "one user remains";
    Release();
    EXPECT_EQ(CSharedIcons::GetIcon(5), nullptr);
    EXPECT_EQ(LiveUserObjects(), before) << "every icon destroyed";
    // The library was freed as well: a new one in its place is read afresh.
    WriteLibrary(5);
    Acquire();
    EXPECT_EQ(CSharedIcons::GetIcon(5), nullptr);
    EXPECT_NE(CSharedIcons::GetIcon(6), nullptr);
}

TEST_F(SharedIconsTest, ReleaseWithoutAcquireLeaksNoIcons)
{
    WriteLibrary(0);
    const DWORD before = LiveUserObjects();
    Release(); // one Release too many
    Acquire(); // the count is back at 0: this one loads
    Acquire(); // and so does this one, over the icons already there
    EXPECT_EQ(LiveUserObjects(), before + 37);
    Release();
    EXPECT_EQ(LiveUserObjects(), before);
    EXPECT_EQ(CSharedIcons::GetIcon(1), nullptr);
}

TEST_F(SharedIconsTest, MissingLibraryGivesNoIconsAndIsNotRetriedWhileUsersRemain)
{
    Acquire(); // no library anywhere
    EXPECT_FALSE(CSharedIcons::LoadResourceLibrary());
    for (int id : {1, 16, 37})
        EXPECT_EQ(CSharedIcons::GetIcon(id), nullptr) << id;
    WriteLibrary(0);
    Acquire(); // the library appeared, but the second user does not load
    EXPECT_EQ(CSharedIcons::GetIcon(1), nullptr);
    Release();
    Release();
    Acquire(); // a new first user loads it
    EXPECT_NE(CSharedIcons::GetIcon(1), nullptr);
}

TEST_F(SharedIconsTest, MalformedLibraryCountsAsMissing)
{
    m_folder.WriteFile("NexaResources.dll", "MZ this is no resource library\n");
    Acquire();
    EXPECT_EQ(CSharedIcons::GetIcon(1), nullptr);
}

TEST_F(SharedIconsTest, ShippedLibraryHasEveryStateIcon)
{
    std::filesystem::copy_file(KR70_PICTURES_DIR "/Controls/NexaResources.dll",
                               m_folder.Path() / "NexaResources.dll");
    Acquire();
    for (int id = 1; id <= 37; ++id)
        EXPECT_EQ(Kr70GetIconResourceId(CSharedIcons::GetIcon(id)), id) << id;
}

} // namespace
