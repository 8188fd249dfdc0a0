// The common part of the upload and the download service: invoke id, abort
// and the data set's unapplied edit copy.
//
// Lives on: SetInvokeId and HandleUnappliedData on the frame's thread, Abort
// on the frame's thread while the transfer runs on the DTM worker (it only
// sets the service's abort flag).
#pragma once

#include "Platform/ComDef.h"

class IUploadService
{
public:
    virtual ~IUploadService() = default;

    // Keeps the id for progress and abort handling.
    virtual void SetInvokeId(const _bstr_t& invokeId) = 0;
    // Keeps the id and sets the abort flag; the running transfer stops at its
    // next check and reports cancelled.
    virtual void Abort(const _bstr_t& invokeId) = 0;
    // Upload: discards a modified edit copy of memory 1, always true.
    // Download: asks the user whether to apply a modified edit copy first;
    // false when the user declined.
    virtual bool HandleUnappliedData() = 0;
};
