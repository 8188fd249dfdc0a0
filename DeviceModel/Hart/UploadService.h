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
// The run's frame, the abort flag and the invoke id are those of
// CTransferServiceBase (see there for their rules and threads); an abort
// shows progress 100 and applies the before-image. The data set is marked
// changed and saved after every run that was not aborted.
//
// Lives on: PerformUploadFromDevice on the DTM worker; HandleUnappliedData,
// SetInvokeId and Abort on the frame's thread.
//
// Failure behaviour: nothing leaves PerformUploadFromDevice for failures of
// the transfer: a failed read is logged ("Error during upload"), the
// before-image is applied (only when this run took one) and the result is
// false. The 20 ms pause before the transfer goes through the sleeper.
#pragma once

#include "DeviceModel/Hart/TransferServiceBase.h"
#include "Dtm/DeviceModel/IHartUploadService.h"
#include "Framework/BinaryBuffer.h"
#include "Platform/ComDef.h"

#include <memory>
#include <vector>

class CCommandIdentifier;

class CUploadService : public IHartUploadService, public CTransferServiceBase
{
public:
    explicit CUploadService(const CUpDownLoadEnvironment& environment);
    ~CUploadService() override;

    bool PerformUploadFromDevice(bool& aborted) override { return Run(aborted); }
    void AddParameter(ULONG parameterId) override { m_transferOrder.push_back(parameterId); }
    void Abort(const _bstr_t& /*invokeId*/) override { RequestAbort(); }
    void SetInvokeId(const _bstr_t& invokeId) override { StartRun(invokeId); }
    bool HandleUnappliedData() override;

protected:
    // The transfer itself; the generic service reads the parameter list.
    void Transfer() override;
    void ReadParameterAt(size_t index, const WCHAR* position);

private:
    void BeforeTransfer() override;
    void OnAborted() override;
    void OnFailed() override;
    void Persist(bool aborted) override;
    void ApplyBeforeImage();

    CBinaryBuffer m_beforeImage;
    // Whether this run took its before-image (only such an image goes back).
    bool m_imageTaken = false;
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
    void ProcessCommandList(size_t commandCount, size_t total);

    std::vector<std::unique_ptr<CCommandIdentifier>> m_commands;
};
