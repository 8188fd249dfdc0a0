// Bitmaps from files and memory, copies at another size.
#include "Platform/Gdi/BmpReader.h"
#include "Platform/Gdi/GdiTable.h"

#include "Platform/Module.h"
#include "Platform/Mutex.h"
#include "Platform/WideText.h"

#include <fstream>
#include <iterator>

using namespace kr70::gdi;

namespace
{

// The size asked for, where 0 keeps the image's own side.
bool TargetSize(int cx, int cy, int width, int height, int& outWidth, int& outHeight)
{
    // Each side is chosen on its own, without keeping the proportions: a 32 x 16 image asked for
    // as 64 x 0 becomes 64 x 16. The outputs are written even when the request is refused, so only
    // the return value tells whether they may be used.
    outWidth = cx > 0 ? cx : width;
    outHeight = cy > 0 ? cy : height;
    return cx >= 0 && cy >= 0 && SizeAllowed(outWidth, outHeight);
}

// Takes the table's lock itself, after the bitmap object has been built. Callers here do not hold
// the lock when they call it.
HBITMAP AddBitmap(int width, int height, std::vector<COLORREF> pixels)
{
    auto object = MakeBitmap(width, height, std::move(pixels));
    GdiTable& table = GdiTable::Instance();
    Threading::CMutexLock lock(table.mutex);
    return static_cast<HBITMAP>(table.Add(std::move(object)));
}

// Decodes, checks the target size and only then stretches, so no oversized buffer is allocated.
// Failures set the last error and, if `error` is given, a reason; on success `error` is left as it
// was.
HBITMAP FromBmp(const BYTE* data, SIZE_T size, int cx, int cy, std::string* error)
{
    BmpImage image;
    std::string why;
    if (!BmpReader::Read(data, size, image, why))
    {
        if (error)
            *error = why;
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    int width = 0;
    int height = 0;
    if (!TargetSize(cx, cy, image.width, image.height, width, height))
    {
        if (error)
            *error = "requested size out of range";
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return AddBitmap(width, height, Stretch(image.pixels, image.width, image.height, width, height));
}

HANDLE LoadBitmapFile(LPCWSTR name, int cx, int cy)
{
    // The name must be a real string here; a resource number packed into the pointer would be read
    // as an address.
    if (!name || IS_INTRESOURCE(name))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string path = WideToUtf8(name);
    // Accepts Windows-style separators: data\a.bmp is opened as data/a.bmp.
    for (char& c : path)
        if (c == '\\')
            c = '/';
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // A bitmap within the size limit is well under 128 MiB; a longer file is refused unread.
    file.seekg(0, std::ios::end);
    const std::streamoff length = file.tellg();
    // A failed tellg gives -1 and is caught by the first test. The upper bound allows 4 bytes per
    // pixel plus 1 MiB for everything else, and it is checked before the buffer is allocated.
    if (length < 0 || length > (static_cast<std::streamoff>(Kr70MaxBitmapPixels) * 4 + (1 << 20)))
    {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    file.seekg(0, std::ios::beg);
    std::vector<BYTE> bytes(static_cast<std::size_t>(length));
    // Also fails when fewer bytes arrive than were measured, for example if the file shrank in
    // between.
    if (!file.read(reinterpret_cast<char*>(bytes.data()), length))
    {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return FromBmp(bytes.data(), bytes.size(), cx, cy, nullptr);
}


// The loader or copier a library registered, read under the table's lock.
template <class Hook>
Hook RegisteredHook(Hook GdiTable::*hook)
{
    // Returns the pointer by value and releases the lock, so the hook runs unlocked and can itself
    // call functions that take the lock, such as Kr70CreateBitmapFromPixels.
    GdiTable& table = GdiTable::Instance();
    Threading::CMutexLock lock(table.mutex);
    return table.*hook;
}
} // namespace

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) noexcept
{
    try
    {
        // Only bitmaps from files are handled here. Everything else, including a bitmap requested
        // without LR_LOADFROMFILE, goes to the registered loader, whose result is returned
        // unchanged.
        if (type == IMAGE_BITMAP && (flags & LR_LOADFROMFILE))
            return LoadBitmapFile(name, (flags & LR_DEFAULTSIZE) && cx == 0 ? 0 : cx,
                                  (flags & LR_DEFAULTSIZE) && cy == 0 ? 0 : cy);
        const Kr70ImageLoader loader = RegisteredHook(&GdiTable::loader);
        if (!loader)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return loader(instance, name, type, cx, cy, flags);
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

HANDLE CopyImage(HANDLE image, UINT type, int cx, int cy, UINT flags) noexcept
{
    try
    {
        // Kinds other than bitmaps are not in the table's care and go to the registered copier.
        if (type != IMAGE_BITMAP)
        {
            const Kr70ImageCopier copier = RegisteredHook(&GdiTable::copier);
            if (!copier)
            {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            return copier(image, type, cx, cy, flags);
        }
        int width = 0;
        int height = 0;
        std::vector<COLORREF> pixels;
        {
            // The pixels are stretched into a local buffer while the lock protects the source. The
            // block then ends and releases the lock before AddBitmap takes it again, and no
            // pointer into the table is kept.
            GdiTable& table = GdiTable::Instance();
            Threading::CMutexLock lock(table.mutex);
            Object* object = table.Find(image, Kind::Bitmap);
            if (!object)
            {
                InvalidHandle();
                return nullptr;
            }
            if (!TargetSize(cx, cy, object->bitmap.width, object->bitmap.height, width, height))
            {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            pixels = Stretch(object->bitmap.pixels, object->bitmap.width, object->bitmap.height, width, height);
        }
        HBITMAP copy = AddBitmap(width, height, std::move(pixels));
        // The original goes only once the copy exists, so a failure loses nothing. DeleteObject's
        // own rules still apply: a stock bitmap or one selected into a context remains.
        if (copy && (flags & LR_COPYDELETEORG))
            DeleteObject(image);
        return copy;
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// Has no catch of its own, so running out of memory reaches the caller as an exception, unlike in
// LoadImageW.
HBITMAP Kr70CreateBitmapFromBmp(const BYTE* data, SIZE_T size, int cx, int cy, std::string* error)
{
    return FromBmp(data, size, cx, cy, error);
}

HBITMAP Kr70CreateBitmapFromPixels(int width, int height, const COLORREF* pixels) noexcept
{
    // Checked before the size is used in pointer arithmetic. The caller must supply width * height
    // colours, row after row without padding.
    if (!pixels || !SizeAllowed(width, height))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try
    {
        return AddBitmap(width, height,
                         std::vector<COLORREF>(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height)));
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

std::vector<COLORREF> Kr70GetBitmapPixels(HBITMAP bitmap)
{
    GdiTable& table = GdiTable::Instance();
    Threading::CMutexLock lock(table.mutex);
    Object* object = table.Find(bitmap, Kind::Bitmap);
    // Hands out a copy made under the lock. An unknown handle or one of another kind gives an
    // empty list and leaves the last error alone.
    return object ? object->bitmap.pixels : std::vector<COLORREF>{};
}
