// The branding data of the DTM (".\XML\DTMInfo.xml"): the DTM information
// document with its supported device types, device identification documents
// and the paths of the logo, pictures, icon and about page.
//
// The DTM object owns one and obtains it through its device-model factory
// (Dtm/DeviceModelFactory.h); CBrandingManagerAdapter.h adapts the device
// model's CBrandingManager to it.
//
// Lives on: the frame's thread, with the DTM object.
//
// Failure behaviour: no operation raises; without branding data the node
// getters answer null and the path getters an empty text.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

class IBrandingManager
{
public:
    virtual ~IBrandingManager() = default;

    // A path without ":\" is taken relative to the folder of the DTM library;
    // true when branding data is held afterwards.
    virtual bool Initialize(const _bstr_t& path) = 0;
    // The DTM-information XML, restricted to the supported device types; null
    // without branding data.
    virtual IXMLDOMNodePtr GetDTMInformation() = 0;
    // The same as text; empty where GetDTMInformation answers null. By
    // default the node's text; a manager that keeps the text answers it.
    virtual _bstr_t GetDTMInformationXml()
    {
        IXMLDOMNodePtr information = GetDTMInformation();
        return information != nullptr ? information->Getxml() : _bstr_t(u"");
    }
    // The device-identification XML of the device type for the protocol, or null.
    virtual IXMLDOMNodePtr GetDeviceIdentInformation(const _bstr_t& deviceTypeName, const _bstr_t& protocolId) = 0;
    virtual _bstr_t GetCompanyLogoPath() = 0;
    virtual _bstr_t GetDevicePicturePath(const _bstr_t& deviceTypeName) = 0;
    // The large picture of the device type ("" names the default one), made
    // absolute against the DTM's folder; "" when none is given.
    virtual _bstr_t GetLargeDevicePicturePath(const _bstr_t& deviceTypeName) = 0;
    virtual _bstr_t GetDeviceIconPath(const _bstr_t& deviceTypeName) = 0;
    virtual _bstr_t GetAboutFilePath() = 0;
};
