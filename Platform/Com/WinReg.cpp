// The Reg* functions: argument checks and forwarding to the process-wide registry.
#include "Platform/WinReg.h"

#include "Platform/Com/ComText.h"
#include "Platform/Com/Registry.h"

using kr70::com::Registry;
using kr70::com::TextLength;

namespace
{
// A null name becomes an empty view, so Registry cannot tell null from an empty string. The view
// borrows the caller's characters and copies nothing, so it is good only while that text lives.
std::u16string_view View(LPCWSTR text) { return text ? std::u16string_view(text, TextLength(text)) : std::u16string_view(); }
} // namespace

// The unnamed parameters (reserved, class, options, security attributes) are ignored: passing a
// class or an option changes nothing and raises no error.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired, LPSECURITY_ATTRIBUTES,
                        PHKEY phkResult, LPDWORD lpdwDisposition)
{
    return Registry::Instance().CreateKey(hKey, View(lpSubKey), samDesired, phkResult, lpdwDisposition);
}

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult)
{
    return Registry::Instance().OpenKey(hKey, View(lpSubKey), samDesired, phkResult);
}

LSTATUS RegCloseKey(HKEY hKey) { return Registry::Instance().CloseKey(hKey); }

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    return Registry::Instance().SetValue(hKey, View(lpValueName), dwType, lpData, cbData);
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    return Registry::Instance().QueryValue(hKey, View(lpValueName), lpType, lpData, lpcbData);
}

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey)
{
    return Registry::Instance().DeleteKey(hKey, View(lpSubKey), false);
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName)
{
    return Registry::Instance().DeleteValue(hKey, View(lpValueName));
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                      LPDWORD lpcchClass, FILETIME* lpftLastWriteTime)
{
    const LSTATUS result = Registry::Instance().EnumKey(hKey, dwIndex, lpName, lpcchName);
    // On any failure the class and time outputs keep whatever the caller put there.
    if (result == ERROR_SUCCESS)
    {
        // Classes and write times are not kept.
        if (lpClass && lpcchClass && *lpcchClass > 0)
            lpClass[0] = u'\0';
        // Must follow the terminator write above, which reads the capacity this line overwrites:
        // with 8 passed in, lpClass[0] is cleared first, then the count becomes 0. A null lpClass
        // still gets its length reported.
        if (lpcchClass)
            *lpcchClass = 0;
        // Every key reports the same zero time, so comparing times cannot reveal a change.
        if (lpftLastWriteTime)
            *lpftLastWriteTime = FILETIME{0, 0};
    }
    return result;
}

HRESULT Kr70SetRegistryFile(const char* path) { return Registry::Instance().SetFile(path); }
