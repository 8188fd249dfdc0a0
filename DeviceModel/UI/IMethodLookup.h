// What the user-interface description needs of the device methods: a method
// of the method store found by its name, for its label and help keys and its
// custom flag (whether a generated view shows it as a button). The
// operations runner answers it; every device method (IMethod) is an
// IMethodKeys. The UI sees no more of the methods than this, so that the
// methods, which build their pages with the UI's writers, stay above it.
//
// Lives on: read on the thread of a UI request; the store is filled at
// start-up and not changed afterwards.
#pragma once

#include "Platform/ComDef.h"

class IMethodKeys
{
public:
    virtual ~IMethodKeys() = default;

    // Text keys of the method's label (also the title of its pages) and help.
    virtual _bstr_t GetLabel() = 0;
    virtual _bstr_t GetHelp() = 0;
    // Whether a generated view shows the method as a button.
    virtual bool GetCustomFlag() = 0;
};

class IMethodLookup
{
public:
    virtual ~IMethodLookup() = default;

    // The method registered under the name, or null when the name's id has no
    // method. A name the device model's name lookup does not know throws
    // CBaseException ("no id for name %s found").
    virtual IMethodKeys* GetMethodByName(const _bstr_t& name) = 0;
};
