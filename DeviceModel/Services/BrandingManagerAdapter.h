// The device model's CBrandingManager behind the DTM object's branding
// contract IBrandingManager. Header-only: only the creators of the DTM
// object's collaborators include it (the device-model factory and tests), so
// that the DTM library itself never links the device-model library.
//
// Lives on: the frame's thread, with the DTM object that owns it.
#pragma once

#include "DeviceModel/Services/BrandingManager.h"
#include "Dtm/DeviceModel/IBrandingManager.h"

class CBrandingManagerAdapter : public IBrandingManager
{
public:
    bool Initialize(const _bstr_t& path) override { return m_manager.Initialize(path); }
    IXMLDOMNodePtr GetDTMInformation() override { return m_manager.GetDTMInformation(); }
    _bstr_t GetDTMInformationXml() override { return m_manager.GetDTMInformationXml(); }
    IXMLDOMNodePtr GetDeviceIdentInformation(const _bstr_t& deviceTypeName, const _bstr_t& protocolId) override
    {
        return m_manager.GetDeviceIdentInformation(deviceTypeName, protocolId);
    }
    _bstr_t GetCompanyLogoPath() override { return m_manager.GetCompanyLogoPath(); }
    _bstr_t GetDevicePicturePath(const _bstr_t& deviceTypeName) override
    {
        return m_manager.GetDevicePicturePath(deviceTypeName);
    }
    _bstr_t GetLargeDevicePicturePath(const _bstr_t& deviceTypeName) override
    {
        return m_manager.GetLargeDevicePicturePath(deviceTypeName);
    }
    _bstr_t GetDeviceIconPath(const _bstr_t& deviceTypeName) override
    {
        return m_manager.GetDeviceIconPath(deviceTypeName);
    }
    _bstr_t GetAboutFilePath() override { return m_manager.GetAboutFilePath(); }

    CBrandingManager& Manager() { return m_manager; }

private:
    CBrandingManager m_manager;
};
