// The services that every part of the device model shares: its logger and
// its name lookup, both owned by the common services.
#pragma once

class IDeviceModelLogger;
class INameLookup;

class ICommonServices
{
public:
    virtual ~ICommonServices() = default;

    virtual IDeviceModelLogger* GetLogger() = 0;
    virtual INameLookup* GetNameLookup() = 0;
};
