// Icons: handles to small records (resource id, size), kept in a process-wide
// table so that a stale or foreign handle is recognised rather than used.
#include "Platform/Windows/Resources/Icon.h"

#include "Platform/CommCtrl.h"
#include "Platform/Module.h"
#include "Platform/Mutex.h"
#include "Platform/Windows/Resources/ResourceTable.h"

#include <map>
#include <vector>
#include <mutex>
#include <tuple>

namespace kr70::windows
{
namespace
{

// Loads, copies, sizes and destroys icons, which are records found by handle in one table behind
// one mutex. Loading resolves a module resource into a record; a shared load first looks for an
// existing handle with the same module, id and size. The pixels stay at the resource's size and
// are scaled only when IconPixels is asked for them. Bitmap resources pass through the same image
// loader but become bitmaps of the drawing layer, not table entries.
// Kr70InstallResourceImageLoader connects the loader and the copier to that layer.
struct IconTable
{
    Threading::CMutex mutex;
    std::uintptr_t next KR70_GUARDED_BY(mutex) = 0x10000;
    std::map<std::uintptr_t, IconRecord> icons KR70_GUARDED_BY(mutex);
    // Shared icons (LoadIconW, LR_SHARED) by module key, id and size.
    std::map<std::tuple<const void*, UINT, int, int>, std::uintptr_t> shared KR70_GUARDED_BY(mutex);
};

IconTable& TheIcons()
{
    // Never destroyed, so icons can still be released while static objects are being torn down.
    static IconTable* table = new IconTable();
    return *table;
}

HICON NewIcon(const IconRecord& record)
{
    IconTable& table = TheIcons();
    Threading::CMutexLock lock(table.mutex);
    const std::uintptr_t handle = table.next;
    // The counter only moves forward (0x10000, 0x10004, 0x10008), so the handle of a destroyed
    // icon is not given to a new one.
    table.next += 4;
    table.icons.emplace(handle, record);
    return reinterpret_cast<HICON>(handle);
}

HICON LoadIconResource(HINSTANCE instance, LPCWSTR name, int cx, int cy, bool shared)
{
    if (!IS_INTRESOURCE(name))
    {
        ::SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // The id is carried in the pointer value itself; the test above has ruled out a real string.
    const UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
    ResourceEntry entry;
    if (!FindModuleResource(instance, 3, id, entry))
    {
        ::SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // Each dimension that is not positive falls back to the resource's own: asking 32 by 0 of a 16
    // by 16 icon gives 32 by 16. The source size is kept beside it for scaling.
    IconRecord record{static_cast<int>(id), cx > 0 ? cx : entry.width, cy > 0 ? cy : entry.height, shared,
                      entry.pixels, entry.width, entry.height};
    if (!shared)
        return NewIcon(record);

    // The key holds the resolved size, so for a 16 by 16 resource a request for 0 by 0 and one for
    // 16 by 16 share a handle.
    const auto key = std::make_tuple(ModuleKey(instance), id, record.width, record.height);
    IconTable& table = TheIcons();
    {
        // This lock ends before NewIcon is called, because NewIcon takes the same mutex.
        Threading::CMutexLock lock(table.mutex);
        const auto found = table.shared.find(key);
        if (found != table.shared.end())
            return reinterpret_cast<HICON>(found->second);
    }
    HICON icon = NewIcon(record);
    Threading::CMutexLock lock(table.mutex);
    const auto [where, inserted] = table.shared.emplace(key, reinterpret_cast<std::uintptr_t>(icon));
    // Another thread may have loaded the same icon while the lock was free. Its handle wins, and
    // the record just made is removed so that each key has one icon.
    if (!inserted)
    {
        table.icons.erase(reinterpret_cast<std::uintptr_t>(icon));
        return reinterpret_cast<HICON>(where->second);
    }
    return icon;
}

} // namespace

// Hands out a copy made under the lock, so callers need no lock while using it.
bool GetIconRecord(HICON icon, IconRecord& out)
{
    IconTable& table = TheIcons();
    Threading::CMutexLock lock(table.mutex);
    const auto found = table.icons.find(reinterpret_cast<std::uintptr_t>(icon));
    if (found == table.icons.end())
        return false;
    out = found->second;
    return true;
}

std::vector<COLORREF> IconPixels(const IconRecord& record)
{
    std::vector<COLORREF> out;
    // Without pixels, with a size that is not positive, or with a pixel count that does not fit
    // the source size, the result is empty.
    if (record.pixels == nullptr || record.width <= 0 || record.height <= 0 || record.pixelWidth <= 0 ||
        record.pixelHeight <= 0 ||
        record.pixels->size() != static_cast<std::size_t>(record.pixelWidth) * static_cast<std::size_t>(record.pixelHeight))
        return out;
    out.reserve(static_cast<std::size_t>(record.width) * static_cast<std::size_t>(record.height));
    for (int y = 0; y < record.height; ++y)
    {
        // Picks the source row by proportion, repeating or skipping rows. From 16 rows to 32, row
        // 5 takes 5*16/32 = 2 and the last, 31, takes 15, so the index stays in range. The product
        // is formed in long long to keep it from overflowing int.
        const auto sy = static_cast<std::size_t>(static_cast<long long>(y) * record.pixelHeight / record.height);
        for (int x = 0; x < record.width; ++x)
        {
            const auto sx = static_cast<std::size_t>(static_cast<long long>(x) * record.pixelWidth / record.width);
            out.push_back((*record.pixels)[sy * static_cast<std::size_t>(record.pixelWidth) + sx]);
        }
    }
    return out;
}

// Ends the shared icons of one module, whose handles are then no longer recognised. Private icons
// loaded or copied from it remain.
void ForgetSharedIcons(const void* moduleKey)
{
    IconTable& table = TheIcons();
    Threading::CMutexLock lock(table.mutex);
    for (auto it = table.shared.begin(); it != table.shared.end();)
    {
        if (std::get<0>(it->first) != moduleKey)
        {
            ++it;
            continue;
        }
        // The record goes first, because erasing the shared entry invalidates the iterator that
        // holds its handle.
        table.icons.erase(it->second);
        it = table.shared.erase(it);
    }
}

std::size_t LiveIconCount()
{
    IconTable& table = TheIcons();
    Threading::CMutexLock lock(table.mutex);
    return table.icons.size();
}

} // namespace kr70::windows

using namespace kr70::windows;

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) noexcept
{
    try
    {
        return LoadIconResource(instance, name, KR70_SYSTEM_ICON_SIZE, KR70_SYSTEM_ICON_SIZE, true);
    }
    catch (...)
    {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

namespace
{

HANDLE LoadBitmapResource(HINSTANCE instance, LPCWSTR name, int cx, int cy)
{
    if (!IS_INTRESOURCE(name))
    {
        ::SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    ResourceEntry entry;
    if (!FindModuleResource(instance, 2, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)), entry))
    {
        ::SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // A resource with bitmap file data is decoded from it; otherwise a plain white bitmap of the
    // requested size, or the resource's own, takes its place.
    if (entry.bmp != nullptr)
        return Kr70CreateBitmapFromBmp(entry.bmp, entry.bmpSize, cx, cy);
    const int width = cx > 0 ? cx : entry.width;
    const int height = cy > 0 ? cy : entry.height;
    const std::vector<COLORREF> white(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xFFFFFF);
    return Kr70CreateBitmapFromPixels(width, height, white.data());
}

// The drawing layer's loader for everything but bitmap files.
HANDLE LoadResourceImage(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags)
{
    try
    {
        if ((flags & LR_LOADFROMFILE) != 0 || cx < 0 || cy < 0 || (type != IMAGE_ICON && type != IMAGE_BITMAP))
        {
            ::SetLastError(ERROR_NOT_SUPPORTED);
            return nullptr;
        }
        if (type == IMAGE_BITMAP)
            return LoadBitmapResource(instance, name, cx, cy);
        // The system size fills in only dimensions given as 0, so 16 by 0 keeps its width. Without
        // this flag, 0 means the resource's own size.
        if ((flags & LR_DEFAULTSIZE) != 0)
        {
            cx = cx == 0 ? KR70_SYSTEM_ICON_SIZE : cx;
            cy = cy == 0 ? KR70_SYSTEM_ICON_SIZE : cy;
        }
        return LoadIconResource(instance, name, cx, cy, (flags & LR_SHARED) != 0);
    }
    catch (...)
    {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

HANDLE CopyResourceImage(HANDLE image, UINT type, int cx, int cy, UINT)
{
    if (type != IMAGE_ICON)
    {
        ::SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    HICON copy = CopyIcon(static_cast<HICON>(image));
    // A failed copy is passed on as null, and with no size requested the copy keeps the size of
    // the original.
    if (copy == nullptr || (cx <= 0 && cy <= 0))
        return copy;
    IconTable& table = TheIcons();
    Threading::CMutexLock lock(table.mutex);
    // Only the fresh private copy is resized, so a shared original is unaffected. The pixels are
    // not touched here; IconPixels scales them to the new size.
    IconRecord& record = table.icons.at(reinterpret_cast<std::uintptr_t>(copy));
    record.width = cx > 0 ? cx : record.width;
    record.height = cy > 0 ? cy : record.height;
    return copy;
}

} // namespace

void Kr70InstallResourceImageLoader() noexcept
{
    Kr70SetImageLoader(&LoadResourceImage, &CopyResourceImage);
}

BOOL DestroyIcon(HICON icon) noexcept
{
    IconTable& table = TheIcons();
    Threading::CMutexLock lock(table.mutex);
    const auto found = table.icons.find(reinterpret_cast<std::uintptr_t>(icon));
    if (found == table.icons.end())
    {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Destroying a shared icon succeeds but keeps it, since other holders may have the same
    // handle; ForgetSharedIcons removes it.
    if (!found->second.shared)
        table.icons.erase(found);
    return TRUE;
}

HICON CopyIcon(HICON icon) noexcept
{
    try
    {
        IconRecord record;
        if (!GetIconRecord(icon, record))
        {
            ::SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        // The copy is private even when the original is shared, so its holder must destroy it.
        record.shared = false;
        return NewIcon(record);
    }
    catch (...)
    {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// Either pointer may be null; neither is written when the handle is unknown.
BOOL Kr70GetIconSize(HICON icon, int* cx, int* cy) noexcept
{
    IconRecord record;
    if (!GetIconRecord(icon, record))
        return FALSE;
    if (cx != nullptr)
        *cx = record.width;
    if (cy != nullptr)
        *cy = record.height;
    return TRUE;
}

// Resource ids loaded here are never negative, so -1 clearly marks an unknown handle.
int Kr70GetIconResourceId(HICON icon) noexcept
{
    IconRecord record;
    return GetIconRecord(icon, record) ? record.resourceId : -1;
}

std::vector<COLORREF> Kr70GetIconPixels(HICON icon)
{
    IconRecord record;
    return GetIconRecord(icon, record) ? IconPixels(record) : std::vector<COLORREF>{};
}
