// Draws the pictures the libraries ship and writes them into a folder:
//   Branding/Images/TarvonixLogo.bmp   company logo (160 x 48)
//   Branding/Images/KR70.bmp           device picture (48 x 64)
//   Branding/Images/KR70Large.bmp      large device picture (300 x 100)
//   Branding/Images/KR70.ico           device icon (16 x 16 and 32 x 32)
//   Controls/NexaResources.dll         the icon library: icons 1 to 37, 16 x 16 with
//                                      their pixels, in the window system's
//                                      resource-library format (Platform/WinResource.h)
//   Controls/Toolbox.bmp               the controls' toolbox bitmap (16 x 15)
//   Controls/Print.ico                 the print button's icon (16 x 16)
//   Controls/Trend.ico                 the trend views' icon (16 x 16 and 32 x 32)
//   Code/ControlPictures.h             the control libraries' own resources (print
//                                      and trend icons as pixels, the toolbox bitmap
//                                      as BMP data), compiled into them
// Plain pictures of blocks and a small block font; the same on every run.
//
//   kr70_make_pictures <output folder>
#include "tools/Pictures/BmpWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{

using Pixels = std::vector<std::uint32_t>;
// Red sits in the low byte and blue in bits 16 to 23, so Rgb(46, 160, 67) is 0x0043A02E. The top
// byte stays 0 as long as each part is at most 255; a larger part would run into its neighbour.
// Pure black comes out as 0, the value the icon encoders below treat as transparent.
constexpr std::uint32_t Rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }

// Pixels are stored row by row from the top, with pixel (x, y) at y * width + x. Frame, Line and
// Text all paint through Fill, and Disc visits just the pixels that exist, so drawing partly or
// wholly outside the canvas is cut off instead of writing past the vector.
struct Canvas
{
    int width;
    int height;
    Pixels pixels;

