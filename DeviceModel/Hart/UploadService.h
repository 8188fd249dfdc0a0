// The upload services: read the device's values of a configured, ordered
// list of parameter ids into the data set (memory 1 "OfflineParameters",
// selected for the run), report progress to the frame, write an audit-trail
// transaction around the run, and protect the data set with a before-image:
// the memory's main buffer (the data set, without values the user typed in
// the working copy) is saved before the first read and written back into
// both buffers when the run fails or is aborted. CUploadService reads parameters through the
// communication service; CHartUploadService then runs a list of HART read
// commands (empty for this transmitter).
//
// A run begins with progress 0 and the identity check; a wrong device ends it
// at once (progress 100, "ERROR_CONNECTED_DEVICE" to the frame). After the
// run the memory that was current before it is current again.
//
// Lives on: PerformUploadFromDevice on the DTM worker; HandleUnappliedData,
// SetInvokeId and Abort on the frame's thread. The abort flag is atomic; a
// new invoke id forgets an abort left over from an earlier run.
//
// Failure behaviour: nothing leaves PerformUploadFromDevice for failures of
// the transfer: a failed read is logged ("Error during upload"), the
// before-image is applied (only when this run took one) and the result is
// false. The 20 ms pause before the transfer goes through the sleeper.
#pragma once

#include "DeviceModel/Parameters/SharedText.h"
#include "DeviceModel/Hart/UpDownLoadEnvironment.h"
#include "DeviceModel/Hart/WorkerPause.h"
#include "Dtm/DeviceModel/IHartUploadService.h"
#include "Framework/BinaryBuffer.h"
#include "Platform/ComDef.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class CBaseException;
class CCommandIdentifier;
class IVirtualMemory;

class CUploadService : public IHartUploadService
{
public:
    using Sleeper = CWorkerPause::Sleeper;

    explicit CUploadService(const CUpDownLoadEnvironment& environment);
    ~CUploadService() override;

    bool PerformUploadFromDevice(bool& aborted) override;
    void AddParameter(ULONG parameterId) override { m_transferOrder.push_back(parameterId); }
    void Abort(const _bstr_t& invokeId) override;
    void SetInvokeId(const _bstr_t& invokeId) override;
    bool HandleUnappliedData() override;

    // Replaces the pause before the transfer (tests); null restores Sleep.
    void SetSleeper(Sleeper sleeper);

protected:
    // The transfer itself; the generic service reads the parameter list.
    virtual void Transfer();

    void ShowProgress(USHORT percent);
    void ReadParameterAt(size_t index, const WCHAR* position);
    bool IsAbortRequested() const { return m_abort.load(); }

    CUpDownLoadEnvironment m_environment;
    std::vector<ULONG> m_transferOrder;

private:
    // The identity check; tells the frame why when it fails.
    bool CheckDevice();
    bool StartAudit();
    void StopAudit(bool result, bool aborted);
    void SaveBeforeImage();
    void ApplyBeforeImage();
    void HandleAbort();
    void UploadParameters();

    std::atomic<bool> m_abort{false};
    _bstr_t m_invokeId{EmptyText()};
    CBinaryBuffer m_beforeImage;
    IVirtualMemory* m_pPreviousMemory = nullptr;
    CWorkerPause m_sleep;
};

class CHartUploadService : public CUploadService
{
public:
    using CUploadService::CUploadService;
    ~CHartUploadService() override;

    // Takes ownership; run after the parameter list.
    void AddCommandIdentifier(CCommandIdentifier* identifier);

protected:
    void Transfer() override;

private:
    void ProcessParameterList(size_t parameterCount, size_t total);
    void ProcessCommandList(size_t commandCount, size_t total);

    std::vector<std::unique_ptr<CCommandIdentifier>> m_commands;
};
