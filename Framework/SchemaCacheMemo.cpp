/*
 * Remembers one text per hash slot, valid only for the schema collection and schema count it was
 * stored under. A caller takes Current before it validates, asks Find with it, and after a miss
 * validates and hands the same Cache to Keep. Holds decides in both whether the slots still apply.
 */
#include "Framework/SchemaCacheMemo.h"

#include "Framework/XMLLoaderImpl.h"

#include <functional>

namespace Framework
{

CSchemaCacheMemo::Cache CSchemaCacheMemo::Current()
{
    Cache cache;
    cache.collection = GetXMLLoader()->GetSchemaCache();
    if (cache.collection != nullptr)
        cache.schemas = cache.collection->Getlength();
    return cache;
}

CSchemaCacheMemo::CSchemaCacheMemo(std::size_t slots) : m_slotCount(slots == 0 ? 1 : slots)
{
    Threading::CMutexLock lock(m_mutex);
    m_slots.resize(m_slotCount);
}

std::size_t CSchemaCacheMemo::SlotOf(const std::u16string& key) const
{
    // The constructor raises 0 slots to 1, so this modulo never divides by zero.
    return std::hash<std::u16string>()(key) % m_slotCount;
}

bool CSchemaCacheMemo::Holds(const Cache& cache) const
{
    return m_cache.collection != nullptr && m_cache.collection == cache.collection && m_cache.schemas == cache.schemas;
}

std::optional<_bstr_t> CSchemaCacheMemo::Find(const std::u16string& key, const Cache& cache)
{
    Threading::CMutexLock lock(m_mutex);
    if (!Holds(cache))
        return std::nullopt;
    const Slot& slot = m_slots[SlotOf(key)];
    // Different keys can share a slot, so the whole key is compared.
    if (!slot.used || slot.key != key)
        return std::nullopt;
    return slot.value;
}

void CSchemaCacheMemo::Keep(const std::u16string& key, const _bstr_t& value, const Cache& cache)
{
    if (cache.collection == nullptr)
        return;
    // Asked before the lock is taken, because Current calls the loader.
    const Cache now = Current();
    if (now.collection != cache.collection || now.schemas != cache.schemas)
        return;
    Threading::CMutexLock lock(m_mutex);
    if (!Holds(cache))
    {
        m_slots.assign(m_slotCount, Slot());
        m_cache = cache;
    }
    Slot& slot = m_slots[SlotOf(key)];
    slot.used = true;
    slot.key = key;
    slot.value = value;
}

} // namespace Framework
