/*
 * Locates folders, joins names and queries the file system for callers that write paths with
 * backslashes. The joining functions work on UTF-16 text alone, while those that touch the disk
 * first pass through ToFileSystemPath. File-system calls use the error_code forms, so a failure
 * becomes false or an empty list instead of an exception.
 */
#include "Framework/Paths.h"

#include "Platform/Module.h"
#include "Platform/WideText.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace
{
std::u16string_view View(const _bstr_t& text)
{
    const WCHAR* chars = static_cast<const WCHAR*>(text);
    return chars ? std::u16string_view(chars, text.length()) : std::u16string_view();
}

_bstr_t FromUtf8(const std::string& text)
{
    const std::u16string wide = Utf8ToWide(text);
    return _bstr_t(wide.c_str());
}
} // namespace

_bstr_t GetAppDataFolder()
{
    // A variable that is set but empty counts as unset, and the next source is tried.
    if (const char* overridden = std::getenv("KR70_APPDATA"); overridden && *overridden)
        return FromUtf8(overridden);
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return FromUtf8(xdg);
    if (const char* home = std::getenv("HOME"); home && *home)
        return FromUtf8(std::string(home) + "/.local/share");
    return _bstr_t(u"");
}

bool CreateDirectoryPath(const _bstr_t& path)
{
    const std::string native = ToFileSystemPath(path);
    if (native.empty())
        return false;
    std::error_code error;
    // create_directories returns false without an error when the folder is already there, so false
    // alone does not mean failure.
    return std::filesystem::create_directories(native, error) && !error;
}

bool FileExists(const _bstr_t& path)
{
    const std::string native = ToFileSystemPath(path);
    if (native.empty())
        return false;
    std::error_code error;
    // Links are followed: a link whose target is gone counts as missing.
    return std::filesystem::exists(native, error) && !error;
}

// "" and "a.xml" give ".\a.xml". Only a backslash counts as a closing separator, so "lib/" and "x"
// give "lib/\x", which reaches the file system as "lib//x".
_bstr_t CombinePath(const _bstr_t& folder, const _bstr_t& name)
{
    std::u16string result(View(folder));
    if (result.empty())
        result = u".\\";
    if (result.back() != u'\\')
        result += u'\\';
    result += View(name);
    return _bstr_t(result.c_str());
}

// An empty base also gets the slash, so "" and "a" give "/a".
_bstr_t CombineUrl(const _bstr_t& base, const _bstr_t& name)
{
    std::u16string result(View(base));
    if (result.empty() || result.back() != u'/')
        result += u'/';
    result += View(name);
    return _bstr_t(result.c_str());
}

_bstr_t GetModuleFolder(HMODULE module)
{
    // Grows past the platform's customary 260 units: a cut path would name
    // the wrong folder.
    constexpr DWORD kLongestPath = 32768;
    std::u16string file(260, u'\0');
    for (;;)
    {
        const DWORD length = ::GetModuleFileNameW(module, file.data(), static_cast<DWORD>(file.size()));
        if (length == 0)
            return _bstr_t(u"");
        // A cut path is reported with a length equal to the buffer size, so only a smaller length
        // proves that the path is whole. Otherwise the buffer doubles: 260, 520 and so on up to
        // 33280, the last size tried.
        if (length < file.size())
        {
            file.resize(length);
            break;
        }
        if (file.size() >= kLongestPath)
            return _bstr_t(u"");
        file.resize(file.size() * 2);
    }
    // Either separator may end the folder part; whichever it was is replaced by a backslash.
    const auto separator = file.find_last_of(u"/\\");
    if (separator == std::u16string::npos)
        return _bstr_t(u"");
    file.resize(separator);
    file += u'\\';
    return _bstr_t(file.c_str());
}

std::string ToFileSystemPath(const _bstr_t& path)
{
    std::string native = WideToUtf8(View(path));
    // Safe on UTF-8 bytes, because a backslash byte never occurs inside a multi-byte character.
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

std::vector<FolderEntry> ListFolder(const _bstr_t& folder)
{
    std::vector<std::pair<std::string, bool>> found;
    std::error_code error;
    std::filesystem::directory_iterator it(ToFileSystemPath(folder), error);
    if (error)
        return {};
    // When reading fails part-way, the entries found so far are still returned.
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error))
    {
        if (error)
            break;
        std::error_code typeError;
        // An entry whose type cannot be read is listed as not being a folder; a link to a folder
        // counts as one.
        const bool isFolder = it->is_directory(typeError) && !typeError;
        found.emplace_back(it->path().filename().string(), isFolder);
    }
    // Sorts by the bytes of the name, so "B" comes before "a".
    std::sort(found.begin(), found.end());
    std::vector<FolderEntry> entries;
    entries.reserve(found.size());
    for (const auto& [name, isFolder] : found)
        entries.push_back(FolderEntry{FromUtf8(name), isFolder});
    return entries;
}
