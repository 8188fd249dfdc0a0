// CCommunicationServiceInitializer: the transfer orders of the KR70 handed to
// the upload service (the parameters read, in order, when the user uploads
// the whole data set) and to the download service (those written, in order,
// on a download). Each entry names a parameter; the command that moves it is
// the first of its read or write list in the command selector.
//
// The HART device model creates it with its upload and download services and
// runs it once, right after the command table.
//
// Lives on: the thread that initializes the device model; no lock.
//
// Failure behaviour: never throws. A failure stops it where it happened and
// is logged at error level (see InitializerFailure.h); entries added before it
// stay.
#pragma once

#include "DeviceModel/Parameters/InitializerBases.h"

class CCommunicationServiceInitializer : public CCommunicationServiceInitializerBase
{
public:
    // Neither service is owned.
    CCommunicationServiceInitializer(IHartUploadService* uploadService, IDownloadService* downloadService)
        : CCommunicationServiceInitializerBase(uploadService, downloadService) {}

    void Initialize() override;

private:
    void Build();
};
