// The DTM object's interfaces that the device model hands to its services
// and to the device methods (CBaseLibraryInterfaces), and the HART form
// that adds the DTM object's HART access (CHartBaseLibraryInterfaces). All
// pointers are not owned: the DTM object outlives the device model.
//
// The HART communication and identification services find the HART access
// by checking that the interfaces they are given are the HART form; any
// other leaves them without one.
#pragma once

#include "Platform/ComDef.h"

class CDTMBase;
class CDeviceType;
class CFunctionManagerImpl;
class CPersistenceManager;
class CUIManager;
class IContainerServices;
class IDTMStatus;
class IHartAccess;

class CBaseLibraryInterfaces
{
public:
    CBaseLibraryInterfaces(CDTMBase* core, CUIManager* uiManager, const _bstr_t& moduleFolder, CDeviceType* deviceType,
                           IContainerServices* containerServices, CFunctionManagerImpl* functionManager,
                           IDTMStatus* status, CPersistenceManager* persistenceManager)
        : m_pCore(core), m_pUIManager(uiManager), m_moduleFolder(moduleFolder), m_pDeviceType(deviceType),
          m_pContainerServices(containerServices), m_pFunctionManager(functionManager), m_pStatus(status),
          m_pPersistenceManager(persistenceManager) {}
    virtual ~CBaseLibraryInterfaces() = default;

    CDTMBase* m_pCore;
    CUIManager* m_pUIManager;
    _bstr_t m_moduleFolder;
    CDeviceType* m_pDeviceType;
    IContainerServices* m_pContainerServices;
    CFunctionManagerImpl* m_pFunctionManager;
    IDTMStatus* m_pStatus;
    CPersistenceManager* m_pPersistenceManager;
};

class CHartBaseLibraryInterfaces : public CBaseLibraryInterfaces
{
public:
    CHartBaseLibraryInterfaces(CDTMBase* core, CUIManager* uiManager, const _bstr_t& moduleFolder,
                               CDeviceType* deviceType, IContainerServices* containerServices,
                               CFunctionManagerImpl* functionManager, IDTMStatus* status,
                               CPersistenceManager* persistenceManager, IHartAccess* hartAccess)
        : CBaseLibraryInterfaces(core, uiManager, moduleFolder, deviceType, containerServices, functionManager, status,
                                 persistenceManager),
          m_pHartAccess(hartAccess) {}

    IHartAccess* m_pHartAccess;
};
