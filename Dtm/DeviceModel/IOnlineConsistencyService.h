// Whether the online memory holds one consistent set of the device's values,
// and the read that makes it so.
//
// Lives on: the flag operations on any thread; CreateConsistentOnlineDataSet
// on the DTM worker (HART exchanges).
#pragma once

class IOnlineConsistencyService
{
public:
    virtual ~IOnlineConsistencyService() = default;

    virtual bool IsActive() = 0;
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;
    // Sets the cancel flag of a running read and deactivates.
    virtual void Cancel() = 0;
    // Reads the device's values into the online memory with notifications
    // 141 (start), 140 (percent) and 142 ("success", "canceled" or "error");
    // true on success.
    virtual bool CreateConsistentOnlineDataSet() = 0;
};
