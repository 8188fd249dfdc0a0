// Small readers over the Reg* functions for the tests' checks.
#pragma once

#include "Platform/WinReg.h"

#include <optional>
#include <string>

// Opening with KEY_READ creates nothing. A failure of another kind than a missing key also answers
// false.
inline bool KeyExists(HKEY root, const char16_t* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The REG_SZ value `name` (null: default) of root\path, or nullopt.
inline std::optional<std::u16string> ReadText(HKEY root, const char16_t* path, const char16_t* name = nullptr)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0;
    DWORD size = 0;
    std::optional<std::u16string> result;
    // The first query passes no buffer and yields just type and size. Requiring two bytes keeps
    // the length below from wrapping: size 0 would make size / 2 - 1 underflow.
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ && size >= 2)
    {
        std::u16string text(size / 2, u'\0');
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) == ERROR_SUCCESS)
        {
            // The stored size counts the terminator, so one unit is dropped: "Thing Class" is 24
            // bytes, 12 units, and comes back as 11 characters.
            text.resize(size / 2 - 1);
            result = text;
        }
    }
    RegCloseKey(key);
    return result;
}

// The four-byte buffer is passed at once, so a longer value fails in the query. The type is
// checked afterwards, as a short text could also fit.
inline std::optional<DWORD> ReadDword(HKEY root, const char16_t* path, const char16_t* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_DWORD)
        return std::nullopt;
    return value;
}

// Creates the key with its missing parents, or opens an existing one.
inline LSTATUS WriteText(HKEY root, const char16_t* path, const char16_t* name, const std::u16string& text)
{
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    // The byte count includes the terminator, which ReadText strips again.
    status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    return status;
}
