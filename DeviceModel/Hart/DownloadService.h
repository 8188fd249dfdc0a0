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
// Lives on: PerformDownloadToDevice on the DTM worker; HandleUnappliedData
// (the dialog), SetInvokeId and Abort on the frame's thread. The abort flag
// is atomic; a new invoke id forgets an abort left over from an earlier run.
//
// Failure behaviour: nothing leaves PerformDownloadToDevice for failures of
// the transfer: the first failed write (including one the device refused
// with an error code, and a failed read-back) is logged and ends the run
// with false; a warning code lets the run go on. The 20 ms pause before the
// transfer goes through the sleeper.
#pragma once

#include "DeviceModel/Parameters/SharedText.h"
#include "DeviceModel/Hart/UpDownLoadEnvironment.h"
#include "DeviceModel/Hart/WorkerPause.h"
#include "Dtm/DeviceModel/IDownloadService.h"
#include "Platform/ComDef.h"

#include <atomic>
#include <functional>
#include <vector>

class IVirtualMemory;

class CDownloadService : public IDownloadService
{
public:
    using Sleeper = CWorkerPause::Sleeper;

    explicit CDownloadService(const CUpDownLoadEnvironment& environment);
    ~CDownloadService() override;

    bool PerformDownloadToDevice(bool& aborted) override;
    void AddParameter(ULONG parameterId) override { m_transferOrder.push_back(parameterId); }
    void Abort(const _bstr_t& invokeId) override;
    void SetInvokeId(const _bstr_t& invokeId) override;
    bool HandleUnappliedData() override;

    // Replaces the pause before the transfer (tests); null restores Sleep.
    void SetSleeper(Sleeper sleeper);

private:
    void ShowProgress(USHORT percent);
    // The identity check; tells the frame why when it fails.
    bool CheckDevice();
    bool StartAudit();
    void StopAudit(bool result, bool aborted);
    void DownloadParameters();

    CUpDownLoadEnvironment m_environment;
    std::vector<ULONG> m_transferOrder;
    std::atomic<bool> m_abort{false};
    _bstr_t m_invokeId{EmptyText()};
    IVirtualMemory* m_pPreviousMemory = nullptr;
    CWorkerPause m_sleep;
};
