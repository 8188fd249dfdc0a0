// What the user-interface description needs of the device methods: a method
// of the method store found by its name, for its label and help keys and its
// custom flag (whether a generated view shows it as a button). The
// operations runner answers it.
//
// Lives on: read on the thread of a UI request; the store is filled at
// start-up and not changed afterwards.
#pragma once

#include "DeviceModel/Methods/IMethod.h"
#include "Platform/ComDef.h"

class IMethodLookup
{
public:
    virtual ~IMethodLookup() = default;

    // The method registered under the name, or null when the name's id has no
    // method. A name the device model's name lookup does not know throws
    // CBaseException ("no id for name %s found").
    virtual IMethod* GetMethodByName(const _bstr_t& name) = 0;
};
