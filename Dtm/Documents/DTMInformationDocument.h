// The DTM information document (DTMInformationSchema) as the DTM core sees
// it: the FDT version, the DTM's version information, the paths of
// protocol-specific schemas and the device types the DTM supports. The text
// always comes from the user (LoadTemplate/LoadTemplateFromFile); see
// CDTMInformationDocumentImpl for the behaviour.
//
// Instances made by CreateDTMInformationDocument
// (DTMInformationDocumentFactory.h) are owned by the caller and deleted
// through the virtual destructor.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"
#include "Platform/WinTypes.h"

class CDeviceType;

class CDTMInformationDocument
{
public:
    virtual ~CDTMInformationDocument() = default;

    virtual void SetFdtVersion(ULONG major, ULONG minor, ULONG release, ULONG build) = 0;
    virtual void GetFdtVersion(ULONG& major, ULONG& minor, ULONG& release, ULONG& build) = 0;
    virtual void SetVersionInformation(const _bstr_t& name, const _bstr_t& vendor, const _bstr_t& version,
                                       const _bstr_t& date) = 0;
    virtual void AddSchemaPath(const _bstr_t& busCategory, const _bstr_t& path) = 0;
    virtual void AddDeviceType(CDeviceType* deviceType) = 0;
    virtual _bstr_t GetXML() = 0;
    virtual void LoadTemplate(const _bstr_t& xml) = 0;
    virtual void LoadTemplateFromFile(const _bstr_t& path) = 0;
    virtual IXMLDOMDocument2Ptr GetDocument() = 0;
    virtual int GetDeviceTypeCount() = 0;
    virtual bool GetDeviceType(int index, CDeviceType& deviceType) = 0;
    virtual bool ContainsDeviceType(CDeviceType* candidate) = 0;
};
