// The DTM's data set: the one place that writes it into the stream the frame
// hands over for saving, reads it back on loading, tells whether anything is
// unsaved, measures how large a save would be, and counts the data-set locks
// the DTM takes through the frame's container.
//
// One manager per DTM object, a part of it from its construction to its
// destruction, wired once by the DTM object's construction (Wire) with the
// DTM's status, its frame notifications, its container services and its
// device type, parts that live as long as the DTM object (none owned).
// Whether the frame relation is on is this object's own state: opened by the
// relation's Initialize (Open), which hands the DTM object's hooks, and
// closed by Terminate. While not open, SetDirty, RequestSaveIfDirty,
// LockDataSet and UnlockDataSet (what a holder that outlives the relation
// calls: the device model's transfers, the requests' data-set lock) throw
// CBaseException 528 "Class is not initialized" at the position of the DTM
// object's accessor ("CDTMBase::GetPersistenceManager"), as a DTM without
// frame relation answers; Load and the other operations fail as their own
// comments say.
//
// The data set does not interpret its parts. Stream layout (little-endian
// DWORDs; texts are counted stream strings, see StringUtilities.h), written
// from the stream's current position on, nothing sought or cut:
//
//   header           CStorageHeader: marker, version 4, object count
//   device type      the DTM's device type (CDeviceType::WriteToXML)
//   data-set state   DWORD, IDTMStatus::GetDataSetState (FDT 0-3)
//   modified         DWORD 1 or 0, IDTMStatus::IsModifiedInDevice
//   repository       CRepository block (Repository.h)
//   object sections  one text per registered IPersistence, in registration order
//
// Older layouts are read by the header's version: 0 (no header) has only the
// device type and one section per registered object; 1 adds the header (and
// then at most `object count` sections are read); 2 the data-set state; 3 the
// modified flag; 4 and above the repository. Sections beyond the registered
// objects are left unread; objects beyond the object count keep their state.
//
// Loading also sets the DTM up: on the first load (the DTM has no device type
// yet) the device-specific object's InitializeDTM runs with the stream's device
// type, which registers the persistent objects whose sections follow, and the
// device type is adopted. A reload only checks the stream's device type.
// A data set is applied only once all of it was read and every section was
// accepted by its object; otherwise the DTM keeps what it had.
//
// Dirty: true from construction; SetDirty; cleared only by a save with
// clearDirty; a first load leaves it false, a reload true. IsDirty adds the
// device type's, the repository's and every object's own flags.
//
// Data-set locks: the first lock asks the frame's container, further ones
// only count; the last unlock first asks the frame to save when anything is
// unsaved and then gives the container lock back. While another instance of
// the same data set holds the lock (the frame's OnLockDataSet), no lock is
// taken; a lock this DTM already holds can still be given back then.
//
// Lock transitions: the count and the container's lock state change together.
// The first lock and the last unlock are transitions: the thread that decides
// one marks it (under m_lockMutex) before calling the container and clears it,
// with the count changed by the container's answer, when the call is back.
// Any other thread's lock or unlock that finds a transition on its way waits
// for it to end and then decides anew (after a finished unlock it asks the
// container again), so the container sees every Lock and Unlock in the order
// the count moved and never an unlock it did not lock. A waiting apartment
// thread serves its messages meanwhile (the container's calls from the worker
// are proxied to the frame's thread, which may be the one waiting); another
// thread just blocks. The thread in a transition that asks again from inside
// its own container call (a message served while the call is proxied) does
// not wait for itself: its lock is refused and its unlock finds nothing to give
// back, both logged, and the count stays as the transition leaves it.
// The save request of the last unlock runs before the transition is marked
// (the data set still locked), so that the frame may lock or save from it.
// Failure behaviour: Save, Load and CalculatePersistSize throw CBaseException
// with their trail (528 without device type or collaborators, 522 and 550
// for stream failures and cut or damaged texts, 526 for a device-type text
// without fdt:DtmDeviceType, 575 for a device type the DTM does not support,
// 525 "Reload in state Zombie not allowed!", 534 "IStream" without memory
// stream). A failed save leaves a partial data set in the stream; a failed
// load leaves what it read before the failure applied (see the .cpp). The
// status events to the DTM object (2/3 load begins/ends, 4/5 save begins/ends)
// are sent around every save and load, also a failing one; their own
// failures are logged and ignored. The lock operations never throw.
//
// Lives on: the frame's thread (saving, loading, the frame's lock events,
// controls) and the DTM worker thread (uploads and downloads lock, mark dirty
// and request saves). The dirty flag and the locked-by-other flag are atomics;
// the lock count and the transition mark change under m_lockMutex (the count
// is an atomic too, read without it by IsDataSetLocked); no lock is held while
// the frame's container is called, because the container's calls run on the
// frame's thread.
#pragma once

#include "Dtm/DeviceModel/IDataSetPersistence.h"
#include "Dtm/Frame/IDataSetLock.h"

#include "Dtm/Core/StorageHeader.h"
#include "Framework/Repository.h"
#include "Platform/ComDef.h"
#include "Platform/Mutex.h"
#include "Platform/ObjIdl.h"
#include "Platform/WinTypes.h"

