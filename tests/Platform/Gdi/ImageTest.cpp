// The BMP reader, bitmaps loaded from files (natural size and stretched),
// copies at a fitted size and the resource layer's loader seam.
#include "Platform/Gdi/BmpReader.h"
#include "Platform/Module.h"
#include "Platform/WinGdi.h"
#include "Platform/WinResource.h"
#include "Platform/WideText.h"

#include "support/TempFolder.h"
#include "tools/Pictures/BmpWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<std::uint8_t>;
using kr70::pictures::PutU16;
using kr70::pictures::PutU32;

// A BMP file laid out from its parts: file header, information header of
// `headerSize` bytes, `extra` (colour table or masks) and the pixel rows.
struct BmpParts
{
    // The test tables fill this struct by position, so the order of the fields is part of each
    // table row. A size of 12 selects the short core layout in Build; other values get the 40-byte
    // layout, filled up to the size given.
    std::uint32_t headerSize = 40;
    std::int32_t width = 2;
    std::int32_t height = 2;
    std::uint16_t planes = 1;
    std::uint16_t bpp = 24;
    std::uint32_t compression = 0;
    // Written to the header as it stands and not derived from `extra`, so a case can claim 200
    // colours while it supplies one.
    std::uint32_t colorsUsed = 0;
    Bytes extra;
    Bytes pixels;

