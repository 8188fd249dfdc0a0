// IDataSetLock: the lock of the DTM's data set that a request takes while it
// changes the data set (an Apply's commit, a transfer), so that the frame
// saves what it committed.
//
// Rules: one UnlockDataSet for each LockDataSet that answered true; the last
// unlock asks the frame to save what is still unsaved. A lock refused (the
// container refused it, another instance holds the data set) answers false.
// Without the frame relation both throw CBaseException 528 "Class is not
// initialized". The persistence manager implements it; the DTM object hands
// it out (its DataSet).
//
// Lock: the implementation's (the persistence manager's, which may wait for
// another thread's first lock or last unlock).
// Lives on: the DTM worker and the frame's thread.
#pragma once

class IDataSetLock
{
public:
    virtual ~IDataSetLock() = default;

    virtual bool LockDataSet() = 0;
    virtual bool UnlockDataSet() = 0;
};
