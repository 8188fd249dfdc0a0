// The device model's part of the data set: its persistent object (the
// device-model section with both parameter memories) and the further named
// objects whose texts ride along in that section.
//
// Lives on: the frame's thread (saving and loading).
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class IPersistence;

// A named object whose text is stored in the device-model section.
class IAdditionalData
{
public:
    virtual ~IAdditionalData() = default;

    // Receives the stored text on load.
    virtual void Load(const _bstr_t& text) = 0;
    // The text to store; the device model passes flags 0.
    virtual _bstr_t Save(LONG flags) = 0;
};

class IPersistenceService
{
public:
    virtual ~IPersistenceService() = default;

    // The device model's persistent object (owned by the service), or null.
    virtual IPersistence* GetPersistence() = 0;
    // Enters the object (not owned) under the name; the first registration of a name wins.
    virtual void RegisterAdditionalData(IAdditionalData* object, const _bstr_t& name) = 0;
    // The object under the name, or null.
    virtual IAdditionalData* GetAdditionalData(const _bstr_t& name) = 0;
};
