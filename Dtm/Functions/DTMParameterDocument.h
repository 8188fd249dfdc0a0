// The FDT parameter document of a DTM (DTMParameterSchema), as its users see
// it: the DTM's own document that the frame receives from
// IDtmParameter::GetParameters, and documents of other DTMs read and edited
// for their bus information. One implementation: CDTMParameterDocumentImpl
// (see there for the behaviour).
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

class IBusInformationFragment;

class CDTMParameterDocument
{
public:
    virtual _bstr_t GetParameters() = 0;
    virtual ~CDTMParameterDocument() = default;
    virtual void SetDataSetState(int dataSetState) = 0;
    virtual int GetDataSetState() = 0;
    virtual _bstr_t GetTag() = 0;
    virtual void SetTag(_bstr_t tag) = 0;
    virtual _bstr_t GetXML() = 0;
    virtual void SetBusInformation(IBusInformationFragment* busInformation) = 0;
    virtual void ReadBusInformation(IBusInformationFragment* busInformation) = 0;
    virtual void LoadTemplate(_bstr_t xml) = 0;
    virtual void LoadTemplateFromFile(_bstr_t path) = 0;
    virtual IXMLDOMDocument2Ptr GetDocument() = 0;
    virtual bool HasExportedVariables() = 0;
    virtual void SetModifiedInDevice(bool modified) = 0;
    virtual bool IsModifiedInDevice() = 0;
};
