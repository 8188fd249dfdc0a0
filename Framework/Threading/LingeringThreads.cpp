/*
 * Handles gather in one mutex-guarded list and are closed and dropped only when the running
 * threads are counted.
 */
#include "Framework/Threading/LingeringThreads.h"

#include "Platform/Mutex.h"
#include "Platform/Threads.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace Threading
{
namespace
{
struct Lingering
{
    Threading::CMutex lock;
    std::vector<HANDLE> threads KR70_GUARDED_BY(lock);
};

Lingering& List()
{
    // Built on the first call, which the language makes safe between threads.
    static Lingering list;
    return list;
}
} // namespace

void KeepUntilEnded(HANDLE hThread)
{
    if (hThread == nullptr || hThread == INVALID_HANDLE_VALUE)
        return;
    Lingering& list = List();
    Threading::CMutexLock guard(list.lock);
    list.threads.push_back(hThread);
}

std::size_t RunningLingeringThreads()
{
    Lingering& list = List();
    Threading::CMutexLock guard(list.lock);
    const auto ended = std::remove_if(list.threads.begin(), list.threads.end(), [](HANDLE hThread) {
        // A zero timeout only polls; a failed wait also counts as running.
        if (WaitForSingleObject(hThread, 0) != WAIT_OBJECT_0)
            return false;
        CloseHandle(hThread);
        return true;
    });
    // Drops the leftover tail under the same lock, so no closed handle is tested again.
    list.threads.erase(ended, list.threads.end());
    return list.threads.size();
}

} // namespace Threading
