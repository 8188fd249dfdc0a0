// The device model's name lookup (INameLookup): ids to names and names to
// ids, compared exactly (case-sensitive, up to a name's first NUL). Both maps
// hold the name's shared text (no copy of its characters).
//
// Lives on: filled on the initializing thread, read from any thread later;
// no lock.
#pragma once

#include "DeviceModel/Parameters/INameLookup.h"

#include <map>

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

    std::map<ULONG, _bstr_t> m_names;
    std::map<_bstr_t, ULONG> m_ids;
};
