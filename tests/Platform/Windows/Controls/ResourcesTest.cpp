// Module resources registered in code, resource packs loaded as data files,
// icons, image lists, the system version and the count of live objects.
#include "ControlsFixture.h"

#include "Platform/Module.h"
#include "Platform/WideText.h"
#include "Platform/WinResource.h"

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace
{

using namespace controls_test;

// The tests look up icons, bitmaps and strings by number from two sources: tables registered under
// a module handle, and text packs written to a temporary folder and loaded as data files. Both
// sources answer to the same loading calls, so the tests compare ids, sizes, pixels and error
// codes. The tables are registered before each test and removed after it, and a test that
// unregisters them itself must register them again before it can load from them. Object counts
// belong to the whole process, so they are compared with a number taken earlier in the same test.
const Kr70IconResource kIcons[] = {{202, 32, 32}, {20, 16, 16}};
const Kr70BitmapResource kBitmaps[] = {{102, 16, 15}};
// The first string has 11 characters, more than the 8-character buffer it is loaded into below;
// the second has 34 and is read in place.
const Kr70StringResource kStrings[] = {{100, u"KR70 online"}, {27, u"This button is currently disabled!"}};

HMODULE ThisModule()
{
    // A function's address is unique in the process and the same on each call, so it can serve as
    // a module key without loading a library.
    return reinterpret_cast<HMODULE>(&ThisModule);
}

class ResourcesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here makes the test framework skip the test body, so no test runs
        // without its tables.
        ASSERT_TRUE(Kr70RegisterModuleResources(ThisModule(), Kr70ModuleResources{kIcons, kBitmaps, kStrings}));
        // The process id and the test name keep test runs at the same time from sharing a folder.
        folder = std::filesystem::temp_directory_path() /
                 ("kr70-resources-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        Kr70UnregisterModuleResources(ThisModule());
        std::filesystem::remove_all(folder);
    }
    // Binary mode keeps the line endings exactly as given, which matters for packs that mix them.
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // before its path is returned.
    std::u16string Write(const std::string& name, const std::string& contents)
    {
        std::ofstream(folder / name, std::ios::binary) << contents;
        return Utf8ToWide((folder / name).string());
    }

    std::filesystem::path folder;
};

