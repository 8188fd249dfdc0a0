/*
 * Serves names and ids from sorted tables that a lookup either reads in common with others or
 * owns. A new lookup takes the prototype and sees only the entries whose additions it has
 * repeated, which m_followed counts. AddName moves that count on or, at the first difference,
 * calls Own to get tables it may change. Share then publishes the result as the next prototype.
 * Published tables are const, so every change must go through Own first.
 */
#include "DeviceModel/Parameters/LookupService.h"

#include "DeviceModel/Parameters/CheckedFormat.h"
#include "Common/SharedText.h"
#include "Framework/BaseException.h"
#include "Platform/Mutex.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace
{
// The position found is also where a new entry must be inserted to keep the vector sorted, so
// AddName uses the same search as FindId. Being a template, it serves const and writable tables
// alike.
template <class Table>
auto IdBound(Table& table, ULONG id)
{
    return std::lower_bound(table.begin(), table.end(), id,
                            [](const auto& entry, ULONG wanted) { return entry.id < wanted; });
}

template <class Table>
auto KeyBound(Table& table, const _bstr_t& key)
{
    // Sorted by the same operator< that FindName uses for its equality test; changing the order in
    // one place alone would break the binary search.
    return std::lower_bound(table.begin(), table.end(), key,
                            [](const auto& entry, const _bstr_t& wanted) { return entry.key < wanted; });
}

// The same text exactly: both null, or the same characters over the same length.
bool SameText(const _bstr_t& a, const _bstr_t& b)
{
    const WCHAR* left = a;
    const WCHAR* right = b;
    // Two strings that hold the same shared text end here without a comparison of characters. Null
    // against an empty text is not the same and fails at the next test.
    if (left == right)
        return true;
    if (left == nullptr || right == nullptr || a.length() != b.length())
        return false;
    // Compares the full length, beyond a NUL inside the text, because GetNameForID returns the
    // name as it was added and not its cut key.
    return std::memcmp(left, right, a.length() * sizeof(WCHAR)) == 0;
}
} // namespace

// The tables shared so far, one per distinct set of names (a process
// normally has one; entries whose last reader has gone are dropped), and the
// prototype new lookups follow (the tables shared last), kept until the
// library unloads.
struct CLookupService::Process
{
    Threading::CMutex lock;
    std::vector<std::weak_ptr<const Tables>> shared KR70_GUARDED_BY(lock);
    std::shared_ptr<const Tables> prototype KR70_GUARDED_BY(lock);
};

CLookupService::Process& CLookupService::ProcessTables()
{
    static Process process;
    return process;
}

bool CLookupService::Tables::SameNames(const Tables& other) const
{
    // The form of std::equal with both ends also compares the lengths, so a table that is only the
    // beginning of the other does not match.
    return std::equal(names.begin(), names.end(), other.names.begin(), other.names.end(),
                      [](const ById& a, const ById& b) { return a.id == b.id && a.name == b.name; }) &&
           std::equal(ids.begin(), ids.end(), other.ids.begin(), other.ids.end(),
                      [](const ByName& a, const ByName& b) { return a.id == b.id && a.key == b.key; });
}

CLookupService::CLookupService()
{
    {
        Process& process = ProcessTables();
        Threading::CMutexLock guard(process.lock);
        // The lock covers only the copy of the pointer; the tables behind it are const and are
        // read without it.
        m_pTables = process.prototype;
    }
    if (m_pTables)
    {
        // Following starts at 0: no entry of the prototype is visible until AddName has repeated
        // the addition that made it.
        m_pOwn = nullptr;
        m_followed = 0;
        return;
    }
    auto own = std::make_shared<Tables>();
    m_pOwn = own.get();
    m_pTables = std::move(own);
}

CLookupService::Tables& CLookupService::Own()
{
    if (m_pOwn != nullptr)
        return *m_pOwn;
    auto own = std::make_shared<Tables>();
    const Tables& from = *m_pTables;
    // With kAll the lookup already sees whole tables, so the copy needs no filter.
    if (m_followed == kAll)
    {
        *own = from;
    }
    else
    {
        // The entries of the additions followed so far, with their record.
        const std::uint32_t followed = m_followed;
        // Copied in the order of the source, so the new vectors are sorted without another sort.
        // With followed = 2, the entries with added 0 and 1 are taken and one with added 2 is left
        // out.
        for (const Tables::ById& entry : from.names)
            if (entry.added < followed)
                own->names.push_back(entry);
        for (const Tables::ByName& entry : from.ids)
            if (entry.added < followed)
                own->ids.push_back(entry);
        own->additions.assign(from.additions.begin(), from.additions.begin() + followed);
    }
    // From here the count no longer limits what FindId and FindName see. The raw pointer is taken
    // before the move empties own, and `from` must not be used after m_pTables is replaced.
    m_followed = kAll;
    m_pOwn = own.get();
    m_pTables = std::move(own);
    return *m_pOwn;
}