    // Checks nothing, so that malformed files can be built as easily as good ones. The offset and
    // the sizes follow from the parts given.
    Bytes Build() const
    {
        Bytes info;
        // The core header holds width and height as 16-bit values and ends after the bit depth, so
        // compression and colorsUsed have no effect here.
        if (headerSize == 12)
        {
            PutU32(info, 12);
            PutU16(info, static_cast<unsigned>(width));
            PutU16(info, static_cast<unsigned>(height));
            PutU16(info, planes);
            PutU16(info, bpp);
        }
        else
        {
            PutU32(info, headerSize);
            PutU32(info, static_cast<std::uint32_t>(width));
            // A negative height marks rows stored top-down. The cast keeps its bit pattern: -2 is
            // written as 0xFFFFFFFE.
            PutU32(info, static_cast<std::uint32_t>(height));
            PutU16(info, planes);
            PutU16(info, bpp);
            PutU32(info, compression);
            PutU32(info, static_cast<std::uint32_t>(pixels.size()));
            PutU32(info, 2835);
            PutU32(info, 2835);
            PutU32(info, colorsUsed);
            PutU32(info, 0);
            // The fields above take 40 bytes, so a 40-byte header is unchanged. A 108-byte header
            // gains 68 zero bytes, which a test can overwrite with masks.
            info.resize(headerSize, 0);
        }
        Bytes out{'B', 'M'};
        // The file header takes 14 bytes. For a plain 24-bit file the rows start at 14 + 40 + 0 =
        // 54, and with 16 pixel bytes the file size written is 70.
        const std::uint32_t offset = static_cast<std::uint32_t>(14 + info.size() + extra.size());
        PutU32(out, offset + static_cast<std::uint32_t>(pixels.size()));
        PutU32(out, 0);
        PutU32(out, offset);
        // The offset above counts on this order: header, then table or masks, then rows.
        out.insert(out.end(), info.begin(), info.end());
        out.insert(out.end(), extra.begin(), extra.end());
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
};

// BMP tables store blue first, while a COLORREF has red in its lowest byte, so the channels are
// written one by one. Entries have a fourth, zero byte except after a core header, where they take
// three.
Bytes Palette(std::initializer_list<COLORREF> colours, int entryBytes = 4)
{
    Bytes out;
    for (COLORREF c : colours)
    {
        out.push_back(GetBValue(c));
        out.push_back(GetGValue(c));
        out.push_back(GetRValue(c));
        if (entryBytes == 4)
            out.push_back(0);
    }
    return out;
}

Bytes Words32(std::initializer_list<std::uint32_t> values)
{
    Bytes out;
    for (std::uint32_t v : values)
        PutU32(out, v);
    return out;
}

constexpr COLORREF Red = RGB(255, 0, 0);
constexpr COLORREF Green = RGB(0, 255, 0);
constexpr COLORREF Blue = RGB(0, 0, 255);
constexpr COLORREF White = RGB(255, 255, 255);

struct FormatCase
{
    const char* name;
    BmpParts parts;
    // Row by row from the top, whichever way the file stores its rows.
    std::vector<COLORREF> want; // top-down
};

TEST(BmpReader, ReadsEveryUncompressedFormat)
{
    // Rows are padded to four bytes: two 24-bit pixels take 6 bytes and 2 of padding. The first
    // two cases share their bytes, and only the sign of the height swaps the rows. Packed pixels
    // start at the high bits: 0x21 gives indices 2 and 1, thus blue and green. 0xA5 is 10100101,
    // and the ninth pixel comes from the top bit of 0x80.
    const FormatCase cases[] = {
        {"24 bits, bottom-up", {40, 2, 2, 1, 24, 0, 0, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0}},
         {Blue, White, Red, Green}},
        {"24 bits, top-down", {40, 2, -2, 1, 24, 0, 0, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0}},
         {Red, Green, Blue, White}},
        {"32 bits", {40, 2, 1, 1, 32, 0, 0, {}, {0, 0, 255, 0xFF, 255, 0, 0, 0}}, {Red, Blue}},
        {"32 bits with masks after the header",
         {40, 1, 1, 1, 32, 3, 0, Words32({0x000000FF, 0x0000FF00, 0x00FF0000}), {0xFF, 0, 0, 0}},
         {Red}},
        {"16 bits 5-5-5", {40, 2, 1, 1, 16, 0, 0, {}, {0x00, 0x7C, 0x1F, 0x00}}, {Red, Blue}},
        {"16 bits 5-6-5 masks",
         {40, 1, 1, 1, 16, 3, 0, Words32({0xF800, 0x07E0, 0x001F}), {0xE0, 0x07, 0, 0}},
         {Green}},
        {"8 bits, two colours used", {40, 3, 1, 1, 8, 0, 2, Palette({Red, Green}), {1, 0, 1, 0}}, {Green, Red, Green}},
        {"8 bits, index beyond the table reads black", {40, 1, 1, 1, 8, 0, 1, Palette({Red}), {5, 0, 0, 0}}, {0}},
        {"4 bits", {40, 3, 1, 1, 4, 0, 3, Palette({Red, Green, Blue}), {0x21, 0x00, 0, 0}}, {Blue, Green, Red}},
        {"1 bit", {40, 9, 1, 1, 1, 0, 0, Palette({White, Red}), {0xA5, 0x80, 0, 0}},
         {Red, White, Red, White, White, Red, White, Red, Red}},
        {"core header", {12, 2, 1, 1, 8, 0, 0, Palette({Red, Green, Blue}, 3), {2, 0, 0, 0}}, {Blue, Red}},
    };
    for (const FormatCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        BmpParts parts = c.parts;
        // 768 bytes are the full table at 8 bits per pixel, the depth of the core case here.
        // Padding must come before Build, which derives the pixel offset from the size of `extra`.
        if (parts.headerSize == 12)
        {
            // The core header's colour table fills 2^bpp entries.
            parts.extra.resize(256 * 3, 0);
        }
        const Bytes file = parts.Build();
        BmpImage image;
        std::string error;
        ASSERT_TRUE(BmpReader::Read(file.data(), file.size(), image, error)) << error;
        EXPECT_EQ(image.width, c.parts.width);
        EXPECT_EQ(image.height, std::abs(c.parts.height));
        EXPECT_EQ(image.pixels, c.want);
    }
    // A 108-byte header carries its masks at offset 40 of the header.
    BmpParts v4{108, 1, 1, 1, 32, 3, 0, {}, {0x00, 0x00, 0xFF, 0x00}};
    Bytes file = v4.Build();
    const Bytes masks = Words32({0x00FF0000, 0x0000FF00, 0x000000FF});
    // The masks lie inside the header, at file offset 54, so the pixel offset of 14 + 108 = 122
    // stays right. The pixel bytes form 0x00FF0000, which fills the first mask, and that reads as
    // full red.
    std::copy(masks.begin(), masks.end(), file.begin() + 14 + 40);
    BmpImage image;
    std::string error;
    ASSERT_TRUE(BmpReader::Read(file.data(), file.size(), image, error)) << error;
    EXPECT_EQ(image.pixels, std::vector<COLORREF>{Red});
}

struct MalformedCase
{
    const char* name;
    Bytes file;
};

// The sound 70-byte file that the malformed cases start from: two rows of 8 bytes after 54 bytes
// of headers.
Bytes Valid() { return BmpParts{40, 2, 2, 1, 24, 0, 0, {}, Bytes(16, 0x40)}.Build(); }

// Overwrites bytes in its own copy and never lengthens it, so `at` plus the new bytes must fit in
// the file. Offsets used below: 10 pixel offset, 14 header size, 22 height, 26 planes, 28 bit
// depth, 30 compression.
Bytes With(Bytes file, std::size_t at, std::initializer_list<std::uint8_t> bytes)
{
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    return file;
}

