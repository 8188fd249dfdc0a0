// One child DTM below a channel path of the frame's project, as the
// linked-DTM list keeps it: its system tag, tag, device-type version name and
// bus information (CLinkedDTMImpl).
#pragma once

#include "Platform/ComDef.h"

class CBusInformation;
class IContainerServices;

class CLinkedDTM
{
public:
    virtual ~CLinkedDTM() = default;

    // Stores the three (the entry owns the bus information from now on) and
    // loads the entry from the child; false when the child could not be read.
    virtual bool Initialize(_bstr_t systemTag, CBusInformation* busInformation,
                            IContainerServices* containerServices) = 0;
    // Writes new bus information (a BusInformation text) into the child,
    // checks that it kept it and reloads the entry.
    virtual void SetBusInformation(const _bstr_t& busInformation) = 0;
    // The entry's bus information as its BusInformation fragment.
    virtual _bstr_t GetBusInformation() = 0;
    virtual _bstr_t GetTag() = 0;
    virtual _bstr_t GetVersionName() = 0;
};
