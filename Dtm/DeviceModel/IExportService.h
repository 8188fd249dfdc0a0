// The exported variables of the device model in the FDT parameter document:
// chosen parameters published to the frame as DTM variables, and values the
// frame writes back into that section.
//
// Lives on: the frame's thread.
//
// Failure behaviour: neither document operation throws; failures are logged,
// and refused imported values are reported to the frame as error messages.
#pragma once

#include "Platform/WinTypes.h"

class CDTMParameterDocument;

class IExportService
{
public:
    virtual ~IExportService() = default;

    // False when the id is registered already.
    virtual bool AddExportedParameter(ULONG id) = 0;
    // Rewrites the document's exported-variables section from the offline data set.
    virtual void ExportVariables(CDTMParameterDocument& document) = 0;
    // Applies the writable exported variables that the document offers.
    virtual void ImportVariables(CDTMParameterDocument& document) = 0;
};
