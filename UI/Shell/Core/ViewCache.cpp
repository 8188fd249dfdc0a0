#include "UI/Shell/Core/ViewCache.h"

#include "Platform/WinReg.h"
#include "Platform/WinResource.h"

#include <algorithm>

namespace
{
constexpr OLECHAR QuotaKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
// The share of a quota in use, in percent, from which it counts as nearly used up.
constexpr ULONGLONG LowQuotaPercent = 96;

// A DWORD value of the registry; false when the key or value cannot be read.
bool ReadRegistryDword(const OLECHAR* name, DWORD& value)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, QuotaKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD size = sizeof value;
    const LSTATUS status = ::RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &size);
    ::RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// True when the quota value reads and is nearly used up; a quota of 0 is not.
bool IsNearlyUsed(const OLECHAR* quotaName, DWORD used)
{
    DWORD quota = 0;
    if (!ReadRegistryDword(quotaName, quota) || quota == 0)
        return false;
    return static_cast<ULONGLONG>(used) * 100 / quota >= LowQuotaPercent;
}
} // namespace

void CViewCache::NoteActivated(LONG viewId, IViewCacheHost* host)
{
    m_history.push_front(viewId);
    if (IsHandleQuotaLow())
        Prune(host);
}

bool CViewCache::IsHandleQuotaLow() const
{
    if (m_history.size() >= HistoryLimit)
        return true;
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!::GetVersionExW(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_NT || version.dwMajorVersion < 5)
        return false;
    return IsNearlyUsed(u"GDIProcessHandleQuota", ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS)) ||
           IsNearlyUsed(u"USERProcessHandleQuota", ::GetGuiResources(::GetCurrentProcess(), GR_USEROBJECTS));
}

bool CViewCache::IsRecentView(LONG viewId) const
{
    const std::size_t recent = std::min(RecentViews, m_history.size());
    return std::find(m_history.begin(), m_history.begin() + static_cast<std::ptrdiff_t>(recent), viewId) !=
           m_history.begin() + static_cast<std::ptrdiff_t>(recent);
}

void CViewCache::Prune(IViewCacheHost* host)
{
    if (host != nullptr)
    {
        // A copy: a removed view must not change the list being walked.
        const std::deque<LONG> history = m_history;
        const LONG shown = host->ShownViewId();
        for (const LONG viewId : history)
            if (!IsRecentView(viewId) && viewId != shown)
                host->RemoveCachedView(viewId);
    }
    if (m_history.size() > KeptHistory)
        m_history.resize(KeptHistory);
}
