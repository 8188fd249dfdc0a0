// The registry of the platform: a tree of keys under three roots, each key
// holding a default value and named values (REG_SZ texts and REG_DWORD
// numbers). COM registration (DllRegisterServer, the registrar) writes here and
// the class look-ups of the COM runtime read here.
//
// The tree lives in one file, rewritten atomically (temporary file + rename)
// after every change. Its location is, in order: the path given to
// Kr70SetRegistryFile, the environment variable KR70_REGISTRY_FILE, or the
// per-user default $XDG_DATA_HOME/kr70/registry (~/.local/share/kr70/registry).
// A file that cannot be parsed is never overwritten: every function then
// answers ERROR_BADDB until another file is chosen.
//
// Key and value names compare case-insensitively (ASCII and Latin-1 letters).
// HKEY_CLASSES_ROOT is a root of its own here, not a merged view of the
// machine and user class keys. Access rights asked for when a key is opened
// are checked (a key opened with KEY_READ cannot be written); security
// attributes, classes, options and last-write times are not kept.
//
// Thread-safe: every call takes the registry's lock.
#pragma once

#include "Platform/WinTypes.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))

// Value types. Only REG_SZ and REG_DWORD can be stored; other types are refused
// with ERROR_INVALID_PARAMETER.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_DWORD = 4;

// Access rights.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100; // accepted, no effect
constexpr REGSAM KEY_WOW64_32KEY = 0x0200; // accepted, no effect
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0; // the only option kept; others are accepted and ignored
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Registry results besides those in WinTypes.h.
constexpr std::uint32_t ERROR_BADDB = 1009;       // the registry file is corrupt or unreadable
constexpr std::uint32_t ERROR_CANTWRITE = 1013;   // the registry file could not be written; the change is undone
constexpr std::uint32_t ERROR_KEY_DELETED = 1018; // the key behind the handle has been deleted

// Names are limited as on the target: 255 characters per key name, 16383 per
// value name; key paths nest at most 512 levels.
constexpr DWORD KR70_REG_MAX_KEY_NAME = 255;
constexpr DWORD KR70_REG_MAX_VALUE_NAME = 16383;
constexpr DWORD KR70_REG_MAX_DEPTH = 512;

// Sub-key paths separate levels with '\'; an empty or null sub-key path names
// the key itself. A path with an empty level ("a\\b", "\a") is ERROR_BAD_PATHNAME.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                        REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                        LPDWORD lpdwDisposition);
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LSTATUS RegCloseKey(HKEY hKey);

// REG_SZ data is UTF-16 text, cbData bytes, normally with its terminator (the
// text ends at the first null character); REG_DWORD data is 4 bytes.
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                       DWORD cbData);
// Without a buffer, *lpcbData receives the size; a buffer that is too small
// gives ERROR_MORE_DATA and the needed size. REG_SZ comes back with its terminator.
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData);
// Deletes a key without sub-keys (a key with sub-keys: ERROR_ACCESS_DENIED).
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// Sub-keys in case-insensitive name order. *lpcchName: buffer size in
// characters on entry, name length without terminator on return.
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                      LPWSTR lpClass, LPDWORD lpcchClass, FILETIME* lpftLastWriteTime);

// Chooses the registry file (UTF-8 path; null: back to the environment
// variable or the per-user default) and loads it. Open handles of the previous
// registry answer ERROR_KEY_DELETED afterwards. A missing file is an empty
// registry (S_OK; the file is created by the first change); a file that cannot
// be read or parsed gives REGDB_E_READREGDB and is left untouched.
HRESULT Kr70SetRegistryFile(const char* path);