void CLookupService::Share()
{
    // Every addition of the prototype followed: the same tables.
    if (m_followed != kAll && m_followed == m_pTables->additions.size())
    {
        m_followed = kAll;
        return;
    }
    // Shared already.
    if (m_followed == kAll && m_pOwn == nullptr)
        return;
    // A lookup that followed only a part of the prototype must get its own copy of that part
    // before its tables can be compared or published. The copying is done before the lock is
    // taken.
    Own();
    Process& process = ProcessTables();
    Threading::CMutexLock guard(process.lock);
    std::erase_if(process.shared,
                  [](const std::weak_ptr<const Tables>& tables) { return tables.expired(); });
    for (const std::weak_ptr<const Tables>& candidate : process.shared)
    {
        std::shared_ptr<const Tables> tables = candidate.lock();
        // The last reader may let go of a candidate after the erase above, so lock() can still
        // answer null here.
        if (tables && tables->SameNames(*m_pTables))
        {
            // The lookup's own tables are given up for the equal ones. Those keep their own record
            // of additions, which may be in another order, and it is this record that new lookups
            // will follow.
            m_pTables = std::move(tables);
            m_pOwn = nullptr;
            process.prototype = m_pTables;
            return;
        }
    }
    m_pOwn->names.shrink_to_fit();
    m_pOwn->ids.shrink_to_fit();
    m_pOwn->additions.shrink_to_fit();
    // Ends the right to write before the tables become visible to others; a later AddName with
    // something new makes a copy.
    m_pOwn = nullptr;
    process.shared.push_back(m_pTables);
    process.prototype = m_pTables;
}

_bstr_t CLookupService::Key(const _bstr_t& name)
{
    const WCHAR* text = name;
    // A null name and an empty one get the same key.
    if (text == nullptr)
        return EmptyText();
    // Compared as far as the first NUL, as a C string would be.
    return std::char_traits<char16_t>::length(text) == name.length() ? name : _bstr_t(text);
}

const CLookupService::Tables::ById* CLookupService::FindId(ULONG id) const
{
    const auto& names = m_pTables->names;
    const auto found = IdBound(names, id);
    // The search gives the first id not below the wanted one, so equality must still be tested. An
    // entry not yet followed counts as missing; with kAll the last test passes for every entry.
    if (found == names.end() || found->id != id || found->added >= m_followed)
        return nullptr;
    return &*found;
}

const CLookupService::Tables::ByName* CLookupService::FindName(const _bstr_t& key) const
{
    const auto& ids = m_pTables->ids;
    const auto found = KeyBound(ids, key);
    // The entry found is not less than the key; if the key is not less than the entry either, the
    // two are equal.
    if (found == ids.end() || key < found->key || found->added >= m_followed)
        return nullptr;
    return &*found;
}

_bstr_t CLookupService::GetNameForID(ULONG id)
{
    if (const Tables::ById* found = FindId(id))
        return found->name;
    return FormatText(_bstr_t(u"No name for %d"), {static_cast<LONG>(id)});
}

ULONG CLookupService::GetIDForName(const _bstr_t& name)
{
    if (const Tables::ByName* found = FindName(Key(name)))
        return found->id;
    throw CBaseException(KR70_POSITION(u"CLookupService::GetIDForName"),
                         FormatText(_bstr_t(u"no id for name %s found"), {name}), _bstr_t(u""));
}

void CLookupService::AddName(ULONG id, const _bstr_t& name)
{
    if (m_followed != kAll)
    {
        const auto& additions = m_pTables->additions;
        // With the prototype additions (1, "A") and (2, "B"), adding (1, "A") moves the count to
        // 1. If (3, "C") comes next, Own keeps only the first entry and the new one gets the index
        // 1.
        if (m_followed < additions.size() && additions[m_followed].first == id &&
            SameText(additions[m_followed].second, name))
        {
            ++m_followed;
            return;
        }
        Own();
    }
    const _bstr_t key = Key(name);
    // Tested separately: after (5, "X"), adding (6, "X") enters the name for id 6, while "X" still
    // leads to 5.
    const bool newId = FindId(id) == nullptr;
    const bool newName = FindName(key) == nullptr;
    if (!newId && !newName)
    {
        // Recorded only in tables of the lookup's own, so that a lookup that
        // follows them makes the same calls.
        if (m_pOwn != nullptr)
            m_pOwn->additions.emplace_back(id, name);
        return;
    }
    Tables& own = Own();
    // The index is taken before the addition is appended, so it is the addition's own place in the
    // record.
    const auto added = static_cast<std::uint32_t>(own.additions.size());
    own.additions.emplace_back(id, name);
    if (newId)
        own.names.insert(IdBound(own.names, id), Tables::ById{id, added, name});
    if (newName)
        own.ids.insert(KeyBound(own.ids, key), Tables::ByName{key, id, added});
}

bool CLookupService::HasName(const _bstr_t& name)
{
    return FindName(Key(name)) != nullptr;
}

bool CLookupService::HasID(ULONG id)
{
    return FindId(id) != nullptr;
}
