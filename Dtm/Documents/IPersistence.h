// A part of the DTM's data set that stores itself as one XML text.
//
// The persistence manager writes the text of every registered object into the
// data-set stream and hands it back on load; it never owns the objects. After
// ReadFromXML with a text that the object's own WriteToXML produced, the
// object holds that state again and reports itself as not dirty.
//
// Failure behaviour is the implementation's; callers treat a throw of either
// operation as a failed save or load of the whole data set.
#pragma once

#include "Platform/ComDef.h"

class IPersistence
{
public:
    virtual ~IPersistence() = default;

    virtual void ReadFromXML(const _bstr_t& xml) = 0;
    virtual _bstr_t WriteToXML() = 0;
    // True when the state changed since the last read or reset.
    virtual bool IsDirty() = 0;
    virtual void ResetDirty() = 0;
};
