/*
 * Keeps the resources of two kinds of modules in one table behind one mutex: lists registered in
 * code, keyed by the load address of the module's file, and packs read from disk by
 * LoadLibraryExW, whose handle is their own address. A lookup first tries the handle as a loaded
 * pack and then resolves it to a file base. Lists are parsed or built before the lock is taken,
 * then put in the table in one step. FindResourceW hands out pointers into the table, while
 * FindModuleResource copies the entry. On removal the list leaves the table first, and the
 * module's shared icons are dropped once the lock is free.
 */
#include "Platform/Windows/Resources/ResourceTable.h"

#include "Platform/Windows/Resources/Icon.h"

#include "Platform/Module.h"
#include "Platform/Mutex.h"
#include "Platform/WideText.h"

#include <dlfcn.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

namespace kr70::windows
{
namespace
{

using Resources = std::deque<ResourceEntry>; // a deque keeps HRSRC pointers stable

// A resource pack loaded as a data file; its address is its module handle.
struct DataFileModule
{
    Resources resources;
};

struct Table
{
    Threading::CMutex mutex;
    std::map<const void*, Resources> modules KR70_GUARDED_BY(mutex); // registered in code, by module key
    std::set<DataFileModule*> dataFiles KR70_GUARDED_BY(mutex);      // owned
};

Table& TheTable()
{
    static Table* table = new Table(); // never destroyed: libraries unregister during static destruction
    return *table;
}

// AT_PHDR is the address of the program headers, which lie in the executable's own mapping, so
// dladdr gives the base of the program and not of the library this code is linked into. If dladdr
// finds nothing, the header address itself serves as the key, which is still the same on each
// call.
const void* ProgramBase()
{
    void* address = reinterpret_cast<void*>(::getauxval(AT_PHDR));
    Dl_info info{};
    if (address != nullptr && ::dladdr(address, &info) != 0 && info.dli_fbase != nullptr)
        return info.dli_fbase;
    return address;
}

// Every address inside one loaded file leads to the same base, so a module can be named by the
// address of something it contains.
const void* FileBase(HMODULE module)
{
    if (module == nullptr)
        return ProgramBase();
    Dl_info info{};
    if (::dladdr(module, &info) == 0 || info.dli_fbase == nullptr)
        return nullptr;
    return info.dli_fbase;
}

// Resources of the module; null when it has none. Table lock held.
Resources* FindResourcesLocked(Table& table, HMODULE module) KR70_REQUIRES(table.mutex)
{
    // The cast alone reads nothing. The pointer is followed only after the set has confirmed it,
    // so a handle of a registered module or a freed pack can come in here as well.
    auto* dataFile = static_cast<DataFileModule*>(module);
    if (table.dataFiles.count(dataFile) != 0)
        return &dataFile->resources;
    const void* base = FileBase(module);
    if (base == nullptr)
        return nullptr;
    const auto found = table.modules.find(base);
    return found == table.modules.end() ? nullptr : &found->second;
}

// Searches in the order the entries were added, so of two entries with the same type and id the
// first one wins.
ResourceEntry* FindEntry(Resources& resources, UINT type, UINT id)
{
    for (ResourceEntry& entry : resources)
    {
        if (entry.type == type && entry.id == id)
            return &entry;
    }
    return nullptr;
}

std::string NativePath(LPCWSTR fileName)
{
    std::string path = WideToUtf8(fileName);
    // A name such as res\icons.txt is opened as res/icons.txt.
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string ProgramFolder()
{
    WCHAR buffer[4096];
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer, 4096);
    // A length that fills the buffer is taken as a path that was cut. The empty result makes
    // LoadLibraryExW try the plain path only.
    if (length == 0 || length >= 4096)
        return {};
    std::string path = WideToUtf8(std::u16string_view(buffer, length));
    const std::size_t slash = path.rfind('/');
    // The slash stays, so a file name can be appended directly: /opt/app/run gives /opt/app/.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Reads the next number of the line and accepts 1 to 4096; `value` is written only on success. The
// upper limit also bounds the product in ParsePixels to 4096 * 4096 * 8 = 134217728 digits.
bool ParseSize(std::istringstream& in, int& value)
{
    long parsed = 0;
    if (!(in >> parsed) || parsed <= 0 || parsed > 4096)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// An icon's picture: width * height pixels of 8 hex digits AARRGGBB; false for another
// count or a character that is no hex digit.
bool ParsePixels(const std::string& hex, ResourceEntry& entry)
{
    const std::size_t count = static_cast<std::size_t>(entry.width) * static_cast<std::size_t>(entry.height);
    // Checking the exact length first keeps the index i * 8 + d inside the string. A 16 x 16
    // picture needs 2048 digits.
    if (hex.size() != count * 8)
        return false;
    auto pixels = std::make_shared<std::vector<COLORREF>>();
    pixels->reserve(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        // The first digit ends in the highest four bits. 80FF4020 is alpha 80, red FF, green 40
        // and blue 20, and is stored as 0x802040FF.
        std::uint32_t argb = 0;
        for (std::size_t d = 0; d < 8; ++d)
        {
            const int digit = platform_detail::HexDigit(hex[i * 8 + d]);
            if (digit < 0)
                return false;
            argb = (argb << 4) | static_cast<std::uint32_t>(digit);
        }
        // AARRGGBB to a COLORREF (0x00BBGGRR) with the alpha in the high byte
        pixels->push_back((argb & 0xFF000000u) | ((argb >> 16) & 0xFFu) | (argb & 0xFF00u) | ((argb & 0xFFu) << 16));
    }
    // Set only after the last digit was read, so a failed parse leaves the entry's picture as it
    // was.
    entry.pixels = std::move(pixels);
    return true;
}

// Parses a resource pack; false for a malformed file.
bool ParsePack(std::istream& file, Resources& out)
{
    std::string line;
    if (!std::getline(file, line))
        return false;
    // LoadLibraryExW opens the file in binary mode, so a Windows line end leaves its carriage
    // return here. Kept, it would make the comparison with the header fail.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line != "KR70-RESOURCES 1")
        return false;
    while (std::getline(file, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        std::string kind;
        unsigned long id = 0;
        // 65535 passes and 65536 makes the whole pack malformed. FindResourceW could not name a
        // larger id, since IS_INTRESOURCE accepts 16-bit values only.
        if (!(in >> kind >> id) || id > 0xFFFF)
            return false;
        ResourceEntry entry;
        entry.id = static_cast<UINT>(id);
        if (kind == "ICON" || kind == "BITMAP")
        {
            entry.type = kind == "ICON" ? 3 : 2;
            if (!ParseSize(in, entry.width) || !ParseSize(in, entry.height))
                return false;
            std::string rest;
            // The picture is optional: with no further word on the line the icon is kept without
            // pixels. A bitmap skips this read, so an extra word on its line reaches the next
            // check and fails the pack.
            if (entry.type == 3 && in >> rest && !ParsePixels(rest, entry))
                return false;
            if (in >> rest)
                return false;
        }
        else if (kind == "STRING")
        {
            entry.type = 6;
            std::string text;
            std::getline(in, text);
            // Only the one space that separates the id from the text is dropped. Further leading
            // spaces belong to the string.
            if (!text.empty() && text[0] == ' ')
                text.erase(0, 1);
            entry.text = Utf8ToWide(text);
        }
        else
        {
            return false;
        }
        out.push_back(std::move(entry));
    }
    return true;
}

// A type given as text becomes 0, a number that no entry carries and that FindResourceW turns
// away.
UINT TypeNumber(LPCWSTR type)
{
    return IS_INTRESOURCE(type) ? static_cast<UINT>(reinterpret_cast<ULONG_PTR>(type)) : 0;
}

} // namespace

const void* ModuleKey(HMODULE module)
{
    Table& table = TheTable();
    {
        // A pack's handle is a heap address that lies in no loaded file, so the table has to
        // recognise it before dladdr is asked.
        Threading::CMutexLock lock(table.mutex);
        if (table.dataFiles.count(static_cast<DataFileModule*>(module)) != 0)
            return module;
    }
    return FileBase(module);
}

bool FindModuleResource(HMODULE module, UINT type, UINT id, ResourceEntry& out)
{
    Table& table = TheTable();
    Threading::CMutexLock lock(table.mutex);
    Resources* resources = FindResourcesLocked(table, module);
    if (resources == nullptr)
        return false;
    const ResourceEntry* entry = FindEntry(*resources, type, id);
    if (entry == nullptr)
        return false;
    // Copied under the lock, so the result outlives the module's list. The pixels are shared
    // through their shared_ptr, but `bmp` still points at the bytes the module registered.
    out = *entry;
    return true;
}

} // namespace kr70::windows

using namespace kr70::windows;

BOOL Kr70RegisterModuleResources(HMODULE module, const Kr70ModuleResources& resources) noexcept
{
    try
    {
        const void* base = FileBase(module);
        if (base == nullptr)
            return FALSE;
        Resources entries;
        for (const Kr70IconResource& icon : resources.icons)
        {
            ResourceEntry entry{3, icon.id, icon.width, icon.height, {}, nullptr, 0};
            // With a picture and a positive size, the caller's array must hold width * height
            // values. They are copied, so the array is not needed afterwards.
            if (icon.pixels != nullptr && icon.width > 0 && icon.height > 0)
                entry.pixels = std::make_shared<const std::vector<COLORREF>>(
                    icon.pixels,
                    icon.pixels + static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height));
            entries.push_back(std::move(entry));
        }
        // Only the pointer to the BMP bytes is kept, so those bytes must stay in place while the
        // module is registered.
        for (const Kr70BitmapResource& bitmap : resources.bitmaps)
            entries.push_back({2, bitmap.id, bitmap.width, bitmap.height, {}, bitmap.bmp, bitmap.bmpSize});
        for (const Kr70StringResource& text : resources.strings)
            entries.push_back({6, text.id, 0, 0, text.text != nullptr ? std::u16string(text.text) : std::u16string(),
                               nullptr, 0});
        Kr70InstallResourceImageLoader();
        Table& table = TheTable();
        Threading::CMutexLock lock(table.mutex);
        // Registering a module again replaces its whole list, so HRSRC values from the earlier
        // list must no longer be used.
        table.modules[base] = std::move(entries);
        return TRUE;
    }
    catch (...)
    {
        return FALSE;
    }
}

void Kr70UnregisterModuleResources(HMODULE module) noexcept
{
    const void* base = FileBase(module);
    {
        Table& table = TheTable();
        Threading::CMutexLock lock(table.mutex);
        table.modules.erase(base);
    }
    // The inner block has ended, so the table lock is already released here.
    ForgetSharedIcons(base);
}

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE, DWORD flags) noexcept
{
    if (fileName == nullptr || fileName[0] == 0)
    {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Compared as a whole: the data-file flag combined with another flag is refused too.
    if (flags != LOAD_LIBRARY_AS_DATAFILE)
    {
        ::SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    try
    {
        const std::string path = NativePath(fileName);
        std::vector<std::string> candidates;
        // An absolute path is tried alone. A relative one is looked for beside the program first,
        // then from the current directory.
        if (path[0] == '/')
        {
            candidates.push_back(path);
        }
        else
        {
            const std::string programFolder = ProgramFolder();
            if (!programFolder.empty())
                candidates.push_back(programFolder + path);
            candidates.push_back(path);
        }
        for (const std::string& candidate : candidates)
        {
            std::ifstream file(candidate, std::ios::binary);
            if (!file)
                continue;
            auto module = std::make_unique<DataFileModule>();
            // The first file that opens decides. If it is malformed the call fails, and the next
            // candidate is not tried.
            if (!ParsePack(file, module->resources))
            {
                ::SetLastError(ERROR_BAD_FORMAT);
                return nullptr;
            }
            Kr70InstallResourceImageLoader();
            Table& table = TheTable();
            Threading::CMutexLock lock(table.mutex);
            DataFileModule* handle = module.release();
            table.dataFiles.insert(handle);
            ::SetLastError(ERROR_SUCCESS);
            return handle;
        }
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    catch (...)
    {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL FreeLibrary(HMODULE module) noexcept
{
    Table& table = TheTable();
    // Declared outside the locked block so that the pack is deleted on return, after
    // ForgetSharedIcons has used its address as the key. Deleted earlier, the address could be
    // given to a newly loaded pack while icons of the old one were still listed under it.
    std::unique_ptr<DataFileModule> owned;
    {
        Threading::CMutexLock lock(table.mutex);
        auto* dataFile = static_cast<DataFileModule*>(module);
        // There is no reference count: each successful load makes its own handle, and one call
        // ends it. Modules registered in code are not in this set and are refused here.
        if (table.dataFiles.erase(dataFile) == 0)
        {
            ::SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        owned.reset(dataFile);
    }
    ForgetSharedIcons(module);
    return TRUE;
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) noexcept
{
    UINT typeNumber = TypeNumber(type);
    if (typeNumber == 14) // an icon group is served by the icon itself
        typeNumber = 3;
    if (!IS_INTRESOURCE(name) || typeNumber == 0)
    {
        ::SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
    Table& table = TheTable();
    Threading::CMutexLock lock(table.mutex);
    Resources* resources = FindResourcesLocked(table, module);
    ResourceEntry* entry = nullptr;
    if (resources != nullptr)
    {
        if (typeNumber == 6) // string blocks: 16 strings a block, block id = string id / 16 + 1
        {
            for (ResourceEntry& candidate : *resources)
            {
                // One string is enough to show that the block exists. Block 3 covers the ids 32 to
                // 47, and the first of them in the list is returned.
                if (candidate.type == 6 && candidate.id / 16 + 1 == id)
                {
                    entry = &candidate;
                    break;
                }
            }
        }
        else
        {
            entry = FindEntry(*resources, typeNumber, id);
        }
    }
    if (entry == nullptr)
    {
        ::SetLastError(resources == nullptr ? ERROR_RESOURCE_DATA_NOT_FOUND : ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HRSRC>(entry);
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) noexcept
{
    if (buffer == nullptr)
        return 0;
    Table& table = TheTable();
    Threading::CMutexLock lock(table.mutex);
    Resources* resources = FindResourcesLocked(table, instance);
    const ResourceEntry* entry = resources != nullptr ? FindEntry(*resources, 6, id) : nullptr;
    if (entry == nullptr)
    {
        if (bufferMax > 0)
            buffer[0] = 0;
        ::SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // With a size of 0, `buffer` is the address of a pointer, which is set to the table's own
    // text. That text must not be written to and ends with the module's resources.
    if (bufferMax == 0)
    {
        *reinterpret_cast<const WCHAR**>(buffer) = entry->text.c_str();
        return static_cast<int>(entry->text.size());
    }
    if (bufferMax < 0)
        return 0;
    // One place is kept for the ending zero: ten characters with bufferMax 6 give five characters
    // and the result 5.
    const std::size_t length = std::min<std::size_t>(entry->text.size(), static_cast<std::size_t>(bufferMax) - 1);
    std::copy_n(entry->text.data(), length, buffer);
    buffer[length] = 0;
    return static_cast<int>(length);
}
