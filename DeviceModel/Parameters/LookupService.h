// The device model's name lookup (INameLookup): ids to names and names to
// ids, compared exactly (case-sensitive, up to a name's first NUL). Both
// tables hold the name's shared text (no copy of its characters); they are
// sorted vectors rather than trees, as every DTM object keeps its own and a
// tree's node costs four times an entry. The first entry for an id or a name
// stays.
//
// Lives on: filled on the initializing thread, read from any thread later;
// no lock.
#pragma once

#include "DeviceModel/Parameters/INameLookup.h"

#include <utility>
#include <vector>

class CLookupService : public INameLookup
{
public:
    _bstr_t GetNameForID(ULONG id) override;
    ULONG GetIDForName(const _bstr_t& name) override;
    void AddName(ULONG id, const _bstr_t& name) override;
    bool HasName(const _bstr_t& name) override;
    bool HasID(ULONG id) override;

private:
    static _bstr_t Key(const _bstr_t& name);

    // By id; by name (its key).
    std::vector<std::pair<ULONG, _bstr_t>> m_names;
    std::vector<std::pair<_bstr_t, ULONG>> m_ids;
};
