// CDownloadService: writes the data set (memory 1 "OfflineParameters",
// selected for the run) into the device: a configured, ordered list of
// parameter ids, one write each through the communication service, with
// progress to the frame and an audit-trail transaction around the run.
// Before a download is queued it asks the user, through the frame's dialog,
// whether unapplied edits of the data set are to be applied first: OK lets
// the download go on (its requester applies them on the DTM worker before
// the transfer), Cancel refuses the download and keeps them unapplied.
//
// There is no before-image: a failed or aborted download keeps in the device
// the values written before it stopped.
//
// The run's frame, the abort flag and the invoke id are those of
// CTransferServiceBase (see there for their rules and threads); an abort
// shows no final progress. The data set is saved (when dirty) after every run.
//
// Lives on: PerformDownloadToDevice on the DTM worker; HandleUnappliedData
// (the dialog), SetInvokeId and Abort on the frame's thread.
//
// Failure behaviour: nothing leaves PerformDownloadToDevice for failures of
// the transfer: the first failed write (including one the device refused
// with an error code, and a failed read-back) is logged and ends the run
// with false; a warning code lets the run go on. The 20 ms pause before the
// transfer goes through the sleeper.
#pragma once

#include "DeviceModel/Hart/TransferServiceBase.h"
#include "Dtm/DeviceModel/IDownloadService.h"
#include "Platform/ComDef.h"

class CDownloadService : public IDownloadService, public CTransferServiceBase
{
public:
    explicit CDownloadService(const CUpDownLoadEnvironment& environment);
    ~CDownloadService() override;

    bool PerformDownloadToDevice(bool& aborted) override { return Run(aborted); }
    void AddParameter(ULONG parameterId) override { m_transferOrder.push_back(parameterId); }
    void Abort(const _bstr_t& /*invokeId*/) override { RequestAbort(); }
    void SetInvokeId(const _bstr_t& invokeId) override { StartRun(invokeId); }
    bool HandleUnappliedData() override;

private:
    void Transfer() override;
    void Persist(bool aborted) override;
};
