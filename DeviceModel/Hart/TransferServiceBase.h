// CTransferServiceBase: what the upload and the download share. It holds the
// transfer order (parameter ids in the order they go over the wire), the
// abort flag, the invoke id of the run, the pause before the transfer, and
// runs the frame of every transfer: progress 0 and the audit start, the
// identity check, the 20 ms pause, the data set (memory 1 "OfflineParameters")
// selected for the run, the service's own transfer, the end (progress 100 and
// "all data loaded", or the abort), the memory that was current before
// selected again, the data set's persistence and the audit end.
//
// Rules:
//  - Abort sets the flag whatever invoke id it names; SetInvokeId (before a
//    run is queued) stores the id and clears the flag, so an abort left over
//    from an earlier run never cancels the next one.
//  - A run that sees the flag when its transfer returns clears it, is
//    aborted (result false) and calls OnAborted; the per-parameter loop stops
//    before the next parameter once the flag is set.
//  - A failure inside the transfer (after the identity check) is caught,
//    logged with the service's position, handed to OnFailed and ends the run
//    with false; nothing else leaves Run. A wrong or unreachable device ends
//    the run before the pause and touches no memory.
//  - The audit transaction, once opened, is closed with the end text of the
//    run's outcome.
//
// Lock: none of its own. The abort flag is atomic; the invoke id, the order
// and the sleeper are set on the frame's thread before a run is queued.
//
// Lives on: Run, the transfer and the hooks on the DTM worker; Abort,
// SetInvokeId, the unapplied-data check and the set-up on the frame's thread.
#pragma once

#include "DeviceModel/Hart/UpDownLoadEnvironment.h"
#include "DeviceModel/Hart/WorkerPause.h"
#include "Common/SharedText.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <atomic>
#include <functional>
#include <vector>

class IParameterBufferAdministration;
class IVirtualMemory;

class CTransferServiceBase
{
public:
    using Sleeper = CWorkerPause::Sleeper;

    // The texts of one kind of transfer; every pointer is a literal.
    struct Texts
    {
        const char16_t* progressKey; // language key of the progress text
        const char16_t* started;     // audit texts
        const char16_t* finished;
        const char16_t* failed;
        const char16_t* aborted;
        const char16_t* runPosition;   // log positions of the run and of its audit
        const char16_t* startPosition;
        const char16_t* stopPosition;
    };

    // Replaces the pause before the transfer (tests); null restores Sleep.
    void SetSleeper(Sleeper sleeper) { m_sleep.Set(std::move(sleeper)); }

protected:
    CTransferServiceBase(const CUpDownLoadEnvironment& environment, const Texts& texts);
    virtual ~CTransferServiceBase();
    CTransferServiceBase(const CTransferServiceBase&) = delete;
    CTransferServiceBase& operator=(const CTransferServiceBase&) = delete;

    // The whole run (see above); `aborted` tells an abort from a failure.
    bool Run(bool& aborted);

    void RequestAbort() { m_abort.store(true); }
    void StartRun(const _bstr_t& invokeId);
    bool IsAbortRequested() const { return m_abort.load(); }

    // The data set's buffers when it holds edits not applied yet, else null.
    IParameterBufferAdministration* UnappliedEdits() const;

    void ShowProgress(USHORT percent);
    // Visits the transfer order from its start: progress 50 for an empty
    // order; otherwise before each id a check of the abort flag (set: stop),
    // then `step(index)` and progress done/total (truncated percent).
    void ForEachParameter(size_t total, const std::function<void(size_t index)>& step);
    // Logs a failed step at level 0 under the heading (the caller raises it again).
    void LogStepFailure(const _bstr_t& heading, const _bstr_t& text) const;
    // The parameter's name by the common services' lookup, empty without one.
    _bstr_t ParameterName(ULONG id) const;
    static USHORT Percent(size_t done, size_t total);

    // The service's transfer, on the worker, with the data set current.
    virtual void Transfer() = 0;
    // After the memory was selected, before the transfer.
    virtual void BeforeTransfer() {}
    // The run saw the abort flag (already cleared).
    virtual void OnAborted() {}
    // A failure escaped the transfer or a hook (already logged).
    virtual void OnFailed() {}
    // The data set's persistence after the run, the previous memory current again.
    virtual void Persist(bool aborted) = 0;

    CUpDownLoadEnvironment m_environment;
    std::vector<ULONG> m_transferOrder;

private:
    bool CheckDevice();
    _bstr_t EndText(bool result, bool aborted) const;

    const Texts m_texts;
    std::atomic<bool> m_abort{false};
    _bstr_t m_invokeId{EmptyText()};
    CWorkerPause m_sleep;
};
