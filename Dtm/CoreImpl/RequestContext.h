// What the requests (Request.h) run against: the parts of the DTM core that
// carry their work, each handed to them by its own contract, never the core
// itself. The runner (RequestRunner.h) hands the context to every request.
//
// Lives on: as the request's Run (the DTM worker), Accepted (the thread that
// queued it) and End (the worker, or where the request is removed).
#pragma once

class CDtmServices;
class CEditSession;
class COnlineActions;
class COnlineWrites;
class CTransfers;
class IDeviceModel;

struct RequestContext
{
    // The frame's signals, the controls' notifications, the data set's lock.
    CDtmServices& dtm;
    // The device model's services (null without a device model).
    IDeviceModel* model;
    // The offline control's edits: what Applies and transfers take and commit.
    CEditSession& edits;
    // Uploads and downloads: their book, services and ends.
    CTransfers& transfers;
    // Online writes and reads: the values held, the online memory.
    COnlineWrites& writes;
    // The identity check, the edit actions, the connection.
    COnlineActions& online;
};
