// The exported variables of the device model in the FDT parameter document:
// chosen parameters published to the frame as DTM variables, and values the
// frame writes back into that section. The service sees the document only
// as IExportDocument: its DOM, asked for inside the service's own catch
// chain (the DTM hands its parameter document through
// Dtm/CoreImpl/ExportDocument.h).
//
// Lives on: the frame's thread.
//
// Failure behaviour: neither document operation throws; failures (the
// document's own included) are logged, and refused imported values are
// reported to the frame as error messages.
#pragma once

#include "Platform/MsXml.h"
#include "Platform/WinTypes.h"

// The parameter document as the export service reads and writes it. Its
// DOM is made (or parsed again from the text it keeps) at the call; a
// document that cannot be made throws CBaseException, an empty one answers
// null. Lives on: the thread of the export service's call; no lock.
class IExportDocument
{
public:
    virtual ~IExportDocument() = default;

    virtual IXMLDOMDocument2Ptr GetDocument() = 0;
};

class IExportService
{
public:
    virtual ~IExportService() = default;

    // False when the id is registered already.
    virtual bool AddExportedParameter(ULONG id) = 0;
    // Rewrites the document's exported-variables section from the offline data set.
    virtual void ExportVariables(IExportDocument& document) = 0;
    // Applies the writable exported variables that the document offers.
    virtual void ImportVariables(IExportDocument& document) = 0;
};