#include <atomic>
#include <mutex>
#include <vector>

class CDeviceType;
class IContainerServices;
class IDataSetDevice;
class IDTMNotification;
class IDTMStatus;
class IPersistence;

class CPersistenceManager : public IDataSetPersistence, public IDataSetLock
{
public:
    // Dirty, unlocked, no objects, no collaborators, an empty repository.
    CPersistenceManager();
    // Logs "Missing UnlockDataSet!" when locks are still held (Terminate did
    // not); the container is not asked to unlock and the objects are not
    // destroyed.
    ~CPersistenceManager() override;

    CPersistenceManager(const CPersistenceManager&) = delete;
    CPersistenceManager& operator=(const CPersistenceManager&) = delete;

    // The DTM object's construction, once (frame's thread, before any other
    // thread of the DTM object runs).
    void Wire(IDTMStatus& status, IDTMNotification& notification, IContainerServices& container,
              CDeviceType& deviceType) noexcept;
    // The frame relation begins (its Initialize): keeps the DTM object's
    // hooks (not owned; null: none).
    void Open(IDataSetDevice* callback) noexcept;
    // A manager on its own, without a DTM object's life cycle: keeps the
    // collaborators (not owned; null: none) and opens.
    void Initialize(IDTMStatus* status, IDTMNotification* notification, IContainerServices* container,
                    IDataSetDevice* callback, CDeviceType* deviceType);
    // The frame relation ends: logs "Missing UnlockDataSet!" when locks are
    // still held and forgets them (the container is not asked to unlock),
    // forgets the registered objects (they belong to the ended relation's
    // set-up; none is destroyed). The holders' operations throw 528 from here on.
    void Terminate();
    // Appends the object (not owned); its section follows the sections of the
    // objects registered before. A null object is refused (551).
    void RegisterPersistentObject(IPersistence* object);

    // The whole data set, with the status events.
    void Save(IStream* stream, bool clearDirty);
    void Load(IStream* stream);
    // The number of bytes the next save writes, by writing into memory;
    // changes no flag and sends no event.
    DWORD CalculatePersistSize();
    void WriteToStream(IStream* stream, bool clearDirty, bool suppressStatusEvents);
    void ReadFromStream(IStream* stream);

    bool IsDirty();
    void SetDirty() override;
    // When anything is unsaved: asks the frame to save, taking a lock for the
    // request when the data set is not locked yet.
    void RequestSaveIfDirty() override;

    // True when the data set is locked for this DTM afterwards. Waits while
    // another thread's first lock or last unlock is on its way (see above);
    // false from inside the calling thread's own.
    bool LockDataSet() override;
    // One unlock per successful lock; false when nothing was locked, when the
    // container refused (the lock stays), without container, or from inside
    // the calling thread's own first lock or last unlock. Waits as LockDataSet.
    bool UnlockDataSet() override;
    bool IsDataSetLocked();
    void SetLockedByOtherInstance(bool locked);

    // The named values saved with the data set.
    CRepository& GetRepository() { return m_repository; }

private:
    struct SectionBackup;
    void RestoreSections(const std::vector<SectionBackup>& backups);
    // True when the object still writes the text it wrote before the load.
    static bool StandsAsBefore(const SectionBackup& backup);

    // Lock held: returns once no other thread's transition is on its way
    // (serving messages meanwhile on an apartment thread); true when the
    // calling thread's own transition is (a re-entry).
    bool WaitForOtherTransition() KR70_REQUIRES(m_lockMutex);
    // Lock held: marks the calling thread's transition, or ends it.
    void BeginTransition() KR70_REQUIRES(m_lockMutex);
    void EndTransition() KR70_REQUIRES(m_lockMutex);
    // Lock held: the container's lock taken (lock) or given back, as this
    // thread's transition and outside the lock; the count follows the
    // container's answer, which is returned.
    bool ChangeContainerLock(bool lock) KR70_REQUIRES(m_lockMutex);
    // Throws 528 while the frame relation is off (see the class comment).
    void VerifyInRelation() const;

    CStorageHeader m_header;
    std::atomic<bool> m_lockedByOtherInstance{false};
    std::vector<IPersistence*> m_objects;
    // Guards m_lockCount's changes and m_transitionThread; never held while
    // the container or the frame is called.
    Threading::CMutex m_lockMutex;
    std::atomic<ULONG> m_lockCount{0};
    // The thread whose first lock or last unlock is on its way to the
    // container, 0 for none.
    DWORD m_transitionThread KR70_GUARDED_BY(m_lockMutex) = 0;
    // Manual-reset, signalled while no transition is on its way.
    HANDLE m_hTransitionDone = nullptr;
    std::atomic<bool> m_dirty{true};
    IDTMStatus* m_pStatus = nullptr;
    IDTMNotification* m_pNotification = nullptr;
    IContainerServices* m_pContainer = nullptr;
    IDataSetDevice* m_pCallback = nullptr;
    CDeviceType* m_pDeviceType = nullptr;
    CRepository m_repository;
    // From Open (or Initialize) to Terminate: the frame relation is on. Read by any thread.
    std::atomic<bool> m_inRelation{false};
};
