// CWorkerCommunication: whether the DTM worker may use the frame's
// communication for a request that needs the device.
//
// Rules:
// - From the start of a release of the communication (Release) until the
//   frame sets the communication anew (SetAnew) the communication counts as
//   released: the DTM core refuses what needs the device, and the worker
//   ends such a request as dropped, unrun.
// - Each SetAnew opens a new setting of the communication, numbered; the
//   worker uses the device only once it has cached the frame's interface of
//   the setting now open (Cached, told by the request that caches it, which
//   goes ahead of every other request). A request the worker took between
//   SetAnew and that caching is dropped unrun too, and so is one after a
//   cache of a setting gone since: what needs the device never runs before
//   the cache of the communication it would use.
// - The frame's thread sets the provider and the connect parameters up
//   before it calls SetAnew, so that a request that may run sees them whole.
// - Before the first setting nothing was released or cached: requests run
//   as they always did (the provider refuses them while it is not set up).
//
// Lock: `m_lock` guards the three values, so that a request's check reads
// them as one; nothing is called under it.
// Lives on: the frame's thread (Release, SetAnew, IsReleased), the worker
// (Cached, MayUseDevice).
#pragma once

#include "Platform/Mutex.h"
#include "Platform/ThreadSafety.h"

#include <cstdint>

class CWorkerCommunication
{
public:
    CWorkerCommunication() = default;
    CWorkerCommunication(const CWorkerCommunication&) = delete;
    CWorkerCommunication& operator=(const CWorkerCommunication&) = delete;

    // A release of the communication starts.
    void Release() KR70_EXCLUDES(m_lock);
    // True from the start of a release until the communication is set anew.
    bool IsReleased() const KR70_EXCLUDES(m_lock);
    // The frame set the communication anew (the provider and the connect
    // parameters set up again); answers the number of the new setting, which
    // the request that caches the interface carries.
    std::uint32_t SetAnew() KR70_EXCLUDES(m_lock);

    // Worker: the frame's interface of that setting is cached.
    void Cached(std::uint32_t setting) KR70_EXCLUDES(m_lock);
    // Worker: whether a request that needs the device may run now.
    bool MayUseDevice() const KR70_EXCLUDES(m_lock);

private:
    mutable Threading::CMutex m_lock;
    bool m_released KR70_GUARDED_BY(m_lock) = false;
    // The setting now open (0: none yet) and the one the worker cached.
    std::uint32_t m_setting KR70_GUARDED_BY(m_lock) = 0;
    std::uint32_t m_cached KR70_GUARDED_BY(m_lock) = 0;
};
