// Image lists: per image, the icon id it was made from (or a bitmap) and its picture when
// the icon or bitmap has one.
#include "Platform/CommCtrl.h"

#include "Platform/Mutex.h"
#include "Platform/WinResource.h"
#include "Platform/Windows/Resources/Icon.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace
{

// Keeps image lists in one process-wide table and finds a list there by its handle, under the
// table's mutex. A handle is the address of the list it names, but it serves only as a key and is
// never dereferenced, so an unknown one gives a failure result. Creation and destruction edit the
// table themselves; the other calls go through WithList. Pictures are stored at the list's own
// image size, with 0 for a transparent pixel and a full top byte for an opaque one.
struct ImageList
{
    int cx = 0;
    int cy = 0;
    UINT flags = 0;
    std::vector<Kr70ImageState> images;
};

struct ImageListTable
{
    Threading::CMutex mutex;
    std::map<HIMAGELIST, std::unique_ptr<ImageList>> lists KR70_GUARDED_BY(mutex);
};

ImageListTable& TheLists()
{
    // Allocated once and never deleted, so code that runs during program exit can still use the
    // table and its mutex.
    static ImageListTable* table = new ImageListTable();
    return *table;
}

// Runs `action` on the list under the table's lock; `fallback` for an unknown handle.
template <class Result, class Action>
Result WithList(HIMAGELIST handle, Result fallback, Action action) noexcept
{
    // The callers are noexcept, so an exception from the action, such as a failed allocation, has
    // to end here as the fallback.
    try
    {
        ImageListTable& table = TheLists();
        Threading::CMutexLock lock(table.mutex);
        const auto found = table.lists.find(handle);
        if (found == table.lists.end())
            return fallback;
        return action(*found->second);
    }
    catch (...)
    {
        return fallback;
    }
}

} // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) noexcept
{
    if (cx <= 0 || cy <= 0 || initial < 0 || grow < 0)
        return nullptr;
    try
    {
        auto list = std::make_unique<ImageList>();
        list->cx = cx;
        list->cy = cy;
        list->flags = flags;
        // The handle is taken before the move. Moving a unique_ptr does not move the object, so
        // the address stays right for as long as the table holds the list.
        HIMAGELIST handle = reinterpret_cast<HIMAGELIST>(list.get());
        ImageListTable& table = TheLists();
        Threading::CMutexLock lock(table.mutex);
        table.lists.emplace(handle, std::move(list));
        // Counted only after the insertion worked, so a failed creation leaves the count alone.
        // ImageList_Destroy takes it back once per list.
        Kr70CountGuiObject(Kr70GuiObjectKind::Gdi, 1);
        return handle;
    }
    catch (...)
    {
        return nullptr;
    }
}

BOOL ImageList_Destroy(HIMAGELIST handle) noexcept
{
    // Declared outside the locked block, so the list and its pixels are freed after the mutex is
    // released.
    std::unique_ptr<ImageList> owned;
    {
        ImageListTable& table = TheLists();
        Threading::CMutexLock lock(table.mutex);
        const auto found = table.lists.find(handle);
        if (found == table.lists.end())
            return FALSE;
        owned = std::move(found->second);
        table.lists.erase(found);
    }
    Kr70CountGuiObject(Kr70GuiObjectKind::Gdi, -1);
    return TRUE;
}

int ImageList_ReplaceIcon(HIMAGELIST handle, int index, HICON icon) noexcept
{
    kr70::windows::IconRecord record;
    if (!kr70::windows::GetIconRecord(icon, record))
        return -1;
    return WithList(handle, -1, [&](ImageList& list) {
        // The record is copied with the list's size put in, so the pixels are asked for at that
        // size whatever the icon's own size is.
        kr70::windows::IconRecord sized = record;
        sized.width = list.cx;
        sized.height = list.cy;
        const Kr70ImageState image{record.resourceId, list.cx, list.cy, kr70::windows::IconPixels(sized)};
        // An index of -1 appends: with three images in the list, the new one gets and returns
        // index 3.
        if (index == -1)
        {
            list.images.push_back(image);
            return static_cast<int>(list.images.size()) - 1;
        }
        if (index < 0 || static_cast<std::size_t>(index) >= list.images.size())
            return -1;
        list.images[static_cast<std::size_t>(index)] = image;
        return index;
    });
}