// Meant for shortening: a length beyond the file would append zeros instead.
Bytes Cut(Bytes file, std::size_t length)
{
    file.resize(length);
    return file;
}

TEST(BmpReader, RefusesMalformedFiles)
{
    // Where it can, a row spoils one thing. The 20000-pixel row brings all its 60000 bytes, so the
    // width itself must be refused. The height 0x80000000 has no positive counterpart in 32 bits,
    // and an offset of 0xFFFFFFFF would wrap if a size were added in 32 bits. Masks cut at 14 + 40
    // + 6 leave one and a half of the three.
    const MalformedCase cases[] = {
        {"empty", {}},
        {"no signature", With(Valid(), 0, {'X', 'M'})},
        {"unknown header size", With(Valid(), 14, {20, 0, 0, 0})},
        {"two planes", With(Valid(), 26, {2, 0})},
        {"7 bits per pixel", With(Valid(), 28, {7, 0})},
        {"run-length compressed", BmpParts{40, 2, 2, 1, 8, 1, 0, Palette({Red}), Bytes(8, 0)}.Build()},
        {"PNG inside", With(Valid(), 30, {5, 0, 0, 0})},
        {"masks with 24 bits", With(Valid(), 30, {3, 0, 0, 0})},
        {"width 0", BmpParts{40, 0, 2, 1, 24, 0, 0, {}, {}}.Build()},
        {"height 0", BmpParts{40, 2, 0, 1, 24, 0, 0, {}, {}}.Build()},
        {"negative width", BmpParts{40, -2, 2, 1, 24, 0, 0, {}, Bytes(16, 0)}.Build()},
        {"width beyond the limit", BmpParts{40, 20000, 1, 1, 24, 0, 0, {}, Bytes(60000, 0)}.Build()},
        {"pixel count beyond the limit", BmpParts{40, 16384, 16384, 1, 1, 0, 0, Palette({Red, Blue}), {}}.Build()},
        {"most negative height", With(Valid(), 22, {0, 0, 0, 0x80})},
        {"pixel offset past the end", With(Valid(), 10, {0xFF, 0xFF, 0, 0})},
        {"pixel offset inside the header", With(Valid(), 10, {20, 0, 0, 0})},
        {"huge pixel offset", With(Valid(), 10, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"colour table larger than the depth allows", BmpParts{40, 1, 1, 1, 1, 0, 3, Palette({Red, Blue, Green}), Bytes(4, 0)}.Build()},
        {"colour table cut short", BmpParts{40, 1, 1, 1, 8, 0, 200, Palette({Red}), {}}.Build()},
        {"masks cut short", Cut(BmpParts{40, 1, 1, 1, 32, 3, 0, Words32({0xFF, 0xFF00, 0xFF0000}), Bytes(4, 0)}.Build(), 14 + 40 + 6)},
    };
    for (const MalformedCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        BmpImage image;
        std::string error;
        EXPECT_FALSE(BmpReader::Read(c.file.data(), c.file.size(), image, error));
        EXPECT_FALSE(error.empty());
        // A refusal must leave no partly decoded picture behind.
        EXPECT_TRUE(image.pixels.empty());
        std::string why;
        // Bitmap creation must pass on the reader's own reason, so both texts are compared.
        EXPECT_EQ(Kr70CreateBitmapFromBmp(c.file.data(), c.file.size(), 0, 0, &why), nullptr);
        EXPECT_EQ(why, error);
    }
}

TEST(BmpReader, EveryCutOfAFileIsRefused)
{
    // 14 + 40 + 16 + 8 = 78 bytes. A row is three pixels and one byte of padding, so the cut at 77
    // loses nothing but padding and is still refused.
    const Bytes full = BmpParts{40, 3, 2, 1, 8, 0, 4, Palette({Red, Green, Blue, White}), Bytes(8, 1)}.Build();
    for (std::size_t length = 0; length < full.size(); ++length)
    {
        BmpImage image;
        std::string error;
        EXPECT_FALSE(BmpReader::Read(full.data(), length, image, error)) << "cut at " << length;
    }
    // The uncut file must load, which shows that the refusals above come from the length alone.
    BmpImage image;
    std::string error;
    EXPECT_TRUE(BmpReader::Read(full.data(), full.size(), image, error)) << error;
}

// A 6 x 4 picture: left half red, right half blue, top-left pixel green.
std::vector<std::uint32_t> Picture()
{
    std::vector<std::uint32_t> pixels(24);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            pixels[static_cast<std::size_t>(y * 6 + x)] = x < 3 ? Red : Blue;
    // The odd corner gives away a wrong orientation: (0, 0) would read red if the picture were
    // upside down and blue if it were mirrored.
    pixels[0] = Green;
    return pixels;
}

SIZE BitmapSize(HANDLE bitmap)
{
    BITMAP info{};
    // GetObjectW returns the number of bytes it wrote. For a handle that is no bitmap the result
    // is -1 x -1, which matches no expected size.
    if (GetObjectW(bitmap, sizeof info, &info) != int(sizeof info))
        return SIZE{-1, -1};
    return SIZE{info.bmWidth, info.bmHeight};
}

// Pixels can be read only through a device context, so the bitmap is selected into a temporary
// one.
COLORREF PixelOf(HBITMAP bitmap, int x, int y)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const COLORREF c = GetPixel(dc, x, y);
    // The bitmap must leave the context before the context goes, so that the caller can delete it
    // later. The context is deleted too, which keeps the object counts of the tests undisturbed.
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

TEST(LoadImage, BitmapFileLoadsAtItsSizeOrStretched)
{
    testsupport::TempFolder folder;
    std::filesystem::create_directories(folder.Path() / "Images");
    ASSERT_TRUE(kr70::pictures::WriteFile(folder.File("Images/Logo.bmp"), kr70::pictures::EncodeBmp(6, 4, Picture())));
    // The DTM writes its paths with backslashes.
    const std::u16string path = Utf8ToWide(folder.Path().string()) + u"\\Images\\Logo.bmp";

    // The counts below are relative to this one, so objects left by other tests do not matter.
    const DWORD before = Kr70GdiObjectCount();
    HANDLE natural = LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                                LR_LOADFROMFILE | LR_CREATEDIBSECTION | LR_DEFAULTSIZE);
    ASSERT_NE(natural, nullptr);
    EXPECT_EQ(BitmapSize(natural).cx, 6);
    EXPECT_EQ(BitmapSize(natural).cy, 4);
    EXPECT_EQ(PixelOf(static_cast<HBITMAP>(natural), 0, 0), Green);
    EXPECT_EQ(PixelOf(static_cast<HBITMAP>(natural), 5, 3), Blue);

    // Twice as wide and half as high: source columns 0 to 2 fill columns 0 to 5 and stay red, and
    // blue starts at column 6. The two reads below sit on either side of that edge.
    HANDLE stretched = LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 12, 2, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    ASSERT_NE(stretched, nullptr);
    EXPECT_EQ(BitmapSize(stretched).cx, 12);
    EXPECT_EQ(BitmapSize(stretched).cy, 2);
    EXPECT_EQ(PixelOf(static_cast<HBITMAP>(stretched), 5, 1), Red);
    EXPECT_EQ(PixelOf(static_cast<HBITMAP>(stretched), 6, 1), Blue);
    EXPECT_EQ(Kr70GdiObjectCount(), before + 2);

    // The fitted copy of the identification area: 6 x 4 shown 3 x 2.
    HANDLE fitted = CopyImage(natural, IMAGE_BITMAP, 3, 2, 0);
    ASSERT_NE(fitted, nullptr);
    EXPECT_EQ(BitmapSize(fitted).cx, 3);
    EXPECT_EQ(BitmapSize(fitted).cy, 2);
    EXPECT_EQ(BitmapSize(natural).cx, 6); // the original stays
    // Size 0 x 0 keeps the size of the source. The flag deletes the source, so `natural` must not
    // be used as a bitmap or deleted again after this.
    HANDLE same = CopyImage(natural, IMAGE_BITMAP, 0, 0, LR_COPYDELETEORG);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(BitmapSize(same).cx, 6);
    EXPECT_EQ(GetObjectType(natural), 0u); // deleted with the copy
    // Two loads and two copies, less the deleted source, leave three.
    EXPECT_EQ(Kr70GdiObjectCount(), before + 3);
    for (HANDLE h : {stretched, fitted, same})
        EXPECT_TRUE(DeleteObject(h));
    EXPECT_EQ(Kr70GdiObjectCount(), before);
}

