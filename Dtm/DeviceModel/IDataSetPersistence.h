// The DTM's data set as the device model's transfers reach it: marked
// changed after an upload, saved through the frame when it is dirty. The
// persistence manager implements it.
//
// Lives on: the DTM worker calls it at the end of a transfer; the
// implementation guards its own state.
#pragma once

class IDataSetPersistence
{
public:
    virtual ~IDataSetPersistence() = default;

    // Marks the data set changed.
    virtual void SetDirty() = 0;
    // When anything is unsaved: asks the frame to save (under a lock of the
    // data set taken for the request when it is not locked yet).
    virtual void RequestSaveIfDirty() = 0;
};
