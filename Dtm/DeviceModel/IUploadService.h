// The common part of the upload and the download service: invoke id, abort
// and the data set's unapplied edit copy.
//
// Lives on: SetInvokeId and HandleUnappliedData on the frame's thread, Abort
// on the frame's thread while the transfer runs on the DTM worker (it only
// sets the service's abort flag).
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class IUploadService
{
public:
    virtual ~IUploadService() = default;

    // Keeps the id of the next transfer; an abort left over from an earlier
    // transfer is forgotten.
    virtual void SetInvokeId(const _bstr_t& invokeId) = 0;
    // Keeps the id and sets the abort flag; the running transfer stops at its
    // next check and reports cancelled.
    virtual void Abort(const _bstr_t& invokeId) = 0;
    // Upload: discards a modified edit copy of memory 1, always true.
    // Download: asks the user whether a modified edit copy of memory 1 is to
    // be applied first; false when the user declined. Nothing is committed
    // here: the requester applies the edits on the DTM worker.
    virtual bool HandleUnappliedData() = 0;
    // Appends a parameter id to the transfer order (the transmitter
    // description's initializer, once, during initialization).
    virtual void AddParameter(ULONG parameterId) = 0;
};
