// What the user-interface description needs of the device methods: a method
// of the method store found by its name, with its label and help keys and
// its custom flag (whether a generated view shows it as a button).
//
// The operations runner of the device model answers these; until the method
// layer provides one the UI service runs without methods (no method entries,
// no buttons).
//
// Lives on: read on the thread of a UI request; the store is filled at
// start-up and not changed afterwards.
#pragma once

#include "Platform/ComDef.h"

class IMethod
{
public:
    virtual ~IMethod() = default;

    // Text keys of the method's label and help ("" for none).
    virtual _bstr_t GetLabel() = 0;
    virtual _bstr_t GetHelp() = 0;
    // True unless the method cleared it.
    virtual bool GetCustomFlag() = 0;
};

class IMethodLookup
{
public:
    virtual ~IMethodLookup() = default;

    // The method registered under the name, or null when the name's id has no
    // method. A name the device model's name lookup does not know throws
    // CBaseException ("no id for name %s found").
    virtual IMethod* GetMethodByName(const _bstr_t& name) = 0;
};
