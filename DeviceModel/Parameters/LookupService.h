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
// Lives on: filled on the initializing thread, read from any thread later;
// no lock. The process's set of shared tables has a lock of its own, taken
// only by Share.
#pragma once

#include "DeviceModel/Parameters/INameLookup.h"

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
        // By id; by name (its key).
        std::vector<std::pair<ULONG, _bstr_t>> names;
        std::vector<std::pair<_bstr_t, ULONG>> ids;
        bool operator==(const Tables& other) const = default;
    };

    static _bstr_t Key(const _bstr_t& name);
    // The lookup's own tables (a copy of the shared ones on the first call).
    Tables& Own();

    // What the lookup reads; m_pOwn is the same object while it is its own.
    std::shared_ptr<const Tables> m_pTables;
    Tables* m_pOwn;
};
