// What the DTM found for a text it validated against the XML loader's schema
// cache, kept for as long as that cache stands as it was, so that a text
// validated again and again (a transfer's audit events, the connect request
// whose schema version the HART access reads at every connect) is validated
// once. The value kept is the caller's (a text); the key is the caller's
// too, the whole of what the validated text was made from.
//
// A cache stands as it was while the loader holds the same collection with
// as many schemas: the memo holds the collection it kept values for (so that
// its address is not taken by another one), and a value kept for another
// cache, or for none, is not found; keeping a value for another cache drops
// every value kept before. Without a schema cache nothing is kept (the
// loader's validation then logs that it cannot validate, every time), nor
// when the cache changed while the caller validated. At most `slots` values,
// each in the slot its key's hash chooses (a later key takes the slot).
//
// Lock: m_mutex guards every member; the loader is never called under it.
// Lives on: any thread. Failure behaviour: Current passes the loader's
// failures on; Find and Keep throw nothing but std::bad_alloc.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"
#include "Platform/Mutex.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Framework
{

class CSchemaCacheMemo
{
public:
    // The loader's schema cache as the memo tells caches apart.
    struct Cache
    {
        IXMLDOMSchemaCollectionPtr collection; // null: none
        LONG schemas = 0;
    };
    static Cache Current();

    explicit CSchemaCacheMemo(std::size_t slots);
    CSchemaCacheMemo(const CSchemaCacheMemo&) = delete;
    CSchemaCacheMemo& operator=(const CSchemaCacheMemo&) = delete;

    // The value kept for `key` while the loader had `cache`.
    std::optional<_bstr_t> Find(const std::u16string& key, const Cache& cache);
    // Keeps `value` for `key` and `cache`, the cache the caller validated
    // with (taken before it validated): not when there was none or the
    // loader holds another one now.
    void Keep(const std::u16string& key, const _bstr_t& value, const Cache& cache);

private:
    struct Slot
    {
        bool used = false;
        std::u16string key;
        _bstr_t value;
    };
    std::size_t SlotOf(const std::u16string& key) const;
    bool Holds(const Cache& cache) const KR70_REQUIRES(m_mutex);

    const std::size_t m_slotCount;
    Threading::CMutex m_mutex;
    std::vector<Slot> m_slots KR70_GUARDED_BY(m_mutex);
    Cache m_cache KR70_GUARDED_BY(m_mutex);
};

} // namespace Framework