    Canvas(int w, int h, std::uint32_t background)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), background)
    {
    }
    // Right and bottom are exclusive: Fill(0, 7, 3, 9) paints columns 0 to 2 of rows 7 and 8. A
    // rectangle whose right is not beyond its left, or whose bottom is not below its top, paints
    // nothing.
    void Fill(int left, int top, int right, int bottom, std::uint32_t color)
    {
        for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
            for (int x = std::max(left, 0); x < std::min(right, width); ++x)
                pixels[static_cast<std::size_t>(y * width + x)] = color;
    }
    // The one-pixel border lies inside the rectangle, so a Frame with the same coordinates as an
    // earlier Fill covers that block's outer ring. Called before the Fill, it would be painted
    // over.
    void Frame(int left, int top, int right, int bottom, std::uint32_t color)
    {
        Fill(left, top, right, top + 1, color);
        Fill(left, bottom - 1, right, bottom, color);
        Fill(left, top, left + 1, bottom, color);
        Fill(right - 1, top, right, bottom, color);
    }
    // Half-pixel units let a disc sit in the middle of an image of even size, where the centre
    // falls between two pixels.
    void Disc(int cx2, int cy2, int r2, std::uint32_t color) // centre and radius in half pixels
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // 2 * x + 1 is the pixel's own centre in half pixels. With Disc(16, 16, 15) on row
                // 7, x = 0 gives 15 * 15 + 1 = 226, just over 225 and outside, while x = 1 gives
                // 13 * 13 + 1 = 170 and is painted; the row runs from 1 to 14.
                const int dx = 2 * x + 1 - cx2;
                const int dy = 2 * y + 1 - cy2;
                if (dx * dx + dy * dy <= r2 * r2)
                    pixels[static_cast<std::size_t>(y * width + x)] = color;
            }
    }
    // A line `thickness` pixels wide from (x0, y0) to (x1, y1).
    void Line(int x0, int y0, int x1, int y1, int thickness, std::uint32_t color)
    {
        // One step per pixel along the longer axis leaves no gaps in the line, and counting up to
        // and including steps paints the end point too.
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= steps; ++i)
        {
            // When both ends are the same point, steps is 0; the test avoids a division by zero
            // and a single dot is painted.
            const int x = steps == 0 ? x0 : x0 + (x1 - x0) * i / steps;
            const int y = steps == 0 ? y0 : y0 + (y1 - y0) * i / steps;
            // The square grows right and down from the point and is not centred on it. Line(4, 8,
            // 6, 10, 2, ...) therefore reaches column 7 and row 11, which callers allow for when
            // they place a stroke.
            Fill(x, y, x + thickness, y + thickness, color);
        }
    }
    // Text in a 3 x 5 block font, each dot `scale` pixels, one dot between letters.
    void Text(int x, int y, const std::string& text, int scale, std::uint32_t color)
    {
        // Each string holds 15 characters, three per row from the top row down, and '1' marks a
        // painted dot. A new glyph needs the full 15, because the loop below indexes up to row * 3
        // + col = 14 without checking the length.
        static const std::map<char, const char*> glyphs = {
            {'0', "111101101101111"}, {'1', "010110010010111"}, {'2', "111001111100111"},
            {'3', "111001111001111"}, {'4', "101101111001001"}, {'5', "111100111001111"},
            {'6', "111100111101111"}, {'7', "111001010010010"}, {'8', "111101111101111"},
            {'9', "111101111001111"}, {'A', "010101111101101"}, {'I', "111010010010111"},
            {'K', "101101110101101"}, {'N', "101111111111101"}, {'O', "111101101101111"},
            {'R', "110101110101101"}, {'T', "111010010010010"}, {'V', "101101101101010"},
            {'X', "101101010101101"}, {'?', "111001011000010"}, {'i', "010000010010010"},
        };
        for (char c : text)
        {
            const auto it = glyphs.find(c);
            if (it != glyphs.end())
                for (int row = 0; row < 5; ++row)
                    for (int col = 0; col < 3; ++col)
                        if (it->second[row * 3 + col] == '1')
                            Fill(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, color);
            // Three dots of letter and one of space. The advance also happens for a character
            // without a glyph, which so leaves a blank. At scale 4 a letter takes 16 pixels: the
            // logo's eight letters start at 8 and end at 8 + 7 * 16 + 12 = 132, inside its 160.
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
    // The icon file header: a reserved 0, type 1 for an icon, and the number of images.
    PutU16(out, 0);
    PutU16(out, 1);
    PutU16(out, static_cast<unsigned>(images.size()));
    // The images are encoded before the directory is written, since each directory entry states
    // its image's size and its offset in the file.
    std::vector<std::vector<std::uint8_t>> blobs;
    for (const Canvas* image : images)
    {
        std::vector<std::uint8_t> blob;
        // A 40-byte bitmap header: this size field, width, height, planes, bits per pixel and six
        // zero fields make 4 + 4 + 4 + 2 + 2 + 24 bytes.
        PutU32(blob, 40);
        PutU32(blob, static_cast<std::uint32_t>(image->width));
        // The icon format counts the colour rows and the mask rows together, so a 16-pixel image
        // states 32 here. The real height goes into the directory entry.
        PutU32(blob, static_cast<std::uint32_t>(image->height * 2));
        PutU16(blob, 1);
        PutU16(blob, 32);
        for (int i = 0; i < 6; ++i)
            PutU32(blob, 0);
        // Bitmap rows run from the bottom up while the canvas starts at the top, hence the
        // backward loop here and again for the mask.
        for (int y = image->height - 1; y >= 0; --y)
            for (int x = 0; x < image->width; ++x)
            {
                const std::uint32_t c = image->pixels[static_cast<std::size_t>(y * image->width + x)];
                // The file wants blue, green, red, alpha, the reverse of the colour order in the
                // pixel value, so the highest colour byte goes out first.
                blob.push_back(static_cast<std::uint8_t>((c >> 16) & 0xFF));
                blob.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
                blob.push_back(static_cast<std::uint8_t>(c & 0xFF));
                blob.push_back(c == 0 ? 0 : 0xFF);
            }
        // The mask has one bit per pixel and each row is padded to a multiple of four bytes: 16
        // pixels give 47 / 32 * 4 = 4 bytes, and 48 pixels would give 8.
        const int maskStride = (image->width + 31) / 32 * 4;
        for (int y = image->height - 1; y >= 0; --y)
        {
            std::vector<std::uint8_t> row(static_cast<std::size_t>(maskStride), 0);
            // The leftmost pixel is the highest bit of its byte: x = 9 sets 0x40 in byte 1. The
            // same test for 0 decides the alpha above, so mask and alpha agree.
            for (int x = 0; x < image->width; ++x)
                if (image->pixels[static_cast<std::size_t>(y * image->width + x)] == 0)
                    row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            blob.insert(blob.end(), row.begin(), row.end());
        }
        blobs.push_back(std::move(blob));
    }
    // Image data begins after the 6-byte header and one 16-byte entry per image, at 38 for two
    // images. A 16 x 16 blob has 40 + 1024 + 64 = 1128 bytes, which puts the second image at 1166.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i)
    {
        // The size field is a single byte in which 0 stands for 256, which the remainder produces.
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
    // The blobs follow in the order of the directory entries; the offsets just written depend on
    // that order and on nothing lying between them.
    for (const auto& blob : blobs)
        out.insert(out.end(), blob.begin(), blob.end());
    return out;
}

std::vector<std::uint8_t> Bmp(const Canvas& c) { return kr70::pictures::EncodeBmp(c.width, c.height, c.pixels); }

// The icon library's icons: what a state, a connection, a data source or a device status
// looks like in the controls; ids the controls do not use show their number.
constexpr std::uint32_t kWhite = Rgb(255, 255, 255);
constexpr std::uint32_t kGreen = Rgb(46, 160, 67);
constexpr std::uint32_t kRed = Rgb(210, 40, 40);
constexpr std::uint32_t kAmber = Rgb(240, 170, 20);
constexpr std::uint32_t kBlue = Rgb(30, 110, 200);
constexpr std::uint32_t kGrey = Rgb(130, 130, 130);
// The darkest drawing colour is a grey and not 0, so outlines in the icons stay opaque.
constexpr std::uint32_t kDark = Rgb(50, 50, 50);

// Joined, plug, pins and socket touch at columns 7 and 9. Apart, the plug side moves two pixels
// left and the socket's edge two pixels right, which leaves columns 7 to 10 empty.
void Plug(Canvas& c, bool joined, std::uint32_t color)
{
    const int gap = joined ? 0 : 2;
    c.Fill(0, 7, 3, 9, kDark);             // cable
    c.Fill(3, 4, 7 - gap, 12, color);      // plug body
    c.Fill(7 - gap, 5, 9 - gap, 6, kDark); // pins
    c.Fill(7 - gap, 10, 9 - gap, 11, kDark);
    c.Fill(9 + gap, 4, 13, 12, color);     // socket
    c.Fill(13, 7, 16, 9, kDark);
}

void Document(Canvas& c)
{
    c.Fill(3, 1, 13, 15, kWhite);
    c.Frame(3, 1, 13, 15, kDark);
    for (int y = 4; y < 13; y += 3)
        c.Fill(5, y, 11, y + 1, kGrey);
}

void Device(Canvas& c)
{
    c.Fill(4, 1, 12, 9, Rgb(150, 150, 160));
    c.Frame(4, 1, 12, 9, kDark);
    c.Fill(6, 3, 10, 6, kWhite);
    c.Fill(6, 9, 10, 12, Rgb(110, 110, 120));
    c.Fill(2, 12, 14, 15, Rgb(80, 80, 90));
}

// Later calls paint over earlier ones, so the order within a case is part of the picture. Ids
// without a case of their own, such as 10, 14 or 33, reach the default, which keeps the library's
// numbering free of gaps.
Canvas LibraryIcon(int id)
{
    Canvas c(16, 16, 0); // 0: transparent
    switch (id)
    {
    case 1: Plug(c, false, kRed); break;   // connection error
    case 2: Plug(c, false, kGrey); break;  // offline
    case 3: Plug(c, false, kAmber); break; // disconnecting
    case 4: Plug(c, true, kAmber); break;  // connecting
    case 5: Plug(c, true, kGreen); break;  // connected
    case 6: Document(c); break;            // data source: data set
    case 7:                                // data source: data set, changed
        Document(c);
        c.Line(8, 12, 13, 7, 2, kAmber);
        break;
    case 8: Device(c); break; // data source: device
    case 9:                   // data source: device and data set
        Device(c);
        c.Fill(10, 8, 16, 16, kWhite);
        c.Frame(10, 8, 16, 16, kDark);
        break;
    case 11: // device status: failure
        c.Disc(16, 16, 15, kRed);
        c.Line(4, 4, 10, 10, 2, kWhite);
        c.Line(10, 4, 4, 10, 2, kWhite);
        break;
    case 12: // device status: good
        c.Disc(16, 16, 15, kGreen);
        c.Line(4, 8, 6, 10, 2, kWhite);
        c.Line(6, 10, 10, 5, 2, kWhite);
        break;
    case 13: // device status: maintenance required
        c.Disc(16, 16, 15, kBlue);
        c.Text(5, 3, "i", 2, kWhite);
        break;
    case 15: // direct mode
        c.Fill(0, 5, 4, 11, kBlue);
        c.Fill(12, 5, 16, 11, kBlue);
        c.Fill(4, 7, 11, 9, kDark);
        c.Line(8, 4, 11, 7, 1, kDark);
        c.Line(8, 11, 11, 8, 1, kDark);
        break;
    case 16: // refreshed cyclically: a ring of two arrows
        c.Disc(16, 16, 14, kGreen);
        // Painting with 0 makes pixels transparent again: this punches the hole into the disc, and
        // the next line cuts the ring into two halves. The green blocks come last because they
        // reach into the cleared band.
        c.Disc(16, 16, 8, 0);
        c.Fill(0, 7, 16, 9, 0);
        c.Fill(0, 5, 5, 8, kGreen);
        c.Fill(11, 8, 16, 11, kGreen);
        break;
    case 20: // navigation tree
        c.Fill(1, 1, 6, 5, kBlue);
        c.Fill(3, 5, 4, 13, kDark);
        c.Fill(3, 8, 8, 9, kDark);
        c.Fill(3, 12, 8, 13, kDark);
        c.Fill(8, 6, 14, 15, kAmber);
        // Both frames draw row 10, so the two boxes share one dividing line.
        c.Frame(8, 6, 14, 11, kDark);
        c.Frame(8, 10, 14, 15, kDark);
        break;
    case 29: // not available
        c.Disc(16, 16, 13, kGrey);
        c.Fill(4, 7, 12, 9, kWhite);
        break;
    case 30: // error
        c.Disc(16, 16, 13, kRed);
        c.Line(5, 5, 10, 10, 2, kWhite);
        c.Line(10, 5, 5, 10, 2, kWhite);
        break;
    case 31: // modified: a pencil
        c.Line(3, 11, 10, 4, 3, kAmber);
        c.Fill(2, 13, 4, 15, kDark);
        c.Fill(11, 2, 14, 5, kRed);
        break;
    case 34: // normal: a check mark
        c.Line(3, 8, 6, 11, 2, kGreen);
        c.Line(6, 11, 12, 4, 2, kGreen);
        break;
    case 35: // device status: outside its limits
        // The triangle widens by two pixels every second row, from columns 7 and 8 at y = 1 to the
        // full 16 columns at y = 14.
        for (int y = 1; y < 15; ++y)
            c.Fill(7 - y / 2, y, 9 + y / 2, y + 1, kAmber);
        c.Fill(7, 5, 9, 11, kDark);
        c.Fill(7, 12, 9, 14, kDark);
        break;
    case 36: // device status: function check
        c.Fill(1, 1, 15, 15, Rgb(240, 120, 20));
        c.Text(5, 3, "?", 2, kWhite);
        break;
    case 37: // modified in the device
        Device(c);
        c.Line(8, 13, 14, 7, 2, kAmber);
        c.Fill(14, 5, 16, 7, kRed);
        break;
    default: // not used by the controls: its number
        c.Fill(1, 1, 15, 15, Rgb(220, 220, 220));
        c.Frame(1, 1, 15, 15, kGrey);
        // Two digits are 3 + 1 + 3 = 7 pixels wide and start further left than a single one.
        c.Text(id >= 10 ? 2 : 6, 5, std::to_string(id), 1, kDark);
        break;
    }
    return c;
}

// A pack line's pixels: 8 hex digits AARRGGBB each, black (0) transparent.
std::string PackPixels(const Canvas& c)
{
    static const char* const digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(c.pixels.size() * 8);
    for (const std::uint32_t p : c.pixels)
    {
        // Red and blue change places because the text has red before blue: kGreen, held as
        // 0x0043A02E, becomes FF2EA043. Every pixel other than 0 gets full alpha.
        const std::uint32_t argb =
            p == 0 ? 0u : 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
        for (int shift = 28; shift >= 0; shift -= 4)
            out += digits[(argb >> shift) & 0xFu];
    }
    return out;
}

// The size has to be at least 8; below that step would be 0, and the loop both divides by it and
// advances by it.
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
        // Odd columns move the curve up a whole step and even ones down half a step, so it climbs
        // in a zigzag. At size 16 the blocks start at rows 12, 10, 11, 9, 10 and 8.
        y += (x / step) % 2 ? -step : step / 2;
        // Keeps the next block's top between row 2 and size - 3, off the frame.
        y = std::max(2, std::min(size - 3, y));
    }
    return icon;
}

