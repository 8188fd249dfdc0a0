// CHARTMethodEnvironment: the services a HART device method and its
// built-ins use: the DTM's interfaces (for the UI manager that carries the
// method pages), the parameter registry, the HART communication service, the
// common services (logger, name lookup), the identification service and,
// once the device model has made it, the UI service. None is owned.
//
// Lives on: made by the device model on its initialising thread; read on
// the method's thread.
#pragma once

#include "DeviceModel/Methods/MethodEnvironment.h"

class CBaseLibraryInterfaces;
class ICommonServices;
class IControlNotification;
class ICommunication;
class IIdentificationService;
class IParameters;
class IUIService;

class CHARTMethodEnvironment : public CMethodEnvironment
{
public:
    CHARTMethodEnvironment(CBaseLibraryInterfaces* interfaces, IParameters* parameters, ICommunication* communication,
                           ICommonServices* commonServices, IIdentificationService* identification);

    CBaseLibraryInterfaces* GetBaseLibraryInterfaces() { return m_pInterfaces; }
    // The UI manager of the DTM's interfaces; null without them.
    IControlNotification* GetUIManager();
    IParameters* GetParameters() { return m_pParameters; }
    ICommunication* GetCommunication() { return m_pCommunication; }
    ICommonServices* GetCommonServices() { return m_pCommonServices; }
    IIdentificationService* GetIdentificationService() { return m_pIdentification; }
    IUIService* GetUIService() { return m_pUIService; }
    void SetUIService(IUIService* service) { m_pUIService = service; }

private:
    CBaseLibraryInterfaces* m_pInterfaces;
    IParameters* m_pParameters;
    ICommunication* m_pCommunication;
    ICommonServices* m_pCommonServices;
    IIdentificationService* m_pIdentification;
    IUIService* m_pUIService = nullptr;
};
