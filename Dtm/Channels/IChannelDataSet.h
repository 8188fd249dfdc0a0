// The part of the DTM's persistence manager that the channel objects use:
// the counted data-set lock and the repository that keeps the stored channel
// properties (the operations of CPersistenceManager of the same names).
// Reached through IChannelHost::GetChannelDataSet; lives on the frame thread.
#pragma once

#include "Framework/Repository.h"

class IChannelDataSet
{
public:
    virtual ~IChannelDataSet() = default;

    // Counted: the first lock asks the frame; false when it refused.
    virtual bool LockDataSet() = 0;
    // Counted: the last unlock asks the frame to save a dirty data set and unlocks.
    virtual void UnlockDataSet() = 0;
    // The repository saved and loaded with the data set.
    virtual IRepository& GetRepository() = 0;
};