// A C++ array of the icon's pixels: COLORREF values with the alpha in the high byte,
// black (0) transparent.
std::string PixelArray(const char* name, const Canvas& c)
{
    std::string out = "inline constexpr COLORREF " + std::string(name) + "[" + std::to_string(c.pixels.size()) + "] = {";
    char text[16];
    for (std::size_t i = 0; i < c.pixels.size(); ++i)
    {
        const std::uint32_t p = c.pixels[i];
        // Unlike PackPixels, this keeps red in the low byte: kGreen becomes 0xFF43A02Eu. The text
        // takes 12 characters and its terminator, within the 16 of the buffer.
        std::snprintf(text, sizeof(text), "0x%08Xu,", p == 0 ? 0u : p | 0xFF000000u);
        out += (i % 8 == 0 ? "\n    " : " ") + std::string(text);
    }
    return out + "\n};\n";
}

// Writes decimal values, 16 to a line; the comma after the last one is valid in an initializer.
// The vector must not be empty, as C++ has no array of length 0.
std::string ByteArray(const char* name, const std::vector<std::uint8_t>& bytes)
{
    std::string out = "inline constexpr BYTE " + std::string(name) + "[" + std::to_string(bytes.size()) + "] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out += (i % 16 == 0 ? "\n    " : " ") + std::to_string(bytes[i]) + ",";
    return out + "\n};\n";
}

