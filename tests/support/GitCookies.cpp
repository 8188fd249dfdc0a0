/*
 * Keeps one global-table cookie for each interface of an object: a lookup under the mutex comes
 * first, and registering or revoking runs on the object's own thread.
 */
#include "support/GitCookies.h"

#include "support/GitAccess.h"

namespace testsupport
{

DWORD GitCookies::Get(ApartmentThread& thread, IUnknown* object, REFIID iid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_cookies.find(iid);
    if (it != m_cookies.end())
        return it->second;
    const DWORD cookie = thread.Run([&] { return GitRegister(object, iid); });
    if (cookie != 0)
        m_cookies[iid] = cookie;
    return cookie;
}

void GitCookies::Revoke(ApartmentThread& thread, REFIID iid)
{
    // The entry is taken out under the lock and revoked afterwards, so the lock is not held while
    // the thread works.
    DWORD cookie = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_cookies.find(iid);
        if (it != m_cookies.end())
        {
            cookie = it->second;
            m_cookies.erase(it);
        }
    }
    if (cookie != 0)
        thread.Run([cookie] { GitRevoke(cookie); });
}

void GitCookies::RevokeAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [iid, cookie] : m_cookies)
        GitRevoke(cookie);
    m_cookies.clear();
}

} // namespace testsupport
