// The exported variables and HART process channels of the parameter document.
//
// Lives on: the frame's thread.
#pragma once

class CDTMParameterDocumentImpl;

class IExportService
{
public:
    virtual ~IExportService() = default;

    // Writes the exported variables and process channels into the document.
    virtual void ExportVariables(CDTMParameterDocumentImpl& document) = 0;
    // Reads them from the document.
    virtual void ImportVariables(CDTMParameterDocumentImpl& document) = 0;
};
