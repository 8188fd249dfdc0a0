// The shipped pictures drawn by the build, read back as the libraries read
// them: branding bitmaps from files, the icon library as a data file.
#include "Platform/CommCtrl.h"
#include "Platform/WinGdi.h"
#include "Platform/WinResource.h"
#include "Platform/WideText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{

std::vector<std::uint8_t> ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

SIZE BitmapSize(HANDLE bitmap)
{
    BITMAP info{};
    if (GetObjectW(bitmap, sizeof info, &info) != int(sizeof info))
        return SIZE{-1, -1};
    return SIZE{info.bmWidth, info.bmHeight};
}

TEST(ShippedPictures, BrandingBitmapsLoadAtTheirSizes)
{
    struct Case
    {
        const char* path; // as XML/DTMInfo.xml writes it
        LONG width;
        LONG height;
    } cases[] = {
        {"Images\\TarvonixLogo.bmp", 160, 48},
        {"Images\\KR70.bmp", 48, 64},
        {"Images\\KR70Large.bmp", 300, 100},
    };
    const std::u16string folder = Utf8ToWide(KR70_PICTURES_DIR "/Branding/");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const std::u16string path = folder + Utf8ToWide(c.path);
        HANDLE bitmap = LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                                   LR_LOADFROMFILE | LR_CREATEDIBSECTION | LR_DEFAULTSIZE);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(BitmapSize(bitmap).cx, c.width);
        EXPECT_EQ(BitmapSize(bitmap).cy, c.height);
        DeleteObject(bitmap);
    }
    // The identification area's fitting at picture height 50: 300 x 100 is shown 150 x 50.
    const std::u16string large = folder + u"Images\\KR70Large.bmp";
    HANDLE fitted = LoadImageW(nullptr, large.c_str(), IMAGE_BITMAP, 150, 50, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    ASSERT_NE(fitted, nullptr);
    EXPECT_EQ(BitmapSize(fitted).cx, 150);
    EXPECT_EQ(BitmapSize(fitted).cy, 50);
    DeleteObject(fitted);
    // The device icon is an icon file with a 16 x 16 and a 32 x 32 image.
    const auto ico = ReadAll(KR70_PICTURES_DIR "/Branding/Images/KR70.ico");
    ASSERT_GE(ico.size(), 38u);
    EXPECT_EQ(ico[2], 1);  // type: icon
    EXPECT_EQ(ico[4], 2);  // two images
    EXPECT_EQ(ico[6], 16);
    EXPECT_EQ(ico[22], 32);
}

TEST(ShippedPictures, IconLibraryLoadsAsADataFileWithIconsOneToThirtySeven)
{
    const std::u16string path = Utf8ToWide(KR70_PICTURES_DIR "/Controls/NexaResources.dll");
    HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(library, nullptr);
    std::set<std::vector<COLORREF>> pictures;
    for (int id = 1; id <= 37; ++id)
    {
        SCOPED_TRACE(id);
        HICON icon = static_cast<HICON>(LoadImageW(library, MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(Kr70GetIconResourceId(icon), id);
        int cx = 0;
        int cy = 0;
        ASSERT_TRUE(Kr70GetIconSize(icon, &cx, &cy));
        EXPECT_EQ(cx, 16);
        EXPECT_EQ(cy, 16);
        // Each icon has a picture of its own, with something to see on it.
        const std::vector<COLORREF> pixels = Kr70GetIconPixels(icon);
        ASSERT_EQ(pixels.size(), 256u);
        EXPECT_GE(std::count_if(pixels.begin(), pixels.end(), [](COLORREF p) { return (p >> 24) == 0xFF; }), 16);
        EXPECT_TRUE(pictures.insert(pixels).second);
        EXPECT_TRUE(DestroyIcon(icon));
    }
    EXPECT_EQ(LoadImageW(library, MAKEINTRESOURCEW(38), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR), nullptr);
    EXPECT_TRUE(FreeLibrary(library));

    // The control libraries' toolbox bitmap is 16 x 15.
    const auto toolbox = ReadAll(KR70_PICTURES_DIR "/Controls/Toolbox.bmp");
    HBITMAP bitmap = Kr70CreateBitmapFromBmp(toolbox.data(), toolbox.size(), 0, 0);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(BitmapSize(bitmap).cx, 16);
    EXPECT_EQ(BitmapSize(bitmap).cy, 15);
    DeleteObject(bitmap);
    // The print and trend icons are icon files of 16 x 16 (and 32 x 32) images.
    for (const char* file : {"/Controls/Print.ico", "/Controls/Trend.ico"})
    {
        SCOPED_TRACE(file);
        const auto ico = ReadAll(std::string(KR70_PICTURES_DIR) + file);
        ASSERT_GE(ico.size(), 22u);
        EXPECT_EQ(ico[2], 1);
        EXPECT_EQ(ico[6], 16);
    }
}

} // namespace
