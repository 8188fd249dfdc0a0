// The shipped pictures drawn by the build, read back as the libraries read
// them, and the resource pack that holds the icon library.
#include "Platform/Gdi/BmpReader.h"
#include "Platform/Gdi/ResourcePack.h"
#include "Platform/WinGdi.h"
#include "Platform/WideText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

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

TEST(ShippedPictures, IconLibraryHoldsSixteenPixelIconsOneToThirtySeven)
{
    const auto bytes = ReadAll(KR70_PICTURES_DIR "/Controls/NexaResources.dll");
    kr70::resources::ResourcePack pack;
    std::string error;
    ASSERT_TRUE(kr70::resources::ReadResourcePack(bytes.data(), bytes.size(), pack, error)) << error;
    EXPECT_EQ(pack.size(), 37u);
    std::vector<std::vector<COLORREF>> seen;
    for (std::uint32_t id = 1; id <= 37; ++id)
    {
        SCOPED_TRACE(id);
        const auto it = pack.find({kr70::resources::PackIcon, id});
        ASSERT_NE(it, pack.end());
        BmpImage image;
        ASSERT_TRUE(BmpReader::Read(it->second.data(), it->second.size(), image, error)) << error;
        EXPECT_EQ(image.width, 16);
        EXPECT_EQ(image.height, 16);
        EXPECT_EQ(image.pixels[0], 0u); // transparent corner
        // Every icon is a picture of its own.
        for (const auto& other : seen)
            EXPECT_NE(other, image.pixels);
        seen.push_back(image.pixels);
    }
    // The control libraries' toolbox bitmap is 16 x 15.
    const auto toolbox = ReadAll(KR70_PICTURES_DIR "/Controls/Toolbox.bmp");
    HBITMAP bitmap = Kr70CreateBitmapFromBmp(toolbox.data(), toolbox.size(), 0, 0);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(BitmapSize(bitmap).cx, 16);
    EXPECT_EQ(BitmapSize(bitmap).cy, 15);
    DeleteObject(bitmap);
}

TEST(ResourcePack, WrittenPackReadsBackAndMalformedPacksAreRefused)
{
    kr70::resources::ResourcePack pack;
    pack[{kr70::resources::PackIcon, 5}] = {1, 2, 3};
    pack[{kr70::resources::PackBitmap, 102}] = {4};
    pack[{kr70::resources::PackIcon, 6}] = {};
    const auto bytes = kr70::resources::WriteResourcePack(pack);
    kr70::resources::ResourcePack back;
    std::string error;
    ASSERT_TRUE(kr70::resources::ReadResourcePack(bytes.data(), bytes.size(), back, error)) << error;
    EXPECT_EQ(back, pack);

    auto with = [&](std::size_t at, std::uint8_t value) {
        auto copy = bytes;
        copy[at] = value;
        return copy;
    };
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> data;
    } cases[] = {
        {"empty", {}},
        {"another signature", with(0, 'X')},
        {"count beyond the table", with(8, 9)},
        {"count beyond the limit", with(11, 0x7F)},
        {"offset past the end", with(12 + 8 + 3, 0x10)},
        {"size past the end", with(12 + 12, 0xFF)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kr70::resources::ResourcePack out;
        EXPECT_FALSE(kr70::resources::ReadResourcePack(c.data.data(), c.data.size(), out, error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(out.empty());
    }
    for (std::size_t length = 0; length < bytes.size(); ++length)
    {
        kr70::resources::ResourcePack out;
        EXPECT_FALSE(kr70::resources::ReadResourcePack(bytes.data(), length, out, error)) << "cut at " << length;
    }
}

} // namespace
