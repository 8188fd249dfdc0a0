// The services that the device model hands, by value, to the upload and the
// download service. All pointers are not owned; their objects outlive the
// services.
#pragma once

class CPersistenceManager;
class IAuditService;
class ICommonServices;
class ICommunication;
class IContainerServices;
class IDTMNotification;
class IDTMStatus;
class IIdentificationService;
class IParameters;

struct CUpDownLoadEnvironment
{
    ICommunication* communication = nullptr;
    IParameters* parameters = nullptr;
    ICommonServices* commonServices = nullptr;
    IDTMNotification* notification = nullptr;
    IIdentificationService* identification = nullptr;
    IDTMStatus* status = nullptr;
    CPersistenceManager* persistenceManager = nullptr;
    IAuditService* audit = nullptr;
    IContainerServices* containerServices = nullptr;
};
