// Whether the online memory holds one consistent set of the device's values,
// and the read that makes it so.
//
// Lives on: the flag operations on any thread; CreateConsistentOnlineDataSet
// on the DTM worker (HART exchanges).
#pragma once

#include "Platform/WinTypes.h"

class IOnlineConsistencyService
{
public:
    virtual ~IOnlineConsistencyService() = default;

    // Reads the device's values into the online memory with notifications
    // 141 (start), 140 (percent) and 142 ("success", "canceled" or "error");
    // true on success.
    virtual bool CreateConsistentOnlineDataSet() = 0;
    virtual bool IsActive() = 0;
    virtual void Deactivate() = 0;
    virtual void Activate() = 0;
    // Asks a running read to stop before its next parameter, and deactivates.
    virtual void Cancel() = 0;
    // 0 reads the parameters with relations, any other mode every readable one.
    virtual ULONG GetSubsetMode() = 0;
    virtual void SetSubsetMode(ULONG mode) = 0;
};
