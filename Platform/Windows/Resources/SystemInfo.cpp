// The system version and the count of the layer's live window-system objects.
#include "Platform/WinResource.h"

#include "Platform/Module.h"
#include "Platform/Threads/Kernel.h"
#include "Platform/Windows/Resources/Icon.h"

#include <atomic>

namespace
{

// Changed by Kr70CountGuiObject and read by GetGuiResources without a lock, hence atomic.
std::atomic<long> g_userObjects{0};
std::atomic<long> g_gdiObjects{0};

HANDLE CurrentProcessPseudoHandle()
{
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
}

// A negative count is reported as 0; cast directly, -1 would become 4294967295.
DWORD NonNegative(long value)
{
    return value < 0 ? 0 : static_cast<DWORD>(value);
}

} // namespace

BOOL GetVersionExW(LPOSVERSIONINFOW info) noexcept
{
    // The caller must fill in dwOSVersionInfoSize first. Only the size of the plain structure
    // passes, so the longer OSVERSIONINFOEXW is refused.
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW))
    {
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    info->dwMajorVersion = 6;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 7601;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    for (WCHAR& c : info->szCSDVersion)
        c = 0;
    return TRUE;
}

HANDLE GetCurrentProcess() noexcept
{
    return CurrentProcessPseudoHandle();
}

DWORD GetGuiResources(HANDLE process, DWORD flags) noexcept
{
    // Only the pseudo handle from GetCurrentProcess is accepted, as the counts cover this process
    // alone.
    if (process != CurrentProcessPseudoHandle())
    {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    switch (flags)
    {
    case GR_USEROBJECTS: {
        std::size_t windows = 0;
        {
            // The kernel lock covers just the window count and is released before the icons are
            // counted, so the two locks are not nested here.
            kr70::threads::Kernel& k = kr70::threads::TheKernel();
            kr70::threads::Lock lock(k.mutex);
            windows = k.windows.size();
        }
        return static_cast<DWORD>(windows + kr70::windows::LiveIconCount()) + NonNegative(g_userObjects.load());
    }
    case GR_GDIOBJECTS:
        return Kr70GdiObjectCount() + NonNegative(g_gdiObjects.load());
    default:
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}

void Kr70CountGuiObject(Kr70GuiObjectKind kind, int delta) noexcept
{
    (kind == Kr70GuiObjectKind::User ? g_userObjects : g_gdiObjects).fetch_add(delta);
}
