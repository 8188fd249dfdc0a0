// The cookies under which one fake object's interfaces stand in the global
// interface table, each registered at its first use on the object's own
// apartment thread so that other apartments fetch proxies.
//
// Lives on: any thread (Get and Revoke); RevokeAll on the object's thread.
#pragma once

#include "support/ApartmentThread.h"

#include "Platform/Unknwn.h"

#include <map>
#include <mutex>

namespace testsupport
{

class GitCookies
{
public:
    // The cookie of `object`'s interface `iid`, registered on `thread` at the
    // first call; 0 (and nothing kept) when the object does not answer it.
    DWORD Get(ApartmentThread& thread, IUnknown* object, REFIID iid);
    // Forgets the cookie of `iid` and revokes it on `thread`; nothing when
    // it was never registered.
    void Revoke(ApartmentThread& thread, REFIID iid);
    // Revokes and forgets every cookie from the calling (the object's) thread.
    void RevokeAll();

private:
    std::mutex m_mutex;
    std::map<GUID, DWORD> m_cookies;
};

} // namespace testsupport
