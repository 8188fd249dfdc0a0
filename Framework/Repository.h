// Named VARIANT values saved with the data set as its repository block. The
// persistence manager owns the one repository of a DTM object and writes and
// reads the block; the channel object keeps its channel attributes in it.
//
// Repository block (little-endian): a DWORD entry count, then per entry, in
// name order, the name as a counted stream string and the value as a variant
// record (see StreamWrapper.h). Names are ordered by their UTF-16 code units
// as unsigned numbers (case-sensitive, a prefix before its extensions, a null
// name before every other).
//
// Lives on: the thread of the save or load; nothing here locks, callers
// serialize their use.
//
// Failure behaviour: GetItem throws std::runtime_error "CRepository: Item not
// found" for a missing name; a value that cannot be copied raises _com_error;
// Save and Load pass on the failures of CStreamWrapper. A failed Load keeps
// the items read so far and stays dirty.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/OleAuto.h"

#include <map>

class CStreamWrapper;

class IRepository
{
public:
    virtual ~IRepository() = default;
    // Stores a copy of the value under the name, replacing an earlier one.
    virtual void SetItem(const _bstr_t& name, const VARIANT& value) = 0;
    // A copy of the value stored under the name.
    virtual _variant_t GetItem(const _bstr_t& name) = 0;
    virtual void Save(CStreamWrapper& stream) = 0;
    // Reads one block; items already present and not in the block stay.
    virtual void Load(CStreamWrapper& stream) = 0;
    virtual bool IsDirty() = 0;
    virtual void ClearDirty() = 0;
    // A copy of the value stored under the name in `value`; false (and
    // `value` untouched) when there is none. For optional items, whose
    // absence is no failure.
    virtual bool FindItem(const _bstr_t& name, _variant_t& value) = 0;
};

class CRepository : public IRepository
{
public:
    CRepository() = default;
    ~CRepository() override = default;

    void SetItem(const _bstr_t& name, const VARIANT& value) override;
    _variant_t GetItem(const _bstr_t& name) override;
    void Save(CStreamWrapper& stream) override;
    void Load(CStreamWrapper& stream) override;
    bool IsDirty() override { return m_dirty; }
    void ClearDirty() override { m_dirty = false; }
    bool FindItem(const _bstr_t& name, _variant_t& value) override;

private:
    struct NameOrder
    {
        bool operator()(const _bstr_t& a, const _bstr_t& b) const;
    };

    std::map<_bstr_t, _variant_t, NameOrder> m_items;
    bool m_dirty = true;
};
