// CDetachedFrameRelation: two contracts of a DTM's frame relation
// (IContainerServices, IDTMStatus) as a DTM object answers them while it has
// no frame relation: before its Initialize created the relation
// (CDTMBaseImpl) and after its Terminate ended it. The DTM object hands this
// object out in the relation's place (CDTMBase::Container, Status), and its
// relation handle (FrameRelationHandle.h) sends the calls of the holders
// that outlive the relation here, so that whoever asks at such a time gets a
// reference that stays valid.
//
// Answers (each the refusal a DTM without frame relation gives):
//   container requests      false, a null DTM, no linked DTMs, an empty
//                           text, a null container
//   child topology          CBaseException 528 "Class is not initialized"
//   status                  CBaseException 528 for every operation
// (The frame's interfaces and the signals are no part of it: CFrameInterfaces
// and CFrameSignals live as long as the DTM object and answer as a DTM
// without frame relation while no relation is there.)
// The 528s carry the position of the stand-in's own operation
// ("CDetachedFrameRelation::<name>"), so that the log names the function
// that refused.
//
// One instance per process (Instance), built at its first use; it holds
// nothing, so it never changes.
// Lock: none (no state). Lives on: any thread.
#pragma once

#include "Dtm/Frame/IContainerServices.h"
#include "Dtm/Frame/IDTMStatus.h"

class CDetachedFrameRelation final : public IContainerServices,
                                     public IDTMStatus
{
public:
    // The process's instance.
    static CDetachedFrameRelation& Instance() noexcept;

    CDetachedFrameRelation(const CDetachedFrameRelation&) = delete;
    CDetachedFrameRelation& operator=(const CDetachedFrameRelation&) = delete;

    // ---- IContainerServices ----
    bool OpenActiveXRequest(const _bstr_t&) override { return false; }
    bool CloseActiveXRequest(const _bstr_t&, bool) override { return false; }
    bool LockDataSet() override { return false; }
    bool UnlockDataSet() override { return false; }
    IUnknownPtr GetDTMForSystemTag(const _bstr_t&) override { return IUnknownPtr(); }
    bool ReleaseDTMForSystemTag(const _bstr_t&) override { return false; }
    bool IsProtocolRequired(const _bstr_t&, const _bstr_t&) override { return false; }
    void GetLinkedDTMs(const _bstr_t&, const _bstr_t&, std::vector<_bstr_t>&) override {}
    _bstr_t UserDialog(_bstr_t) override { return _bstr_t(u""); }
    IFdtContainerPtr GetFdtContainer() override { return IFdtContainerPtr(); }
    void GetChildren(const _bstr_t&, std::vector<_bstr_t>&) override;
    void DeleteChild(const _bstr_t&, const _bstr_t&) override;
    _bstr_t CreateChild(const _bstr_t&, const _bstr_t&) override;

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
