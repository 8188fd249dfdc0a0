#include "Framework/Threading/LingeringThreads.h"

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
    std::mutex lock;
    std::vector<HANDLE> threads;
};

Lingering& List()
{
    static Lingering list;
    return list;
}
} // namespace

void KeepUntilEnded(HANDLE hThread)
{
    if (hThread == nullptr || hThread == INVALID_HANDLE_VALUE)
        return;
    Lingering& list = List();
    std::lock_guard<std::mutex> guard(list.lock);
    list.threads.push_back(hThread);
}

std::size_t RunningLingeringThreads()
{
    Lingering& list = List();
    std::lock_guard<std::mutex> guard(list.lock);
    const auto ended = std::remove_if(list.threads.begin(), list.threads.end(), [](HANDLE hThread) {
        if (WaitForSingleObject(hThread, 0) != WAIT_OBJECT_0)
            return false;
        CloseHandle(hThread);
        return true;
    });
    list.threads.erase(ended, list.threads.end());
    return list.threads.size();
}

} // namespace Threading