TEST(LoadImage, FailuresLeaveNoObjectAndSayWhy)
{
    testsupport::TempFolder folder;
    // The signature is right, but the file ends inside the 14-byte file header.
    ASSERT_TRUE(kr70::pictures::WriteFile(folder.File("bad.bmp"), Bytes{'B', 'M', 1, 2, 3}));
    ASSERT_TRUE(kr70::pictures::WriteFile(folder.File("good.bmp"), kr70::pictures::EncodeBmp(6, 4, Picture())));
    // These strings must outlive the table below, which keeps bare pointers to their text.
    const std::u16string bad = Utf8ToWide(folder.File("bad.bmp"));
    const std::u16string good = Utf8ToWide(folder.File("good.bmp"));
    const std::u16string missing = Utf8ToWide(folder.File("missing.bmp"));
    struct Case
    {
        const char* name;
        LPCWSTR file;
        int cx;
        int cy;
        // The code GetLastError must give after the failed load.
        DWORD error;
    } cases[] = {
        {"missing file", missing.c_str(), 0, 0, ERROR_FILE_NOT_FOUND},
        {"malformed file", bad.c_str(), 0, 0, ERROR_INVALID_DATA},
        {"no name", nullptr, 0, 0, ERROR_INVALID_PARAMETER},
        {"negative size", good.c_str(), -5, 2, ERROR_INVALID_PARAMETER},
        {"size beyond the limit", good.c_str(), 20000, 20000, ERROR_INVALID_PARAMETER},
    };
    const DWORD before = Kr70GdiObjectCount();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that an error left by the previous one cannot pass for this
        // one.
        SetLastError(0);
        EXPECT_EQ(LoadImageW(nullptr, c.file, IMAGE_BITMAP, c.cx, c.cy, LR_LOADFROMFILE), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(Kr70GdiObjectCount(), before);
    EXPECT_EQ(CopyImage(nullptr, IMAGE_BITMAP, 1, 1, 0), nullptr);
}

struct LoaderCall
{
    // The arguments are kept as received. The name may be a resource number in pointer form, so it
    // is compared as a pointer and not read as text.
    HINSTANCE instance;
    LPCWSTR name;
    UINT type;
    int cx;
    int cy;
    UINT flags;
};
// Holds the latest call alone; a check must come before the next load overwrites it.
LoaderCall lastLoad{};
HANDLE FakeLoader(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags)
{
    lastLoad = LoaderCall{instance, name, type, cx, cy, flags};
    // A marker, not a real object: the test compares it and must not delete it.
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0xABC0));
}

