// The device model's view of the trace log: its entries reach the
// process-wide logger with the source ">>DeviceModel<<" and an empty position.
// Device-model levels map to log levels: 0 -> 1, 1 -> 2, 2 -> 3, 3 and above -> 4.
//
// The device model's common services own one instance; it writes
// "Device Model Logger created." when made and "Device Model Logger
// terminated." when destroyed (device-model level 2). Any thread may log.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class IDeviceModelLogger
{
public:
    virtual ~IDeviceModelLogger() = default;
    virtual void Log(LONG level, const _bstr_t& message, const _bstr_t& details) = 0;
    // Device-model level 2.
    virtual void Log(const _bstr_t& message, const _bstr_t& details) = 0;
};

class CDeviceModelLogger : public IDeviceModelLogger
{
public:
    CDeviceModelLogger();
    ~CDeviceModelLogger() override;

    void Log(LONG level, const _bstr_t& message, const _bstr_t& details) override;
    void Log(const _bstr_t& message, const _bstr_t& details) override;
};