// The target's folders are made on the way, so the output folder need not exist. False stands for
// a file that could not be written; a folder that cannot be made is reported by create_directories
// as an exception.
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
    // Combined with &= and not &&, so a failed file does not stop the later ones: each failure
    // gets its own message and the exit code becomes 1 at the end.
    bool ok = true;

    Canvas logo(160, 48, Rgb(255, 255, 255));
    logo.Fill(0, 0, 160, 8, Rgb(0, 70, 140));
    logo.Fill(0, 40, 160, 48, Rgb(0, 70, 140));
    logo.Text(8, 14, "TARVONIX", 4, Rgb(0, 70, 140));
    ok &= Write(out / "Branding/Images/TarvonixLogo.bmp", Bmp(logo));

    // All parts scale with the canvas. At 48 x 64 the housing is 16 wide from column 16 and covers
    // rows 8 to 39, the neck spans columns 20 to 27, and the flange columns 12 to 35 down to row
    // 62. The white background is not 0, so the icons made from this are opaque.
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
    // Named variables, because EncodeIco takes pointers to the canvases and they must live through
    // the call.
    Canvas small = device(16, 16);
    Canvas medium = device(32, 32);
    ok &= Write(out / "Branding/Images/KR70.ico", EncodeIco({&small, &medium}));

    // The library is text despite its file name: a format line, a remark, then one line per icon
    // with id, width, height and 16 * 16 * 8 = 2048 hex digits.
    std::string library = "KR70-RESOURCES 1\n"
                          "# The icon library of the parameterization controls: icons 1 to 37, 16 x 16.\n";
    for (int id = 1; id <= 37; ++id)
        library += "ICON " + std::to_string(id) + " 16 16 " + PackPixels(LibraryIcon(id)) + "\n";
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

    // The generated header includes Platform/WinGdi.h ahead of the arrays, whose element types are
    // COLORREF and BYTE.
    std::string code = "// Drawn by kr70_make_pictures (tools/Pictures/MakePictures.cpp) at build time: the\n"
                       "// control libraries' own resources, the same pictures as Controls/Print.ico,\n"
                       "// Controls/Trend.ico and Controls/Toolbox.bmp.\n"
                       "#pragma once\n\n#include \"Platform/WinGdi.h\"\n\n";
    // The arrays come from the same canvases as the files written above, so a change to a drawing
    // reaches both. Of the trend icon, the 16 x 16 size is the one compiled in.
    code += PixelArray("kr70PrintIconPixels", print);
    code += PixelArray("kr70TrendIconPixels", trendSmall);
    code += ByteArray("kr70ToolboxBmp", Bmp(toolbox));
    ok &= Write(out / "Code/ControlPictures.h", std::vector<std::uint8_t>(code.begin(), code.end()));
    return ok ? 0 : 1;
}
