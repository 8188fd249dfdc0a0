// The download service: writes the data set's download list to the device.
//
// Lives on: the DTM worker. Failure behaviour: a failing exchange throws.
#pragma once

#include "Dtm/DeviceModel/IUploadService.h"

class IDownloadService : public IUploadService
{
public:
    // Writes the download list and asks the frame to save a dirty data set.
    // True on success; `cancelled` true when it stopped on the abort flag.
    virtual bool PerformDownloadToDevice(bool& cancelled) = 0;
};
