// CFrameRelationHandle: the face of a DTM's frame relation that whoever may
// outlive the relation holds: the device model (its environment, its
// services, its methods) and the communication provider (the frame's events
// on its own thread). The DTM object (CDTMBase) owns one from its
// construction to its destruction and hands its address out; the relation
// (CDTMBaseImpl) it points to lives only from the DTM object's Initialize to
// its Terminate.
//
// Each call of the relation's status goes to the current target: the
// relation while it is attached, else the process's CDetachedFrameRelation
// (before Initialize, after Terminate), which answers as a DTM without frame
// relation. (The frame's interfaces, the signals and the container services
// are parts of the DTM object, held directly: CFrameInterfaces,
// CFrameSignals, CFrameContainer.) The relation's
// members that the device model uses are reached the same way, at each call:
//   IControlNotification  the UI manager's queued notifications; without a
//                         relation nothing is queued (no control is open)
//   IDataSetPersistence   the persistence manager; without a relation 528
//   IDtmDocuments         the function list, the device type, the user
//                         information; without a relation 528
//   IFrameRelationState   whether the relation is attached; the state
//                         machine's communication; without a relation 528
//   IDataSetLock          the persistence manager's data set lock (handed
//                         out by DataSetLock: its names are the container's
//                         too); without a relation 528
// The 528s carry the position of the DTM object's accessor
// ("CDTMBase::<name>"), as a holder asking the DTM object directly would get.
//
// Rule: a holder keeps this object's address, never the relation's or one of
// its members' (those the DTM object's accessors hand out are for the call
// at hand). This object outlives every holder: the device model and the
// communication provider belong to the device-specific object, which
// destroys them before the DTM object's members go.
//
// Lock: none. The target is an atomic pointer, attached and detached by the
// DTM object on the frame's thread (Attach in Initialize, Detach in
// Terminate before the relation is deleted). A call that reads the target
// runs to its end against the object it read: the DTM object stops its
// worker and shutdown threads before it detaches, and a frame calls the DTM
// (and the communication's events) on one thread at a time.
// Lives on: any thread; each target states its own threads.
#pragma once

#include "Dtm/DeviceModel/IDataSetPersistence.h"
#include "Dtm/DeviceModel/IDtmDocuments.h"
#include "Dtm/Frame/IControlNotification.h"
#include "Dtm/Frame/IDataSetLock.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/Frame/IFrameRelationState.h"
#include "Dtm/FrameRelation/DetachedFrameRelation.h"

#include <atomic>

class CDTMBaseImpl;

class CFrameRelationHandle final : public IDTMStatus,
                                   public IControlNotification,
                                   public IDataSetPersistence,
                                   public IDtmDocuments,
                                   public IFrameRelationState
{
public:
    // Detached.
    CFrameRelationHandle() = default;
    ~CFrameRelationHandle() override = default;
    CFrameRelationHandle(const CFrameRelationHandle&) = delete;
    CFrameRelationHandle& operator=(const CFrameRelationHandle&) = delete;

    // The relation becomes the target (frame's thread, not owned).
    void Attach(CDTMBaseImpl& relation) noexcept;
    // The detached relation becomes the target again (frame's thread).
    void Detach() noexcept;

    // The current target's contract `I` (the status the relation
    // implements), valid for the call at hand only.
    template <class I>
    I& Current() const noexcept;

    // ---- IDTMStatus ----
    void SetState(DTMState state, bool skipCheck, const _bstr_t& reason) override
    {
        Current<IDTMStatus>().SetState(state, skipCheck, reason);
    }
    void SetDataSetState(LONG state) override { Current<IDTMStatus>().SetDataSetState(state); }
    void SetIsCommunicating(bool communicating) override { Current<IDTMStatus>().SetIsCommunicating(communicating); }
    DTMState GetState() override { return Current<IDTMStatus>().GetState(); }
    LONG GetDataSetState() override { return Current<IDTMStatus>().GetDataSetState(); }
    void VerifyCondition(DTMOutgoingCondition condition) override { Current<IDTMStatus>().VerifyCondition(condition); }
    void VerifyCondition(DTMCondition condition) override { Current<IDTMStatus>().VerifyCondition(condition); }
    bool IsBusy() override { return Current<IDTMStatus>().IsBusy(); }
    void SetBusy(bool busy) override { Current<IDTMStatus>().SetBusy(busy); }
    _bstr_t GetTag() override { return Current<IDTMStatus>().GetTag(); }
    _bstr_t GetSystemTag() override { return Current<IDTMStatus>().GetSystemTag(); }
    _bstr_t GetVersionInfo() override { return Current<IDTMStatus>().GetVersionInfo(); }
    bool IsPrivateDialogEnabled() override { return Current<IDTMStatus>().IsPrivateDialogEnabled(); }
    void CanOpenPrivateDialog(bool enabled) override { Current<IDTMStatus>().CanOpenPrivateDialog(enabled); }
    bool IsFdt121() override { return Current<IDTMStatus>().IsFdt121(); }
    _bstr_t GetSystemGuiLabel() override { return Current<IDTMStatus>().GetSystemGuiLabel(); }
    void SetSystemGuiLabel(const _bstr_t& label) override { Current<IDTMStatus>().SetSystemGuiLabel(label); }
    void SetIsModifiedInDevice(bool modified) override { Current<IDTMStatus>().SetIsModifiedInDevice(modified); }
    bool IsModifiedInDevice() override { return Current<IDTMStatus>().IsModifiedInDevice(); }
    _bstr_t GetLanguageId() override { return Current<IDTMStatus>().GetLanguageId(); }

    // ---- IControlNotification (the relation's UI manager) ----
    void NotifyAll(LONG id, const _bstr_t& text) override;
    void Notify(_bstr_t progId, LONG id, const _bstr_t& text) override;

    // ---- IDataSetPersistence (the relation's persistence manager) ----
    void SetDirty() override;
    void RequestSaveIfDirty() override;

    // ---- IDtmDocuments (the relation's function list, device type, user information) ----
    CFunctionManager& FunctionList() override;
    CDeviceType& DeviceType() override;
    CUserInfo* UserInfo() override;

    // ---- IFrameRelationState (the relation's state machine) ----
    bool IsAttached() const noexcept override { return m_relation.load(std::memory_order_acquire) != nullptr; }
    bool IsCommunicationSet() override;

    // The relation's persistence manager's data set lock (528 without relation).
    IDataSetLock& DataSetLock() noexcept { return m_dataSetLock; }

private:
    class CDataSetLock final : public IDataSetLock
    {
    public:
        explicit CDataSetLock(const CFrameRelationHandle& handle) : m_handle(handle) {}
        bool LockDataSet() override;
        bool UnlockDataSet() override;

    private:
        const CFrameRelationHandle& m_handle;
    };

    // The attached relation; throws 528 at `method` while detached.
    CDTMBaseImpl& Attached(const WCHAR* method) const;

    std::atomic<CDTMBaseImpl*> m_relation{nullptr};
    CDataSetLock m_dataSetLock{*this};
};

// Defined for the relation's status (FrameRelationHandle.cpp).
extern template IDTMStatus& CFrameRelationHandle::Current<IDTMStatus>() const noexcept;
