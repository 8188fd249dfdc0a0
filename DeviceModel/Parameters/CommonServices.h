// The device model's common services: the device-model logger and the name
// lookup, created in that order by the constructor and deleted in that order
// by the destructor.
//
// Lives on: created and destroyed on the frame's thread (the method runtime
// makes short-lived ones on the worker); the services are used from any thread.
#pragma once

#include "DeviceModel/Parameters/ICommonServices.h"

#include <memory>

class CDeviceModelLogger;
class CLookupService;

class CCommonServices : public ICommonServices
{
public:
    CCommonServices();
    ~CCommonServices() override;
    CCommonServices(const CCommonServices&) = delete;
    CCommonServices& operator=(const CCommonServices&) = delete;

    IDeviceModelLogger* GetLogger() override;
    INameLookup* GetNameLookup() override;
    // The name lookup's tables shared with the other device models of the
    // process that hold the same names (CLookupService::Share).
    void ShareNames();

private:
    CDeviceModelLogger* m_pLogger;
    CLookupService* m_pLookup;
};
