// The DTM's branding and information file (".\XML\DTMInfo.xml" in the DTM's
// folder) and the answers read from it: the DTM information document with
// the supported device types, a device type's identification document for a
// protocol, and the paths of the company logo, the device pictures, the
// device icon and the about page.
//
// File (element names as the queries use them; no namespace on the branding
// elements themselves):
//
//   DTMBrandingData                          root; another root is not kept
//     DTMInformationXML/FDT                  body of a DTM information document
//                                            (DtmInfo with FDTVersion,
//                                            fdt:VersionInformation, optionally
//                                            DtmDeviceTypes)
//     CompanyLogo @path, AboutFile @path
//     SupportedDeviceTypes/DeviceType @name  one per supported device type
//       DeviceTypeInfoXML/fdt:DtmDeviceType  its FDT device type
//       DTMDeviceIdentInfoXML @protocolId    one per protocol, child FDT: the
//                                            device identification document
//       DevicePicture @path, LargeDevicePicture @path, DeviceIcon @path
//
// Paths: a path that holds ":\" or begins with "/" or "\" is absolute and
// comes back unchanged; any other is relative to the folder of the library
// this code is linked into (the DTM library) and comes back as that folder
// followed by the path (GetModuleFolder, CombinePath).
//
// Names and protocol ids are compared with the file's attributes as exact
// texts; they never become part of a query, so any text can be asked for.
//
// Failure behaviour: every operation catches every failure with the
// framework's catch chain, logs it at level 1 with its position and returns
// its prepared answer: Initialize keeps the previous document (and answers
// whether one is held); GetDTMInformation answers null; the path getters an
// empty text. A device type the file does not have is such a failure for the
// path getters, but not for GetDeviceIdentInformation (null, not logged).
//
// Sharing: the file is read once per process and its text shared by every
// manager of the process (CBrandingFile); a manager keeps no parsed document.
// The answers are worked out once per process from a document of the shared
// text and kept as texts: the information document's text, and each path
// found. A node handed out belongs to a new document of its own (for
// GetDeviceIdentInformation the whole file's, so the node stands in its
// place in the file), which no other caller sees.
//
// Lives on: the frame's thread, with the DTM object that owns it by value;
// the shared file is read from any thread (see BrandingFile.h).
#pragma once

#include "DeviceModel/Services/BrandingFile.h"
#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

#include <memory>

class CBrandingManager
{
public:
    CBrandingManager() = default;
    virtual ~CBrandingManager() = default;

    CBrandingManager(const CBrandingManager&) = delete;
    CBrandingManager& operator=(const CBrandingManager&) = delete;

    // Loads the file (without validation); a file whose root is
    // DTMBrandingData replaces the held one. True when a file is held
    // afterwards.
    bool Initialize(const _bstr_t& path);
    // A new copy of the information document body with one fdt:DtmDeviceType
    // per supported device type appended to its DtmDeviceTypes; null without
    // file.
    IXMLDOMNodePtr GetDTMInformation();
    // The same as text; empty without file or when GetDTMInformation is null.
    _bstr_t GetDTMInformationXml();
    // The FDT identification element in a document of the whole file, or null.
    IXMLDOMNodePtr GetDeviceIdentInformation(const _bstr_t& deviceTypeName, const _bstr_t& protocolId);
    _bstr_t GetCompanyLogoPath();
    _bstr_t GetDevicePicturePath(const _bstr_t& deviceTypeName);
    // An empty name: the first LargeDevicePicture of the file.
    _bstr_t GetLargeDevicePicturePath(const _bstr_t& deviceTypeName);
    _bstr_t GetDeviceIconPath(const _bstr_t& deviceTypeName);
    _bstr_t GetAboutFilePath();

private:
    // The information text, made once per process; throws as GetDTMInformation logs.
    _bstr_t InformationXml();
    // The path attribute of the element the query selects, made absolute;
    // empty without file. A missing element or attribute throws (558, 545).
    _bstr_t GetPath(const _bstr_t& xpath);
    // The same for the child element of the named DeviceType; a name the file
    // does not have throws 558.
    _bstr_t GetDeviceTypePath(const _bstr_t& deviceTypeName, const _bstr_t& child);

    std::shared_ptr<const CBrandingFile> m_file;
};
