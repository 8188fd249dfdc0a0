// CFrameRelationHandle: the face of a DTM's frame relation that whoever may
// outlive the relation holds: the device model (its environment, its
// services, its methods) and the DTM core's parts. The DTM object (CDTMBase) owns one from its
// construction to its destruction and hands its address out; the relation
// (CDTMBaseImpl) it points to lives only from the DTM object's Initialize to
// its Terminate.
//
// (The frame's interfaces, the status, the signals and the container
// services are parts of the DTM object, held directly: CFrameInterfaces,
// CFrameStatus, CFrameSignals, CFrameContainer.) The relation's members that
// the device model uses are reached through this object, at each call: the
// relation while it is attached, else the answers of a DTM without frame
// relation (before Initialize, after Terminate):
//   IControlNotification  the UI manager's queued notifications; without a
//                         relation nothing is queued (no control is open)
//   IDataSetPersistence   the persistence manager; without a relation 528
//   IDtmDocuments         the function list, the device type, the user
//                         information; without a relation 528
//   IDataSetLock          the persistence manager's data set lock (handed
//                         out by DataSetLock: its names are the container's
//                         too); without a relation 528
// The 528s carry the position of the DTM object's accessor
// ("CDTMBase::<name>") where it has one, as a holder asking the DTM object
// directly would get; the device type and the user information, which the
// DTM object hands out only through this object, carry this object's own.
//
// Rule: a holder keeps this object's address, never the relation's or one of
// its members' (those the DTM object's accessors hand out are for the call
// at hand). This object outlives every holder: the device model and the
// core's parts belong to the device-specific object, which destroys them
// before the DTM object's members go.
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

#include <atomic>

class CDTMBaseImpl;

class CFrameRelationHandle final : public IControlNotification, public IDataSetPersistence, public IDtmDocuments
{
public:
    // Detached.
    CFrameRelationHandle() = default;
    ~CFrameRelationHandle() override = default;
    CFrameRelationHandle(const CFrameRelationHandle&) = delete;
    CFrameRelationHandle& operator=(const CFrameRelationHandle&) = delete;

    // The relation becomes the target (frame's thread, not owned).
    void Attach(CDTMBaseImpl& relation) noexcept;
    // No target again (frame's thread).
    void Detach() noexcept;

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
