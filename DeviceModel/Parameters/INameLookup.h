// The two-way map between ids and names of the device model: parameter names
// (entered by the parameter factory), HART command names under 30000 plus the
// command number. Filled during initialization on one thread, only read
// afterwards; it only grows.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class INameLookup
{
public:
    virtual ~INameLookup() = default;

    // "No name for <id>" for an id without a name.
    virtual _bstr_t GetNameForID(ULONG id) = 0;
    // Throws CBaseException "no id for name <name> found" for an unknown name.
    virtual ULONG GetIDForName(const _bstr_t& name) = 0;
    // The first registration wins in each direction separately.
    virtual void AddName(ULONG id, const _bstr_t& name) = 0;
    virtual bool HasName(const _bstr_t& name) = 0;
    virtual bool HasID(ULONG id) = 0;
};
