// One request to the DTM worker (the request queue of CDTMCoreImpl): what to
// do, for whom and with which argument. Created on the heap by the operation
// that queues it; a queued request belongs to the worker queue, which deletes
// it after its handler ran or when a predicate removes it. A request that is
// not queued, or that the queue refuses, is deleted by its creator.
//
// Types (`Type`):
//   0 upload, 1 download, 2 identity check as a function (nothing queues
//   it), 3 edit-session action, 4 print, 5 method interaction, 6 cache the
//   frame's communication interface on the worker, 7 release it, 8 close the
//   device connection; any other value is taken and dropped.
//
// Lives on: written by its creator (the frame's thread or the shutdown
// thread) before it is queued, read only by the worker afterwards.
#pragma once

#include "Dtm/DeviceModel/IParameterBufferAdministration.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <memory>
#include <vector>

struct CommandRequest
{
    enum RequestType : LONG
    {
        Upload = 0,
        Download = 1,
        IdentityCheck = 2,
        EditSessionAction = 3,
        Print = 4,
        MethodInteraction = 5,
        StartOptimization = 6,
        StopOptimization = 7,
        CloseConnection = 8,
    };

    // Types 0, 1, 2, 4, 6, 7, 8 (the last four with an empty invoke id).
    CommandRequest(LONG type, const _bstr_t& invokeId);
    // Type 5: the method name as argument and the ProgID of the calling control.
    CommandRequest(LONG type, const _bstr_t& invokeId, const _bstr_t& argument, const _bstr_t& callerProgId);
    // Type 3: an edit-session action (EditAction) of a control (uiKind
    // kUiKindOnline, kUiKindOffline, kUiKindNone also online) with its
    // argument; `owner` names the requester of a queued read (empty for the
    // controls' own actions).
    CommandRequest(LONG type, LONG uiKind, LONG action, const _bstr_t& argument, const _bstr_t& owner,
                   const _bstr_t& callerProgId);
    virtual ~CommandRequest() = default;

    CommandRequest(const CommandRequest&) = delete;
    CommandRequest& operator=(const CommandRequest&) = delete;

    LONG Type;
    // FDT invoke id of an upload or download (types 0, 1, 2).
    _bstr_t InvokeId;
    // Edit-session argument (type 3) or method name (type 5).
    _bstr_t Argument;
    LONG UiKind = 0;
    LONG Action = 0;
    // ProgID of the control that started a device method (type 5).
    _bstr_t CallerProgId;
    // Requester of a queued parameter read (type 3).
    _bstr_t Owner;
    // An offline Apply (type 3, EditActionApply): the values taken from the
    // working copy at the request, shared with the edit session's waiting
    // batches: a download applying first or a completed upload empties them.
    std::shared_ptr<EditedValues> Edits;
    // An upload (type 0): the batches that waited when it was asked, which
    // its completion supersedes; a download applying first (type 1): the
    // waiting batches and the typed values, committed before its transfer.
    std::vector<std::shared_ptr<EditedValues>> Overtaken;
    bool ApplyFirst = false;
};
