// CExportDocument: a parameter document of the DTM handed to the device
// model's export service (IExportDocument, Dtm/DeviceModel/IExportService.h),
// which sees only the document's DOM. It asks the document at each call, so
// a document that cannot be made fails inside the service's catch chain as
// before; it keeps nothing of its own.
//
// Lives on: the thread of the export service's call (the frame's thread);
// no lock. The document is not owned and outlives the object.
#pragma once

#include "Dtm/DeviceModel/IExportService.h"
#include "Dtm/Functions/DTMParameterDocument.h"

class CExportDocument final : public IExportDocument
{
public:
    explicit CExportDocument(CDTMParameterDocument& document) noexcept : m_document(document) {}

    IXMLDOMDocument2Ptr GetDocument() override { return m_document.GetDocument(); }

private:
    CDTMParameterDocument& m_document;
};