int ImageList_AddMasked(HIMAGELIST handle, HBITMAP bitmap, COLORREF mask) noexcept
{
    BITMAP info{};
    // GetObjectW returns the number of bytes it wrote, so a handle that is not a bitmap fails the
    // size comparison.
    if (bitmap == nullptr || ::GetObjectW(bitmap, sizeof(info), &info) != static_cast<int>(sizeof(info)))
        return -1;
    std::vector<COLORREF> strip;
    // A bitmap whose pixels can't be read still adds its images, only without pictures, so the
    // indexes the caller counts on stay right.
    try
    {
        strip = Kr70GetBitmapPixels(bitmap);
    }
    catch (...)
    {
        strip.clear();
    }
    const int stripWidth = static_cast<int>(info.bmWidth);
    const int stripHeight = static_cast<int>(info.bmHeight);
    // The loops below index the strip by the bitmap's width and height, so a pixel count that
    // doesn't match them would lead to reads out of bounds.
    if (strip.size() != static_cast<std::size_t>(std::max(0, stripWidth)) * static_cast<std::size_t>(std::max(0, stripHeight)))
        strip.clear();
    return WithList(handle, -1, [&](ImageList& list) {
        // A strip of images side by side; a narrower bitmap still makes one image. The
        // pixels of the mask colour are transparent.
        const int count = std::max(1, stripWidth / list.cx);
        // The result is the index of the first image added. With cx 16, a strip 70 wide gives 70 /
        // 16 = 4 images and its last 6 columns are left out; one 10 wide gives 0, raised to 1.
        const int first = static_cast<int>(list.images.size());
        for (int i = 0; i < count; ++i)
        {
            Kr70ImageState image{-1, list.cx, list.cy};
            if (!strip.empty())
            {
                // Starts fully transparent, so the part of an image that a small bitmap doesn't
                // cover stays so.
                image.pixels.assign(static_cast<std::size_t>(list.cx) * static_cast<std::size_t>(list.cy), 0);
                for (int y = 0; y < std::min(list.cy, stripHeight); ++y)
                    for (int x = 0; x < list.cx && i * list.cx + x < stripWidth; ++x)
                    {
                        // The top byte is cut off here and from the mask, so only the colour
                        // itself is compared.
                        const COLORREF c = strip[static_cast<std::size_t>(y) * static_cast<std::size_t>(stripWidth) +
                                                 static_cast<std::size_t>(i * list.cx + x)] & 0xFFFFFFu;
                        // The full top byte keeps opaque black (0xFF000000) apart from a
                        // transparent pixel (0).
                        image.pixels[static_cast<std::size_t>(y * list.cx + x)] = c == (mask & 0xFFFFFFu) ? 0 : c | 0xFF000000u;
                    }
            }
            list.images.push_back(std::move(image));
        }
        return first;
    });
}

BOOL ImageList_Remove(HIMAGELIST handle, int index) noexcept
{
    return WithList(handle, FALSE, [&](ImageList& list) {
        if (index == -1)
        {
            list.images.clear();
            return TRUE;
        }
        if (index < 0 || static_cast<std::size_t>(index) >= list.images.size())
            return FALSE;
        // The images after the removed one move down by one, so indexes the caller holds above it
        // change.
        list.images.erase(list.images.begin() + index);
        return TRUE;
    });
}

int ImageList_GetImageCount(HIMAGELIST handle) noexcept
{
    return WithList(handle, 0, [](ImageList& list) { return static_cast<int>(list.images.size()); });
}

BOOL ImageList_GetIconSize(HIMAGELIST handle, int* cx, int* cy) noexcept
{
    return WithList(handle, FALSE, [&](ImageList& list) {
        if (cx != nullptr)
            *cx = list.cx;
        if (cy != nullptr)
            *cy = list.cy;
        return TRUE;
    });
}

std::vector<Kr70ImageState> Kr70GetImageListImages(HIMAGELIST handle)
{
    // The images are copied while the lock is held, so the caller can read the result without it.
    return WithList(handle, std::vector<Kr70ImageState>{}, [](ImageList& list) { return list.images; });
}
