// CDeviceModelEnvironment: what the DTM object hands its device model when it
// binds it (IHARTDeviceModel::Initialize), each part by the contract its
// users call and nothing more: the frame signals (progress, errors, save
// requests), the queued notifications to the open controls, the frame's
// container services (dialogs, data-set locks), the DTM's status, the data
// set's persistence, the DTM's documents (function list, device type, user
// information) and the DTM's channel objects.
//
// All pointers are not owned and outlive the device model: they are parts
// of the DTM object, which live as long as it does; each answers the
// refusals of a DTM without frame relation after the DTM object's Terminate
// ended it. The device model and
// its services may keep these pointers for their whole life, and must never
// keep what they answer (a document, an interface) beyond the call. Any may
// be null in a test; a service that needs a missing one fails as its own
// contract says. Copied by value.
//
// Lives on: filled and handed over on the frame's thread; each part states
// its own threads.
#pragma once

class IChannelAdministration;
class IChannelHost;
class IContainerServices;
class IControlNotification;
class IDataSetPersistence;
class IDtmDocuments;
class IDTMNotification;
class IDTMStatus;

struct CDeviceModelEnvironment
{
    IDTMNotification* notification = nullptr;
    IControlNotification* controls = nullptr;
    IContainerServices* containerServices = nullptr;
    IDTMStatus* status = nullptr;
    IDataSetPersistence* persistence = nullptr;
    IDtmDocuments* documents = nullptr;
    IChannelAdministration* channels = nullptr;
    IChannelHost* channelHost = nullptr;
};