TEST(LoadImage, ResourceLoadsGoToTheInstalledLoader)
{
    HINSTANCE module = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x5000));
    // With no loader installed, a resource load and an icon copy both give null.
    Kr70SetImageLoader(nullptr, nullptr);
    EXPECT_EQ(LoadImageW(module, MAKEINTRESOURCEW(102), IMAGE_BITMAP, 0, 0, LR_DEFAULTSIZE), nullptr);
    EXPECT_EQ(CopyImage(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0xABC0)), IMAGE_ICON, 0, 0, 0), nullptr);
    Kr70SetImageLoader(FakeLoader, nullptr);
    EXPECT_EQ(LoadImageW(module, MAKEINTRESOURCEW(202), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR),
              reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0xABC0)));
    EXPECT_EQ(lastLoad.instance, module);
    EXPECT_EQ(lastLoad.name, MAKEINTRESOURCEW(202));
    EXPECT_EQ(lastLoad.type, IMAGE_ICON);
    EXPECT_EQ(lastLoad.cx, 16);
    // A bitmap resource (not a file) goes to the loader as well.
    LoadImageW(module, MAKEINTRESOURCEW(102), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_DEFAULTSIZE);
    EXPECT_EQ(lastLoad.type, IMAGE_BITMAP);
    EXPECT_EQ(lastLoad.flags, LR_CREATEDIBSECTION | LR_DEFAULTSIZE);
    // The installed loader outlives this test. The checks up to here are EXPECTs, which do not
    // leave the test on failure, so this line is still reached.
    Kr70InstallResourceImageLoader(); // the window system's, as it was

    // What a resource table does with BMP data of its own.
    const Bytes data = kr70::pictures::EncodeBmp(6, 4, Picture(), 32);
    // This path takes the bytes directly, without the loader. Stretching 6 x 4 to 16 x 15 keeps
    // the green source pixel in the top-left corner.
    HBITMAP fromData = Kr70CreateBitmapFromBmp(data.data(), data.size(), 16, 15);
    ASSERT_NE(fromData, nullptr);
    EXPECT_EQ(BitmapSize(fromData).cx, 16);
    EXPECT_EQ(BitmapSize(fromData).cy, 15);
    EXPECT_EQ(PixelOf(fromData, 0, 0), Green);
    DeleteObject(fromData);
}

} // namespace
