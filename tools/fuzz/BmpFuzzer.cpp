// libFuzzer target: the BMP reader on arbitrary bytes, through the entry the
// resource tables use (bitmap from BMP data), stretched to a size taken from
// the last byte (0: the file's own size).
//
// Checks (a violation aborts with "kr70fuzz: Bmp: <what>"): a file that reads
// gives width * height pixels within the size limits and an empty error; one
// that does not gives no pixels and says why; the bitmap made from the data
// exists exactly when the file reads, has the asked size, and leaves no GDI
// object behind once deleted.
#include "Platform/Gdi/BmpReader.h"
#include "Platform/WinGdi.h"

#include <cstdio>
#include <cstdlib>

namespace
{
[[noreturn]] void Violation(const char* what)
{
    std::fprintf(stderr, "kr70fuzz: Bmp: %s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    BmpImage image;
    std::string error;
    const bool read = BmpReader::Read(data, size, image, error);
    if (read)
    {
        if (!error.empty() || image.width < 1 || image.height < 1 || image.width > Kr70MaxBitmapSide ||
            image.height > Kr70MaxBitmapSide ||
            image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
            Violation("a file that reads has inconsistent fields");
    }
    else if (error.empty() || !image.pixels.empty())
        Violation("a refused file has pixels or no reason");

    const int side = size > 0 ? data[size - 1] % 48 : 0;
    const DWORD before = Kr70GdiObjectCount();
    HBITMAP bitmap = Kr70CreateBitmapFromBmp(data, size, side, side);
    if ((bitmap != nullptr) != read)
        Violation("the bitmap from the data disagrees with the reader");
    if (bitmap)
    {
        BITMAP info{};
        if (GetObjectW(bitmap, sizeof info, &info) != int(sizeof info) ||
            info.bmWidth != (side ? side : image.width) || info.bmHeight != (side ? side : image.height))
            Violation("the bitmap has another size than asked");
        if (!DeleteObject(bitmap))
            Violation("the bitmap cannot be deleted");
    }
    if (Kr70GdiObjectCount() != before)
        Violation("a GDI object was left behind");
    return 0;
}
