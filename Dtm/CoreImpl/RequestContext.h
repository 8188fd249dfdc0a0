// What each kind of request (Request.h) runs against: an interface per kind
// holding the parts and services that kind uses, and the context that hands
// a request the one of its kind. The DTM core implements them; a request
// reaches nothing else of it.
//
// Lives on: as the request's Run (the DTM worker), Accepted (the thread that
// queued it) and End (the worker, or where the request is removed).
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

enum class RequestEnd;
class CEditSession;
class CReadRequest;
class CTransferRequest;
class CWriteRequest;
class IOperations;

// Uploads and downloads: the edits they take and give back, the transfer
// book, the controls told of their start, the handler and their end.
class ITransferContext
{
public:
    virtual CEditSession& EditSession() = 0;
    // A transfer accepted (true) or ended before the worker took it up (false).
    virtual void NoteTransfer(const _bstr_t& invokeId, bool accepted) = 0;
    virtual void NotifyControls(LONG notification, const _bstr_t& text) = 0;
    virtual RequestEnd HandleTransfer(CTransferRequest& request) = 0;
    // The frame and the controls told the end of a transfer cancelled or
    // dropped (`gaveBack`: values it took are the user's again).
    virtual void EndTransfer(const CTransferRequest& request, RequestEnd end, bool gaveBack) = 0;

protected:
    ~ITransferContext() = default;
};

// Offline Applies: the edits they commit, the data set's lock.
class IApplyContext
{
public:
    virtual CEditSession& EditSession() = 0;
    virtual bool HoldDataSet() = 0;
    virtual void ReleaseDataSet() = 0;
    // An Apply refused the data set's lock: logged, and the offline control
    // told that its values are unapplied again.
    virtual void LogApplyNotCommitted() = 0;

protected:
    ~IApplyContext() = default;
};

// Device methods: the method runner and the control that asked.
class IMethodContext
{
public:
    // The device model's method runner, or null.
    virtual IOperations* Operations() const = 0;
    virtual void NotifyControl(const _bstr_t& progId, LONG notification, const _bstr_t& text) = 0;
    // A method taken by the worker that the method runner did not start:
    // logged, and its end told to the control that asked.
    virtual void EndMethodNotRun(const _bstr_t& caller, const _bstr_t& method) = 0;

protected:
    ~IMethodContext() = default;
};

// Online writes: the handler and the end that gives the held value back.
class IWriteContext
{
public:
    virtual RequestEnd HandleWrite(const CWriteRequest& request) = 0;
    // A write's end: one that was not sent shows the device's value again,
    // unless a later value of the user's shows.
    virtual void EndWrite(const CWriteRequest& request, RequestEnd end) = 0;

protected:
    ~IWriteContext() = default;
};

// Online reads: the handler and the marks a read that does not run gives up.
class IReadContext
{
public:
    virtual void HandleRead(const CReadRequest& request) = 0;
    virtual void ReleaseReadMarks(ULONG parameterId) = 0;

protected:
    ~IReadContext() = default;
};

// The frame's documentation request.
class IPrintContext
{
public:
    // The documentation of the function call (empty without a documentation service).
    virtual _bstr_t Print(const _bstr_t& functionCall) = 0;

protected:
    ~IPrintContext() = default;
};

// The online actions of a control (the pre-edit and post-edit actions, the
// session start, the controls' commands): each runs only with the expected
// device connected.
class IOnlineActionContext
{
public:
    // The pre-edit action of a view (its list of controls) or the post-edit
    // action of a parameter, then the identity check.
    virtual void DoEditAction(LONG uiKind, bool preEdit, const _bstr_t& listOfControls, ULONG parameterId) = 0;
    // The identity check, then (`send`) the command for the expected device;
    // true when the check told the online control its end (the identity
    // check ran, or the consistent online data set was built).
    virtual bool CheckDevice(LONG uiKind, bool send, const _bstr_t& command) = 0;
    // The controls show the edit action's page (`shown`), or leave it.
    virtual void ShowEditActionPage(bool shown) = 0;
    // A control of that ProgID hears the notification.
    virtual void NotifyControl(const _bstr_t& progId, LONG notification, const _bstr_t& text) = 0;

protected:
    ~IOnlineActionContext() = default;
};

struct RequestContext
{
    ITransferContext& transfer;
    IApplyContext& apply;
    IMethodContext& method;
    IWriteContext& write;
    IReadContext& read;
    IPrintContext& print;
    IOnlineActionContext& online;
};
