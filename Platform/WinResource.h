// Resources of modules, icons, resource libraries loaded as data files, the
// system version and the count of live window-system objects.
//
// Resources: a library registers its resources (icons, bitmaps, strings) in
// code under its module handle (Kr70RegisterModuleResources; dialog templates
// through Kr70AddDialogTemplate, WinUser.h); LoadIconW, LoadImageW,
// LoadStringW and FindResourceW look them up. A module handle is any address inside the
// library (Module.h); null stands for the program.
//
// Resource libraries: LoadLibraryExW with LOAD_LIBRARY_AS_DATAFILE reads a
// resource pack file of the platform's own text format and answers a handle
// that serves its resources until FreeLibrary. The format, UTF-8, one entry
// a line, '#' starts a comment line:
//     KR70-RESOURCES 1          (first line)
//     ICON <id> <width> <height>[ <pixels>]
//     BITMAP <id> <width> <height>
//     STRING <id> <text to the end of the line>
// An icon's <pixels>, when given, are its picture: width * height pixels, top
// row first, each as 8 hex digits AARRGGBB (alpha 00: transparent), with no
// separator. A file that does not start with the header, or has a malformed
// line (pixels of another count or not hex), does not load (null,
// ERROR_BAD_FORMAT). Paths may use "\" as separator.
//
// An icon knows its resource id, its size and, when its resource has one, its
// picture; tests read the id back (Kr70GetIconResourceId in CommCtrl.h) and the
// test frame's pictures draw the pixels (Kr70GetIconPixels). Every live icon,
// every window and every object counted through Kr70CountGuiObject makes up
// GetGuiResources.
//
// Thread-safe.
#pragma once

#include "Platform/Messages.h"
#include "Platform/WinGdi.h"
#include "Platform/WinTypes.h"
#include "Platform/WinUser.h"

#include <span>

struct HRSRC__;
using HRSRC = HRSRC__*;

#define MAKEINTRESOURCE(id) MAKEINTRESOURCEW(id)

#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)

constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
constexpr DWORD ERROR_BAD_FORMAT = 11;
constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;

// Size of a system icon (LR_DEFAULTSIZE, LoadIconW).
constexpr int KR70_SYSTEM_ICON_SIZE = 32;

// ---- Registration of a module's resources ----------------------------------------------------
struct Kr70IconResource
{
    WORD id;
    int width;
    int height;
    const COLORREF* pixels = nullptr; // width * height, top row first, alpha in the high byte
                                      // (0: transparent); null for an icon without a picture
};
struct Kr70BitmapResource
{
    WORD id;
    int width;
    int height;
    const BYTE* bmp = nullptr; // BMP file contents (not owned, must outlive the registration), or
    SIZE_T bmpSize = 0;        // null for a white picture of width x height
};
struct Kr70StringResource
{
    UINT id;
    LPCWSTR text;
};
struct Kr70ModuleResources
{
    std::span<const Kr70IconResource> icons;
    std::span<const Kr70BitmapResource> bitmaps;
    std::span<const Kr70StringResource> strings;
};
// Registers (replaces) the resources of the module that contains `module`;
// the tables are copied. FALSE for an address in no loaded file.
BOOL Kr70RegisterModuleResources(HMODULE module, const Kr70ModuleResources& resources) noexcept;
void Kr70UnregisterModuleResources(HMODULE module) noexcept;

// ---- Resource libraries ----------------------------------------------------------------------
// Only LOAD_LIBRARY_AS_DATAFILE is served (other flags: null, ERROR_NOT_SUPPORTED).
// A relative name is looked up in the program's folder, then the current folder.
HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE reserved, DWORD flags) noexcept;
// Frees a data-file module; FALSE for any other handle.
BOOL FreeLibrary(HMODULE module) noexcept;

// Finds resource `name` of `type` (RT_ICON, RT_GROUP_ICON, RT_BITMAP,
// RT_STRING with the block id) in the module; null and
// ERROR_RESOURCE_NAME_NOT_FOUND when it has none. Valid while the module's
// resources are.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) noexcept;
// Copies string `id` (cut to `bufferMax - 1` units plus the terminator);
// its length, 0 when the module has no such string. With `bufferMax` 0 the
// buffer receives a read-only pointer to the string (not terminated).
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) noexcept;

// ---- Icons and resource images ---------------------------------------------------------------
// An icon resource of the module at the system icon size. Shared: never destroyed.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name) noexcept;
// LoadImageW (WinGdi.h) serves bitmap files itself and hands the rest to this
// layer, which installs its loader when a module registers resources or a
// resource library is loaded:
// IMAGE_ICON: the module's icon resource at cx x cy (0 with LR_DEFAULTSIZE:
// the system size; 0 without it: the resource's own size); LR_SHARED gives
// one handle per module, id and size that DestroyIcon leaves alone.
// IMAGE_BITMAP: the module's bitmap resource at its size or stretched to cx x cy.
// Null and ERROR_RESOURCE_NAME_NOT_FOUND when there is no such resource.
// CopyImage of an IMAGE_ICON gives a new icon of the same resource at cx x cy.
void Kr70InstallResourceImageLoader() noexcept;
// FALSE for a handle that is no live icon (a shared icon stays alive: TRUE).
BOOL DestroyIcon(HICON icon) noexcept;
// Another icon of the same resource (cx, cy 0: the same size).
HICON CopyIcon(HICON icon) noexcept;
// The size of a live icon.
BOOL Kr70GetIconSize(HICON icon, int* cx, int* cy) noexcept;

// ---- Version and object counts ---------------------------------------------------------------
struct OSVERSIONINFOW
{
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
using LPOSVERSIONINFOW = OSVERSIONINFOW*;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
// Answers an NT-family system 6.1, build 7601; FALSE when the size field is wrong.
BOOL GetVersionExW(LPOSVERSIONINFOW info) noexcept;

constexpr DWORD GR_GDIOBJECTS = 0;
constexpr DWORD GR_USEROBJECTS = 1;
// The pseudo handle of the current process.
HANDLE GetCurrentProcess() noexcept;
// GR_USEROBJECTS: live windows and icons, plus counted USER objects;
// GR_GDIOBJECTS: the drawing layer's live objects (Kr70GdiObjectCount), live
// image lists and counted GDI objects. 0 for another process or kind.
DWORD GetGuiResources(HANDLE process, DWORD flags) noexcept;

// The counting seam of the layer's other object kinds (fonts, bitmaps, DCs,
// hooks…): each creation adds 1, each destruction -1.
enum class Kr70GuiObjectKind
{
    User,
    Gdi
};
void Kr70CountGuiObject(Kr70GuiObjectKind kind, int delta) noexcept;
