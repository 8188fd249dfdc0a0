// The device model's name lookup (INameLookup): ids to names and names to
// ids, compared exactly (case-sensitive, up to a name's first NUL). Both
// tables hold the name's shared text (no copy of its characters); they are
// sorted vectors rather than trees, as every DTM object keeps its own and a
// tree's node costs four times an entry. The first entry for an id or a name
// stays.
//
// The names are those of the device description, the same for every DTM
// object: once a device model is initialized it shares its tables (Share)
// with every lookup of the process that holds the same names, read without
// a lock; a name added afterwards gives the lookup tables of its own first,
// never seen by another lookup.
//
// Every object adds the same names in the same order, so a new lookup does
// not build its tables at all while it can follow the process's prototype:
// the tables shared last, with the record of the additions that made them. Each addition that is the prototype's next
// one (the same id and the same text) only moves the lookup on; an entry of
// the prototype is seen by the lookup once the addition that made it has
// been followed. The first addition that differs gives the lookup its own
// tables: the entries followed so far, then its own additions. Share after
// following every addition reads the prototype as it is.
//
// Lives on: filled on the initializing thread, read from any thread later;
// no lock. The process's set of shared tables and its prototype have a lock
// of their own, taken by the constructor and by Share; a shared table is
// never changed.
#pragma once

#include "DeviceModel/Parameters/INameLookup.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CLookupService : public INameLookup
{
public:
    CLookupService();

    _bstr_t GetNameForID(ULONG id) override;
    ULONG GetIDForName(const _bstr_t& name) override;
    void AddName(ULONG id, const _bstr_t& name) override;
    bool HasName(const _bstr_t& name) override;
    bool HasID(ULONG id) override;

    // Reads, from now on, the process's tables that hold the same names as
    // this lookup's (its own tables become them when the process has none).
    void Share();

private:
    struct Tables
    {
        // An entry with the index of the addition that made it.
        struct ById
        {
            ULONG id;
            std::uint32_t added;
            _bstr_t name;
        };
        struct ByName
        {
            _bstr_t key;
            ULONG id;
            std::uint32_t added;
        };
        std::vector<ById> names;
        std::vector<ByName> ids;
        // Every addition that reached these tables, in order, as given
        // (replayed from the start, a prefix makes exactly the entries whose
        // index lies in it).
        std::vector<std::pair<ULONG, _bstr_t>> additions;
        // The same ids and names (the records are not compared).
        bool SameNames(const Tables& other) const;
    };
    struct Process;
    static Process& ProcessTables();

    static constexpr std::uint32_t kAll = UINT32_MAX;

    static _bstr_t Key(const _bstr_t& name);
    // The lookup's own tables: a copy of what it reads on the first call (of
    // the entries followed so far while it follows the prototype).
    Tables& Own();
    // The entry for the id or the name that this lookup sees, or null.
    const Tables::ById* FindId(ULONG id) const;
    const Tables::ByName* FindName(const _bstr_t& key) const;

    // What the lookup reads; m_pOwn is the same object while it is its own.
    std::shared_ptr<const Tables> m_pTables;
    Tables* m_pOwn;
    // While the lookup follows the prototype (m_pTables): how many of its
    // additions it has made; kAll once it reads whole tables.
    std::uint32_t m_followed = kAll;
};
