#include "Dtm/Channels/SharedChannelTexts.h"
#include "Platform/Mutex.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace
{
std::u16string_view ViewOf(const _bstr_t& text)
{
    const WCHAR* characters = static_cast<const WCHAR*>(text);
    return characters != nullptr ? std::u16string_view(characters, text.length()) : std::u16string_view();
}

struct Pool
{
    Threading::CMutex lock;
    std::unordered_multimap<std::size_t, std::weak_ptr<const _bstr_t>> entries KR70_GUARDED_BY(lock);
    std::size_t pruneAt KR70_GUARDED_BY(lock) = 64;

    void PruneIfGrown() KR70_REQUIRES(lock)
    {
        if (entries.size() < pruneAt)
            return;
        for (auto entry = entries.begin(); entry != entries.end();)
            entry = entry->second.expired() ? entries.erase(entry) : std::next(entry);
        pruneAt = std::max<std::size_t>(64, entries.size() * 2);
    }
};

Pool& ThePool()
{
    static Pool pool;
    return pool;
}
} // namespace

CSharedChannelTexts::Text CSharedChannelTexts::Share(const _bstr_t& text)
{
    const std::u16string_view view = ViewOf(text);
    const std::size_t hash = std::hash<std::u16string_view>{}(view);
    Pool& pool = ThePool();
    Threading::CMutexLock guard(pool.lock);
    const auto [first, last] = pool.entries.equal_range(hash);
    auto gone = pool.entries.end();
    for (auto entry = first; entry != last; ++entry)
    {
        if (Text shared = entry->second.lock(); shared != nullptr && ViewOf(*shared) == view)
            return shared;
        if (gone == pool.entries.end() && entry->second.expired())
            gone = entry;
    }
    // A copy of its own: the caller's _bstr_t may be changed through GetBSTR.
    auto shared = std::make_shared<const _bstr_t>(text.copy(), false);
    if (gone != pool.entries.end())
    {
        // A text that comes back (or another of the same hash) takes the
        // place of one that has gone, whose memory goes with the reference.
        gone->second = shared;
        return shared;
    }
    pool.PruneIfGrown();
    pool.entries.emplace(hash, shared);
    return shared;
}
