// What each kind of request (Request.h) carries its work out with: one
// context per kind, naming only the contracts that kind uses, never the DTM
// core, the frame relation's parts or the whole device model. A request gets
// its kind's context at its construction from the part that builds it, and
// keeps a reference to it: the core owns the contexts (RequestContexts), and
// they outlive every request (the core discards its queue before its parts
// go).
//
// Lives on: built with the core on the frame's thread, read-only afterwards;
// each contract states its own lock and threads.
#pragma once

#include "Dtm/CoreImpl/ModelService.h"

class CEditSession;
class CHeldDeviceValues;
class COnlineMemory;
class CTransferBook;
class CWorkerCommunication;
class IAuditService;
class IChangeAudit;
class ICommunication;
class ICommunicationProvider;
class IControlNotification;
class IDataSetLock;
class IDeviceIdentity;
class IDocumentationService;
class IDownloadService;
class IDTMNotification;
class IHartAccess;
class IHartUploadService;
class IIdentificationService;
class ILogSource;
class IOnlineConsistencyService;
class IOnlineValues;
class IOperations;
class IUIService;

// An upload or a download (TransferRequest.cpp).
struct TransferContext
{
    // Pending, running and cancelled transfers by invoke id.
    CTransferBook& book;
    // What an upload drops and a download applies first.
    CEditSession& edits;
    // Taken for the transfer's run.
    IDataSetLock& dataSet;
    // The end signals and errors for the frame.
    IDTMNotification& frame;
    // The start and end for the controls.
    IControlNotification& controls;
    // The online values after a completed transfer.
    IOnlineValues& online;
    CModelService<IHartUploadService> upload;
    CModelService<IDownloadService> download;
    // Activated by a completed upload.
    CModelService<IOnlineConsistencyService> consistency;
    // The source of what a failed activation logs.
    ILogSource& log;
};

// An offline Apply (ApplyRequest.cpp).
struct ApplyContext
{
    CEditSession& edits;
    IDataSetLock& dataSet;
    // The offline control hears a commit that was refused the lock.
    IControlNotification& controls;
    ILogSource& log;
};

// A device method (MethodRequest.cpp).
struct MethodContext
{
    CModelService<IOperations> operations;
    // The caller hears the end of a method that did not run.
    IControlNotification& controls;
    ILogSource& log;
};

// An online read (ReadRequest.cpp).
struct ReadContext
{
    IDeviceIdentity& device;
    COnlineMemory& memory;
};

// An online write (WriteRequest.cpp).
struct WriteContext
{
    IDeviceIdentity& device;
    COnlineMemory& memory;
    // The device's values noted for the writes and the user's values held.
    CHeldDeviceValues& held;
    IChangeAudit& audit;
    // A write not written is told to the frame.
    IDTMNotification& frame;
    // The read that follows a write the device refused.
    ReadContext read;
};

// The frame's documentation request (PrintRequest.cpp).
struct PrintContext
{
    CModelService<IDocumentationService> documentation;
    CModelService<IIdentificationService> identification;
    IDeviceIdentity& device;
};

// A control's pre-edit or post-edit action (EditActionRequest.cpp).
struct EditActionContext
{
    IDeviceIdentity& device;
    CModelService<IIdentificationService> identification;
    CModelService<IUIService> ui;
    // An action against a disconnected device is told to the frame.
    IDTMNotification& frame;
    // The controls' action page.
    IControlNotification& controls;
};

// The identity check a control's online action asks for (DeviceCheckRequest.cpp).
struct DeviceCheckContext
{
    IDeviceIdentity& device;
    CModelService<IOnlineConsistencyService> consistency;
    CModelService<ICommunication> communication;
    // The online control hears the end of a session start that did not check.
    IControlNotification& controls;
};

// A control's offline action: a function's print, an audit entry, a user
// documentation (ActionRequest.cpp).
struct ActionContext
{
    CModelService<IDocumentationService> documentation;
    CModelService<IAuditService> audit;
};

// The worker's use of the frame's communication: its caching, its release,
// the connection's close (ConnectionRequest.cpp). Null: none.
// `communication` hears which setting of the communication the worker cached.
struct ConnectionContext
{
    ICommunicationProvider* provider;
    IHartAccess* hartAccess;
    CWorkerCommunication& communication;
};

// Every kind's context, owned by the core.
struct RequestContexts
{
    TransferContext transfer;
    ApplyContext apply;
    MethodContext method;
    WriteContext write;
    PrintContext print;
    EditActionContext editAction;
    DeviceCheckContext deviceCheck;
    ActionContext action;
    ConnectionContext connection;
};
