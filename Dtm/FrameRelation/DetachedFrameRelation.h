// CDetachedFrameRelation: the status of a DTM's frame relation (IDTMStatus)
// as a DTM object answers it while it has no frame relation: before its
// Initialize created the relation (CDTMBaseImpl) and after its Terminate
// ended it. The DTM object hands this object out in the relation's place
// (CDTMBase::Status), and its relation handle (FrameRelationHandle.h) sends
// the calls of the holders that outlive the relation here, so that whoever
// asks at such a time gets a reference that stays valid.
//
// Answer: CBaseException 528 "Class is not initialized" for every operation,
// at the position of the stand-in's own operation
// ("CDetachedFrameRelation::<name>"), so that the log names the function
// that refused. (The frame's interfaces, the signals and the container
// services are no part of it: CFrameInterfaces, CFrameSignals and
// CFrameContainer live as long as the DTM object and answer as a DTM without
// frame relation while no relation is there.)
//
// One instance per process (Instance), built at its first use; it holds
// nothing, so it never changes.
// Lock: none (no state). Lives on: any thread.
#pragma once

#include "Dtm/Frame/IDTMStatus.h"

class CDetachedFrameRelation final : public IDTMStatus
{
public:
    // The process's instance.
    static CDetachedFrameRelation& Instance() noexcept;

    CDetachedFrameRelation(const CDetachedFrameRelation&) = delete;
    CDetachedFrameRelation& operator=(const CDetachedFrameRelation&) = delete;

    // ---- IDTMStatus (528 throughout) ----
    void SetState(DTMState, bool, const _bstr_t&) override;
    void SetDataSetState(LONG) override;
    void SetIsCommunicating(bool) override;
    DTMState GetState() override;
    LONG GetDataSetState() override;
    void VerifyCondition(DTMOutgoingCondition) override;
    void VerifyCondition(DTMCondition) override;
    bool IsBusy() override;
    void SetBusy(bool) override;
    _bstr_t GetTag() override;
    _bstr_t GetSystemTag() override;
    _bstr_t GetVersionInfo() override;
    bool IsPrivateDialogEnabled() override;
    void CanOpenPrivateDialog(bool) override;
    bool IsFdt121() override;
    _bstr_t GetSystemGuiLabel() override;
    void SetSystemGuiLabel(const _bstr_t&) override;
    void SetIsModifiedInDevice(bool) override;
    bool IsModifiedInDevice() override;
    _bstr_t GetLanguageId() override;

private:
    CDetachedFrameRelation() = default;
    ~CDetachedFrameRelation() override = default;
};
