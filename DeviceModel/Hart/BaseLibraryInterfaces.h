// The DTM object's interfaces that the device model hands to its services
// and to the device methods (CBaseLibraryInterfaces), and the HART form
// that adds the DTM object's HART access (CHartBaseLibraryInterfaces). Each
// is a contract of Dtm/DeviceModel, Dtm/Frame or the framework, never the
// DTM's concrete class. All pointers are not owned and outlive the device
// model: the frame relation's are the DTM object's parts, which live as
// long as it does and refuse while the frame relation is off
// (Dtm/DeviceModel/DeviceModelEnvironment.h); the HART access is the
// device-specific object's.
//
// The HART communication and identification services find the HART access
// by checking that the interfaces they are given are the HART form; any
// other leaves them without one.
#pragma once

#include "Platform/ComDef.h"

class IContainerServices;
class IControlNotification;
class IDataSetPersistence;
class IDTMNotification;
class IDTMStatus;
class IHartAccess;

class CBaseLibraryInterfaces
{
public:
    CBaseLibraryInterfaces(IDTMNotification* core, IControlNotification* uiManager, const _bstr_t& moduleFolder,
                           IContainerServices* containerServices, IDTMStatus* status, IDataSetPersistence* persistence)
        : m_pCore(core), m_pUIManager(uiManager), m_moduleFolder(moduleFolder),
          m_pContainerServices(containerServices), m_pStatus(status), m_pPersistence(persistence) {}
    virtual ~CBaseLibraryInterfaces() = default;

    // The HART access of the HART form; null for every other form.
    virtual IHartAccess* GetHartAccess() const { return nullptr; }

    // The frame signals of the DTM object.
    IDTMNotification* m_pCore;
    // The queued notifications to the open controls.
    IControlNotification* m_pUIManager;
    _bstr_t m_moduleFolder;
    IContainerServices* m_pContainerServices;
    IDTMStatus* m_pStatus;
    IDataSetPersistence* m_pPersistence;
};

class CHartBaseLibraryInterfaces : public CBaseLibraryInterfaces
{
public:
    CHartBaseLibraryInterfaces(IDTMNotification* core, IControlNotification* uiManager, const _bstr_t& moduleFolder,
                               IContainerServices* containerServices, IDTMStatus* status,
                               IDataSetPersistence* persistence, IHartAccess* hartAccess)
        : CBaseLibraryInterfaces(core, uiManager, moduleFolder, containerServices, status, persistence),
          m_pHartAccess(hartAccess) {}

    IHartAccess* GetHartAccess() const override { return m_pHartAccess; }

    IHartAccess* m_pHartAccess;
};
