// Draws the pictures the libraries ship and writes them into a folder:
//   Branding/Images/TarvonixLogo.bmp   company logo (160 x 48)
//   Branding/Images/KR70.bmp           device picture (48 x 64)
//   Branding/Images/KR70Large.bmp      large device picture (300 x 100)
//   Branding/Images/KR70.ico           device icon (16 x 16 and 32 x 32)
//   Controls/NexaResources.dll         the icon library: icons 1 to 37, 16 x 16, in
//                                      the window system's resource-library format
//                                      (Platform/WinResource.h; icons there carry an
//                                      id and a size, no pixels)
//   Controls/Toolbox.bmp               the controls' toolbox bitmap (16 x 15)
//   Controls/Print.ico                 the print button's icon (16 x 16)
//   Controls/Trend.ico                 the trend views' icon (16 x 16 and 32 x 32)
// Plain pictures of blocks and a small block font; the same on every run.
//
//   kr70_make_pictures <output folder>
#include "tools/Pictures/BmpWriter.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{

using Pixels = std::vector<std::uint32_t>;
constexpr std::uint32_t Rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }

struct Canvas
{
    int width;
    int height;
    Pixels pixels;

    Canvas(int w, int h, std::uint32_t background)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), background)
    {
    }
    void Fill(int left, int top, int right, int bottom, std::uint32_t color)
    {
        for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
            for (int x = std::max(left, 0); x < std::min(right, width); ++x)
                pixels[static_cast<std::size_t>(y * width + x)] = color;
    }
    void Frame(int left, int top, int right, int bottom, std::uint32_t color)
    {
        Fill(left, top, right, top + 1, color);
        Fill(left, bottom - 1, right, bottom, color);
        Fill(left, top, left + 1, bottom, color);
        Fill(right - 1, top, right, bottom, color);
    }
    // Text in a 3 x 5 block font, each dot `scale` pixels, one dot between letters.
    void Text(int x, int y, const std::string& text, int scale, std::uint32_t color)
    {
        static const std::map<char, const char*> glyphs = {
            {'0', "111101101101111"}, {'1', "010110010010111"}, {'2', "111001111100111"},
            {'3', "111001111001111"}, {'4', "101101111001001"}, {'5', "111100111001111"},
            {'6', "111100111101111"}, {'7', "111001010010010"}, {'8', "111101111101111"},
            {'9', "111101111001111"}, {'A', "010101111101101"}, {'I', "111010010010111"},
            {'K', "101101110101101"}, {'N', "101111111111101"}, {'O', "111101101101111"},
            {'R', "110101110101101"}, {'T', "111010010010010"}, {'V', "101101101101010"},
            {'X', "101101010101101"},
        };
        for (char c : text)
        {
            const auto it = glyphs.find(c);
            if (it != glyphs.end())
                for (int row = 0; row < 5; ++row)
                    for (int col = 0; col < 3; ++col)
                        if (it->second[row * 3 + col] == '1')
                            Fill(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, color);
            x += 4 * scale;
        }
    }
};

// An icon file with 32-bit images; black pixels are transparent (AND mask set).
std::vector<std::uint8_t> EncodeIco(const std::vector<const Canvas*>& images)
{
    using kr70::pictures::PutU16;
    using kr70::pictures::PutU32;
    std::vector<std::uint8_t> out;
    PutU16(out, 0);
    PutU16(out, 1);
    PutU16(out, static_cast<unsigned>(images.size()));
    std::vector<std::vector<std::uint8_t>> blobs;
    for (const Canvas* image : images)
    {
        std::vector<std::uint8_t> blob;
        PutU32(blob, 40);
        PutU32(blob, static_cast<std::uint32_t>(image->width));
        PutU32(blob, static_cast<std::uint32_t>(image->height * 2));
        PutU16(blob, 1);
        PutU16(blob, 32);
        for (int i = 0; i < 6; ++i)
            PutU32(blob, 0);
        for (int y = image->height - 1; y >= 0; --y)
            for (int x = 0; x < image->width; ++x)
            {
                const std::uint32_t c = image->pixels[static_cast<std::size_t>(y * image->width + x)];
                blob.push_back(static_cast<std::uint8_t>((c >> 16) & 0xFF));
                blob.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
                blob.push_back(static_cast<std::uint8_t>(c & 0xFF));
                blob.push_back(c == 0 ? 0 : 0xFF);
            }
        const int maskStride = (image->width + 31) / 32 * 4;
        for (int y = image->height - 1; y >= 0; --y)
        {
            std::vector<std::uint8_t> row(static_cast<std::size_t>(maskStride), 0);
            for (int x = 0; x < image->width; ++x)
                if (image->pixels[static_cast<std::size_t>(y * image->width + x)] == 0)
                    row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            blob.insert(blob.end(), row.begin(), row.end());
        }
        blobs.push_back(std::move(blob));
    }
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i)
    {
        out.push_back(static_cast<std::uint8_t>(images[i]->width % 256));
        out.push_back(static_cast<std::uint8_t>(images[i]->height % 256));
        out.push_back(0);
        out.push_back(0);
        PutU16(out, 1);
        PutU16(out, 32);
        PutU32(out, static_cast<std::uint32_t>(blobs[i].size()));
        PutU32(out, offset);
        offset += static_cast<std::uint32_t>(blobs[i].size());
    }
    for (const auto& blob : blobs)
        out.insert(out.end(), blob.begin(), blob.end());
    return out;
}

