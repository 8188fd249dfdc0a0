// CDeviceModelEnvironment: what the DTM object hands its device model when it
// binds it (IHARTDeviceModel::Initialize), each part by the contract its
// users call and nothing more: the frame signals (progress, errors, save
// requests), the queued notifications to the open controls, the frame's
// container services (dialogs, data-set locks), the DTM's status, the data
// set's persistence, the function list, the device type, the DTM's channel
// objects and the user information of the running session.
//
// All pointers are not owned; their objects belong to the DTM object. The
// channels' two are the DTM object itself, which outlives the device model;
// the others are its frame relation's (the signals, the controls, the
// container services, the status, the persistence, the function list, the
// device type), which live from the DTM object's Initialize to its
// Terminate: the DTM object stops the threads that use the device model
// before it ends the relation. Any may be null in a test; a service that
// needs a missing one fails as its own contract says. Copied by value.
//
// Lives on: filled and handed over on the frame's thread; each part states
// its own threads.
#pragma once

#include <functional>

class CDeviceType;
class CFunctionManager;
class CUserInfo;
class IChannelAdministration;
class IChannelHost;
class IContainerServices;
class IControlNotification;
class IDataSetPersistence;
class IDTMNotification;
class IDTMStatus;

struct CDeviceModelEnvironment
{
    IDTMNotification* notification = nullptr;
    IControlNotification* controls = nullptr;
    IContainerServices* containerServices = nullptr;
    IDTMStatus* status = nullptr;
    IDataSetPersistence* persistence = nullptr;
    CFunctionManager* functionManager = nullptr;
    CDeviceType* deviceType = nullptr;
    IChannelAdministration* channels = nullptr;
    IChannelHost* channelHost = nullptr;
    // The user information of the session, read when documentation is made.
    std::function<CUserInfo*()> userInfo;
};
