// Compiled by Clang alone (see CMakeLists.txt), never linked: the lock check
// of Platform/ThreadSafety.h must accept each guarded member used under its
// lock and refuse the one access that KR70_PROBE_FAULT puts back without it.
#include "Framework/Threading/AutoLock.h"
#include "Framework/Threading/WorkerQueue.h"
#include "Platform/Mutex.h"

namespace
{
struct Item
{
};
struct Owner
{
    void Handle(Item*) {}
};
} // namespace

// Every member of the worker queue, with its annotated items and gate.
template class Threading::CWorkerQueue<Owner, Item>;

namespace
{
class Part
{
public:
    Part() { InitializeCriticalSection(&m_section); }
    ~Part() { DeleteCriticalSection(&m_section); }

    int Counted()
    {
        Threading::CMutexLock lock(m_mutex);
        return m_count;
    }
    int Listed()
    {
        Threading::CAutoLock lock(&m_section);
        const int listed = m_listed;
        lock.Unlock();
        return listed;
    }
    int CountedUnderItsLock() KR70_REQUIRES(m_mutex) { return m_count; }
#if defined(KR70_PROBE_FAULT_MUTEX)
    int Fault() { return m_count; }
#elif defined(KR70_PROBE_FAULT_SECTION)
    int Fault()
    {
        Threading::CAutoLock lock(&m_section);
        lock.Unlock();
        return m_listed;
    }
#elif defined(KR70_PROBE_FAULT_REQUIRES)
    int Fault() { return CountedUnderItsLock(); }
#endif

private:
    Threading::CMutex m_mutex;
    int m_count KR70_GUARDED_BY(m_mutex) = 0;
    CRITICAL_SECTION m_section;
    int m_listed KR70_GUARDED_BY(m_section) = 0;
};
} // namespace

int Kr70LockCheckProbe()
{
    Part part;
    return part.Counted() + part.Listed();
}