std::vector<std::uint8_t> Bmp(const Canvas& c) { return kr70::pictures::EncodeBmp(c.width, c.height, c.pixels); }

Canvas TrendIcon(int size)
{
    Canvas icon(size, size, 0);
    icon.Fill(0, 0, size, size, Rgb(255, 255, 255));
    icon.Frame(0, 0, size, size, Rgb(64, 64, 64));
    const int step = size / 8;
    int y = size * 3 / 4;
    for (int x = 2; x < size - 2; x += step)
    {
        icon.Fill(x, y, x + step, y + std::max(1, step / 2), Rgb(0, 160, 0));
        y += (x / step) % 2 ? -step : step / 2;
        y = std::max(2, std::min(size - 3, y));
    }
    return icon;
}

bool Write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    if (kr70::pictures::WriteFile(path.string(), bytes))
        return true;
    std::fprintf(stderr, "kr70_make_pictures: cannot write %s\n", path.string().c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: kr70_make_pictures <output folder>\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    bool ok = true;

    Canvas logo(160, 48, Rgb(255, 255, 255));
    logo.Fill(0, 0, 160, 8, Rgb(0, 70, 140));
    logo.Fill(0, 40, 160, 48, Rgb(0, 70, 140));
    logo.Text(8, 14, "TARVONIX", 4, Rgb(0, 70, 140));
    ok &= Write(out / "Branding/Images/TarvonixLogo.bmp", Bmp(logo));

    auto device = [](int width, int height) {
        Canvas c(width, height, Rgb(255, 255, 255));
        const int w = width / 3;
        const int left = (width - w) / 2;
        c.Fill(left, height / 8, left + w, height * 5 / 8, Rgb(150, 150, 160)); // housing
        c.Frame(left, height / 8, left + w, height * 5 / 8, Rgb(60, 60, 70));
        c.Fill(left + w / 4, height * 5 / 8, left + w * 3 / 4, height * 7 / 8, Rgb(110, 110, 120)); // neck
        c.Fill(left - w / 4, height * 7 / 8, left + w * 5 / 4, height - 1, Rgb(80, 80, 90)); // flange
        return c;
    };
    ok &= Write(out / "Branding/Images/KR70.bmp", Bmp(device(48, 64)));
    Canvas large = device(300, 100);
    large.Text(210, 40, "KR70", 4, Rgb(0, 70, 140));
    ok &= Write(out / "Branding/Images/KR70Large.bmp", Bmp(large));
    Canvas small = device(16, 16);
    Canvas medium = device(32, 32);
    ok &= Write(out / "Branding/Images/KR70.ico", EncodeIco({&small, &medium}));

    std::string library = "KR70-RESOURCES 1\n"
                          "# The icon library of the parameterization controls: icons 1 to 37, 16 x 16.\n";
    for (int id = 1; id <= 37; ++id)
        library += "ICON " + std::to_string(id) + " 16 16\n";
    ok &= Write(out / "Controls/NexaResources.dll", std::vector<std::uint8_t>(library.begin(), library.end()));

    Canvas toolbox(16, 15, Rgb(192, 192, 192));
    toolbox.Fill(2, 2, 14, 13, Rgb(255, 255, 255));
    toolbox.Frame(2, 2, 14, 13, Rgb(0, 0, 0));
    toolbox.Fill(4, 5, 12, 7, Rgb(0, 102, 204));
    toolbox.Fill(4, 9, 9, 11, Rgb(0, 153, 51));
    ok &= Write(out / "Controls/Toolbox.bmp", Bmp(toolbox));

    Canvas print(16, 16, 0);
    print.Fill(4, 1, 12, 6, Rgb(255, 255, 255)); // paper
    print.Frame(4, 1, 12, 6, Rgb(64, 64, 64));
    print.Fill(1, 6, 15, 12, Rgb(160, 160, 170)); // printer
    print.Frame(1, 6, 15, 12, Rgb(64, 64, 64));
    print.Fill(4, 12, 12, 15, Rgb(255, 255, 255));
    print.Frame(4, 12, 12, 15, Rgb(64, 64, 64));
    ok &= Write(out / "Controls/Print.ico", EncodeIco({&print}));
    Canvas trendSmall = TrendIcon(16);
    Canvas trendLarge = TrendIcon(32);
    ok &= Write(out / "Controls/Trend.ico", EncodeIco({&trendSmall, &trendLarge}));
    return ok ? 0 : 1;
}