TEST_F(ResourcesTest, IconsLoadFromTheModuleAtTheAskedSizeAndKnowTheirId)
{
    struct Case
    {
        int cx, cy;
        UINT flags;
        int width, height;
    };
    // Icon 202 is registered as 32 x 32, so the first case shows that an asked size of 16 x 16
    // wins over the resource's own.
    const Case cases[] = {
        {16, 16, LR_DEFAULTCOLOR, 16, 16},
        {0, 0, LR_DEFAULTCOLOR, 32, 32}, // the resource's own size
        {0, 0, LR_DEFAULTSIZE, KR70_SYSTEM_ICON_SIZE, KR70_SYSTEM_ICON_SIZE},
    };
    for (const Case& test : cases)
    {
        HICON icon = static_cast<HICON>(LoadImageW(ThisModule(), MAKEINTRESOURCEW(202), IMAGE_ICON, test.cx, test.cy,
                                                   test.flags));
        ASSERT_NE(icon, nullptr);
        int cx = 0, cy = 0;
        ASSERT_TRUE(Kr70GetIconSize(icon, &cx, &cy));
        EXPECT_EQ(cx, test.width);
        EXPECT_EQ(cy, test.height);
        EXPECT_EQ(Kr70GetIconResourceId(icon), 202);
        EXPECT_TRUE(DestroyIcon(icon));
        EXPECT_FALSE(DestroyIcon(icon)); // gone
        // A destroyed handle is no longer known, and an unknown handle has the id -1.
        EXPECT_EQ(Kr70GetIconResourceId(icon), -1);
    }

    // No icon is registered under 5. The error is read straight after the failed call, before
    // another call can change it.
    EXPECT_EQ(LoadImageW(ThisModule(), MAKEINTRESOURCEW(5), IMAGE_ICON, 16, 16, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);

    // Shared icons: one handle, never destroyed.
    HICON shared = LoadIconW(ThisModule(), MAKEINTRESOURCEW(20));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(LoadIconW(ThisModule(), MAKEINTRESOURCEW(20)), shared);
    // Destroying a shared icon reports success but leaves it alive, as the id below still shows.
    EXPECT_TRUE(DestroyIcon(shared));
    EXPECT_EQ(Kr70GetIconResourceId(shared), 20);

    // A copy of a shared icon is a separate icon that keeps the resource id, and the caller has to
    // destroy it.
    HICON copy = static_cast<HICON>(CopyImage(shared, IMAGE_ICON, 16, 16, 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, shared);
    EXPECT_EQ(Kr70GetIconResourceId(copy), 20);
    EXPECT_TRUE(DestroyIcon(copy));

    // A bitmap resource through the drawing layer's loader.
    HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(ThisModule(), MAKEINTRESOURCEW(102), IMAGE_BITMAP, 0, 0, 0));
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    // GetObjectW returns the number of bytes it filled in, so the full structure size means
    // success.
    ASSERT_EQ(GetObjectW(bitmap, sizeof(info), &info), static_cast<int>(sizeof(info)));
    EXPECT_EQ(info.bmWidth, 16);
    EXPECT_EQ(info.bmHeight, 15);
    DeleteObject(bitmap);
}

TEST_F(ResourcesTest, StringsAndResourcesAreFoundByIdAndCutToTheBuffer)
{
    WCHAR buffer[8] = {};
    // Eight characters of room leave seven for text and one for the terminator, so "KR70 online"
    // is cut to "KR70 on".
    EXPECT_EQ(LoadStringW(ThisModule(), 100, buffer, 8), 7);
    EXPECT_EQ(std::u16string(buffer), u"KR70 on");
    EXPECT_EQ(LoadStringW(ThisModule(), 101, buffer, 8), 0);
    // A missing string also empties the buffer, which still held the text of the previous load.
    EXPECT_EQ(buffer[0], 0);
    const WCHAR* direct = nullptr;
    // With a size of 0 the buffer argument is really the address of a pointer, which is set to the
    // stored text, and the result is the full length. Such text need not end in a terminator, so
    // only a counted part is compared.
    EXPECT_EQ(LoadStringW(ThisModule(), 27, reinterpret_cast<LPWSTR>(&direct), 0), 34);
    EXPECT_EQ(std::u16string(direct, 4), u"This");

    EXPECT_NE(FindResourceW(ThisModule(), MAKEINTRESOURCEW(202), RT_GROUP_ICON), nullptr);
    EXPECT_NE(FindResourceW(ThisModule(), MAKEINTRESOURCEW(102), RT_BITMAP), nullptr);
    // String resources are found by block, not singly: 16 ids to a block, counted from 1. String
    // 100 is in block 100 / 16 + 1 = 7, which covers ids 96 to 111.
    EXPECT_NE(FindResourceW(ThisModule(), MAKEINTRESOURCEW(100 / 16 + 1), RT_STRING), nullptr);
    // The type is part of the key: 102 exists as a bitmap but not as an icon.
    EXPECT_EQ(FindResourceW(ThisModule(), MAKEINTRESOURCEW(102), RT_ICON), nullptr);
    EXPECT_EQ(FindResourceW(ThisModule(), MAKEINTRESOURCEW(104), RT_DIALOG), nullptr);
    // A module without registered resources.
    EXPECT_EQ(LoadStringW(reinterpret_cast<HMODULE>(&LoadStringW), 100, buffer, 8), 0);
}

// The pack deliberately mixes a comment line, both kinds of line ending and hex digits in both
// cases, so one successful load covers them all.
TEST_F(ResourcesTest, AResourcePackLoadsAsADataFileUntilFreed)
{
    // Icon 30 has a 2 x 2 picture: opaque red, transparent, opaque blue, half-transparent green.
    const std::u16string path = Write("Pack.dll", "KR70-RESOURCES 1\n"
                                                  "# state icons\n"
                                                  "ICON 34 16 16\r\n"
                                                  "ICON 29 16 16\n"
                                                  "ICON 30 2 2 FFFF000000000000FF0000fF8000ff00\n"
                                                  "BITMAP 7 32 16\n"
                                                  "STRING 5 Hello world\n");
    // Paths may use the other separator.
    std::u16string windowsPath = path;
    std::replace(windowsPath.begin(), windowsPath.end(), u'/', u'\\');
    HMODULE pack = LoadLibraryExW(windowsPath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(pack, nullptr);

    HICON icon = static_cast<HICON>(LoadImageW(pack, MAKEINTRESOURCEW(34), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(Kr70GetIconResourceId(icon), 34);
    EXPECT_TRUE(Kr70GetIconPixels(icon).empty()); // an icon without a picture
    EXPECT_EQ(LoadImageW(pack, MAKEINTRESOURCEW(35), IMAGE_ICON, 16, 16, 0), nullptr);
    // An icon with a picture gives its pixels (COLORREF, alpha in the high byte) at its own
    // size, and scaled to the size it was loaded at, nearest pixel.
    HICON pictured = static_cast<HICON>(LoadImageW(pack, MAKEINTRESOURCEW(30), IMAGE_ICON, 0, 0, 0));
    ASSERT_NE(pictured, nullptr);
    // The pack writes alpha, red, green, blue, while a COLORREF has red in its lowest byte, so red
    // and blue change places: FFFF0000 becomes 0xFF0000FF and FF0000FF becomes 0xFFFF0000. The
    // half-transparent green, 8000FF00, stays the same.
    EXPECT_EQ(Kr70GetIconPixels(pictured), (std::vector<COLORREF>{0xFF0000FFu, 0, 0xFFFF0000u, 0x8000FF00u}));
    HICON larger = static_cast<HICON>(LoadImageW(pack, MAKEINTRESOURCEW(30), IMAGE_ICON, 4, 2, 0));
    ASSERT_NE(larger, nullptr);
    // Going from 2 x 2 to 4 x 2 doubles only the width, so each pixel appears twice within its row
    // and no row is repeated.
    EXPECT_EQ(Kr70GetIconPixels(larger),
              (std::vector<COLORREF>{0xFF0000FFu, 0xFF0000FFu, 0, 0, 0xFFFF0000u, 0xFFFF0000u, 0x8000FF00u, 0x8000FF00u}));
    EXPECT_TRUE(DestroyIcon(pictured));
    EXPECT_TRUE(DestroyIcon(larger));
    WCHAR text[32] = {};
    // The text of a string runs to the end of its line, inner space included: 11 characters.
    EXPECT_EQ(LoadStringW(pack, 5, text, 32), 11);
    EXPECT_EQ(std::u16string(text), u"Hello world");
    // The program's resources are not the pack's.
    EXPECT_EQ(LoadImageW(pack, MAKEINTRESOURCEW(202), IMAGE_ICON, 16, 16, 0), nullptr);

    // The icon outlives the library, as icons do.
    EXPECT_TRUE(FreeLibrary(pack));
    // The first call already released the pack, so the handle no longer names a module.
    EXPECT_FALSE(FreeLibrary(pack));
    EXPECT_EQ(LoadImageW(pack, MAKEINTRESOURCEW(34), IMAGE_ICON, 16, 16, 0), nullptr);
    EXPECT_EQ(Kr70GetIconResourceId(icon), 34);
    EXPECT_TRUE(DestroyIcon(icon));
}

// Shared icons belong to their module: they go when it is freed or unregistered,
// and a module loaded later gets icons of its own, never a handle of the old one.
TEST_F(ResourcesTest, SharedIconsGoWithTheirModule)
{
    const std::u16string path = Write("Pack.dll", "KR70-RESOURCES 1\nICON 34 16 16\n");
    // The same file is loaded again each round, so an icon remembered from an earlier round would
    // show up here, even if the new module received the same handle value.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        HMODULE pack = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(pack, nullptr);
        HICON shared = static_cast<HICON>(LoadImageW(pack, MAKEINTRESOURCEW(34), IMAGE_ICON, 16, 16, LR_SHARED));
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(LoadImageW(pack, MAKEINTRESOURCEW(34), IMAGE_ICON, 16, 16, LR_SHARED), shared);
        EXPECT_EQ(Kr70GetIconResourceId(shared), 34);
        EXPECT_TRUE(FreeLibrary(pack));
        EXPECT_EQ(Kr70GetIconResourceId(shared), -1) << "the shared icon went with its pack";
    }

    HICON program = LoadIconW(ThisModule(), MAKEINTRESOURCEW(20));
    ASSERT_NE(program, nullptr);
    Kr70UnregisterModuleResources(ThisModule());
    EXPECT_EQ(Kr70GetIconResourceId(program), -1);
    // The tables are needed again for the load below, which must make a new icon under a new
    // handle.
    ASSERT_TRUE(Kr70RegisterModuleResources(ThisModule(), Kr70ModuleResources{kIcons, kBitmaps, kStrings}));
    HICON again = LoadIconW(ThisModule(), MAKEINTRESOURCEW(20));
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, program);
    EXPECT_EQ(Kr70GetIconResourceId(again), 20);
}

TEST_F(ResourcesTest, MissingOrMalformedPacksAndOtherLoadsAreRefused)
{
    struct Case
    {
        const char* name;
        const char* contents; // null: no file
        DWORD flags;
        DWORD error;
    };
    // Apart from the missing file and the last case, each pack breaks one rule of the format. An
    // id must fit in 16 bits, so 70000 is too large; a 1 x 2 picture needs 16 hex digits, so 8 are
    // too few; and a bitmap line takes no picture. The last pack has a valid header and is refused
    // only for its flags, which do not ask for a data file.
    const Case cases[] = {
        {"Missing.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE, ERROR_FILE_NOT_FOUND},
        {"NoHeader.dll", "ICON 1 16 16\n", LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_FORMAT},
        {"Empty.dll", "", LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_FORMAT},
        {"BadKind.dll", "KR70-RESOURCES 1\nCURSOR 1 16 16\n", LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_FORMAT},
        {"BadSize.dll", "KR70-RESOURCES 1\nICON 1 0 16\n", LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_FORMAT},
        {"Huge.dll", "KR70-RESOURCES 1\nICON 1 99999 16\n", LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_FORMAT},
        {"BadId.dll", "KR70-RESOURCES 1\nICON 70000 16 16\n", LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_FORMAT},
        {"Trailing.dll", "KR70-RESOURCES 1\nICON 1 16 16 x\n", LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_FORMAT},
        {"ShortPicture.dll", "KR70-RESOURCES 1\nICON 1 1 2 FF000000\n", LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_FORMAT},
        {"NotHex.dll", "KR70-RESOURCES 1\nICON 1 1 1 FF00000G\n", LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_FORMAT},
        {"AfterPicture.dll", "KR70-RESOURCES 1\nICON 1 1 1 FF000000 x\n", LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_FORMAT},
        {"BitmapPicture.dll", "KR70-RESOURCES 1\nBITMAP 1 1 1 FF000000\n", LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_FORMAT},
        {"Code.dll", "KR70-RESOURCES 1\n", 0, ERROR_NOT_SUPPORTED},
    };
    for (const Case& test : cases)
    {
        // With null contents the path is built but nothing is written, so the load meets a file
        // that does not exist.
        const std::u16string path =
            test.contents != nullptr ? Write(test.name, test.contents) : Utf8ToWide((folder / test.name).string());
        EXPECT_EQ(LoadLibraryExW(path.c_str(), nullptr, test.flags), nullptr) << test.name;
        EXPECT_EQ(GetLastError(), test.error) << test.name;
    }
    EXPECT_EQ(LoadLibraryExW(nullptr, nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
    EXPECT_FALSE(FreeLibrary(ThisModule())); // a code module is not freed here
}

TEST_F(ResourcesTest, ImageListsKeepTheIconsTheyWereGiven)
{
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 5, 2);
    ASSERT_NE(list, nullptr);
    // Taken after the list was made, so the list itself is in this number. That is why the count
    // ends one lower once the list is destroyed.
    const DWORD gdiBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    HICON icon = static_cast<HICON>(LoadImageW(ThisModule(), MAKEINTRESOURCEW(20), IMAGE_ICON, 16, 16, 0));
    // Index -1 appends and returns the new index, while an existing index replaces that image in
    // place.
    EXPECT_EQ(ImageList_ReplaceIcon(list, -1, icon), 0);
    EXPECT_EQ(ImageList_AddIcon(list, icon), 1);
    DestroyIcon(icon); // the list keeps its own copy
    HICON other = static_cast<HICON>(LoadImageW(ThisModule(), MAKEINTRESOURCEW(202), IMAGE_ICON, 16, 16, 0));
    EXPECT_EQ(ImageList_ReplaceIcon(list, 0, other), 0);
    // The list holds two images, so index 5 is out of range, although the list was created with
    // room for five.
    EXPECT_EQ(ImageList_ReplaceIcon(list, 5, other), -1);
    EXPECT_EQ(ImageList_ReplaceIcon(list, -1, nullptr), -1);
    DestroyIcon(other);

    // The bitmap is stretched to 48 x 16, which makes 48 / 16 = 3 images for a list 16 wide. The
    // result of adding them is the index of the first, 2, after the two icons.
    HBITMAP strip = static_cast<HBITMAP>(LoadImageW(ThisModule(), MAKEINTRESOURCEW(102), IMAGE_BITMAP, 48, 16, 0));
    EXPECT_EQ(ImageList_AddMasked(list, strip, 0), 2); // three images side by side
    DeleteObject(strip);
    EXPECT_EQ(ImageList_AddMasked(list, strip, 0), -1); // deleted bitmap

    const auto images = Kr70GetImageListImages(list);
    ASSERT_EQ(images.size(), 5u);
    // Image 0 now carries the id of the icon that replaced it, image 1 keeps its id though its
    // source icon is destroyed, and images cut from a bitmap have no icon id.
    EXPECT_EQ(images[0].iconId, 202);
    EXPECT_EQ(images[1].iconId, 20);
    EXPECT_EQ(images[2].iconId, -1);
    EXPECT_EQ(ImageList_GetImageCount(list), 5);
    // Index -1 removes all images but keeps the list, so the GDI count below is unchanged.
    EXPECT_TRUE(ImageList_Remove(list, -1));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdiBefore);

    EXPECT_TRUE(ImageList_Destroy(list));
    EXPECT_FALSE(ImageList_Destroy(list));
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdiBefore - 1);
    // A list needs a width above zero.
    EXPECT_EQ(ImageList_Create(0, 16, 0, 1, 1), nullptr);
}

TEST_F(ResourcesTest, GuiResourcesCountLiveWindowsIconsAndCountedObjects)
{
    // The common controls must be registered before a tree view window can be created.
    InitCommonControls();
    HANDLE self = GetCurrentProcess();
    const DWORD user = GetGuiResources(self, GR_USEROBJECTS);
    const DWORD gdi = GetGuiResources(self, GR_GDIOBJECTS);

    HWND tree = CreateWindowExW(0, WC_TREEVIEWW, nullptr, 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HICON icon = static_cast<HICON>(LoadImageW(ThisModule(), MAKEINTRESOURCEW(20), IMAGE_ICON, 16, 16, 0));
    Kr70CountGuiObject(Kr70GuiObjectKind::Gdi, 3);
    // The window and the icon are one user object each. The GDI count rises only by the 3 added by
    // hand, so neither of them counts there.
    EXPECT_EQ(GetGuiResources(self, GR_USEROBJECTS), user + 2);
    EXPECT_EQ(GetGuiResources(self, GR_GDIOBJECTS), gdi + 3);

    DestroyWindow(tree);
    DestroyIcon(icon);
    // A negative count takes back what was added, so both totals must return to where they began.
    Kr70CountGuiObject(Kr70GuiObjectKind::Gdi, -3);
    EXPECT_EQ(GetGuiResources(self, GR_USEROBJECTS), user);
    EXPECT_EQ(GetGuiResources(self, GR_GDIOBJECTS), gdi);
    // A null process and an unknown kind of object both give 0.
    EXPECT_EQ(GetGuiResources(nullptr, GR_USEROBJECTS), 0u);
    EXPECT_EQ(GetGuiResources(self, 7), 0u);

    OSVERSIONINFOW version{};
    EXPECT_FALSE(GetVersionExW(&version)); // the size field must be set
    version.dwOSVersionInfoSize = sizeof(version);
    ASSERT_TRUE(GetVersionExW(&version));
    EXPECT_EQ(version.dwPlatformId, VER_PLATFORM_WIN32_NT);
    // Only a lower bound is checked, so the test does not depend on one exact system version.
    EXPECT_GE(version.dwMajorVersion, 6u);
}

} // namespace
