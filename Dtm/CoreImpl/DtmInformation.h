// CDtmInformation: what the DTM tells about itself and its device types,
// from the branding manager's data: whether a device type is one of the
// DTM's, the DTM information document, a device type's identification, and
// the named items of the branding (company logo, device picture, about
// view, device category, manufacturer, DTM version).
//
// Rules:
// - Without branding data (no manager, or no DTM information) the device
//   type's check, the information document and the identification fail with
//   E_POINTER; the branding items answer empty texts.
// - The DTM's device-type names are read once per process for the same
//   languages (CDTMInformationDocumentImpl); a name that could not be read
//   is looked for one device type at a time.
// - The device picture is the one of the device type set up last
//   (SetDeviceTypeName), or the default one before.
//
// Lock: none; the device type's name is the frame's thread's alone.
// Lives on: the frame's thread.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class CDeviceType;
class CDTMInformationDocumentImpl;
class IBrandingManager;

class CDtmInformation
{
public:
    // `branding` may be null (no branding data); not owned, it outlives this part.
    explicit CDtmInformation(IBrandingManager* branding) : m_branding(branding) {}
    CDtmInformation(const CDtmInformation&) = delete;
    CDtmInformation& operator=(const CDtmInformation&) = delete;

    // The branding data from the DTM's file; without it the DTM still starts.
    void Read();
    // The device-type set-up: the name of the type the DTM now serves.
    void SetDeviceTypeName(const _bstr_t& name) { m_deviceTypeName = name; }
    bool IsDeviceTypeSupported(CDeviceType& deviceType);
    void FillInformationDocument(CDTMInformationDocumentImpl& document);
    _bstr_t GetDeviceIdentificationInformation(CDeviceType& deviceType, const _bstr_t& protocolId);
    // Fills `value` and answers true when the name is one of the branding's items.
    bool GetItem(const _bstr_t& name, _variant_t& value);

private:
    IBrandingManager* const m_branding;
    _bstr_t m_deviceTypeName{u""};
};
