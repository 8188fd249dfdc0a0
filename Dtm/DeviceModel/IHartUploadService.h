// The upload service: reads the device's parameters of the upload list into
// the data set (memory 1).
//
// Lives on: the DTM worker. Failure behaviour: a failing exchange throws.
#pragma once

#include "Dtm/DeviceModel/IUploadService.h"

class IHartUploadService : public IUploadService
{
public:
    // Reads the upload list into memory 1, reports progress to the frame,
    // marks the data set changed and asks the frame to save. True on success;
    // `cancelled` true when it stopped on the abort flag.
    virtual bool PerformUploadFromDevice(bool& cancelled) = 0;
};
