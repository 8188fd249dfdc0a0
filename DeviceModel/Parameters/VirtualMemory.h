// CVirtualMemory: one parameter memory. Its parameters (owned, by id) and one
// byte buffer with every value at a fixed offset, in the order the parameters
// were created; an optional edit working copy; the observer names (control
// ProgIDs) to which value changes are queued at the UI manager.
//
// Lives on: the frame's thread and the DTM worker. The memory takes no lock
// of its own: it takes the registry's values lock (ValuesLock), the one
// lock of the values, wherever bytes change or whole buffers are replaced:
// device values (SetValue), the value wrappers' writes, the edit session
// (begin, commit, revert, the unapplied-data question), export and import.
// The controls' reads on the frame's thread hold it too (the UI service), so
// that no read meets a buffer whose storage is being replaced. The open
// session's working copy stays the same object for the memory's life.
// Notifications are only queued at the sink; the UI manager's own thread
// delivers them. Never hold the lock across a HART exchange: the frame's
// channel answers on the thread that reads the views.
//
// Failure behaviour: see IVirtualMemory. A parameter registered under an id
// that is already present replaces the old one, which the memory keeps (and
// deletes with itself): a pointer to it taken before stays valid.
//
// Memory: every DTM object keeps two memories of the whole description, so
// the parameters are held by id in one sorted vector (no tree node per
// parameter); walks run in ascending id order. A description may have the
// factory make the parameters in a room the memory owns (AdoptRoom): the
// memory ends those objects in place and frees the room after the last one.
// The sorted id list, once the memory is compacted, is shared by content with
// the other memories of the process (a table of weak references under its
// own mutex, held only while a list is shared; a shared list is immutable
// and read without a lock on any thread).
//
// Parameters on first use (DeferParameters): a memory may be set up with its
// values alone, the bytes of its main buffer, and its parameters made by a
// maker (the device model) the first time anything asks for a parameter, its
// ids or its relations. Until then the buffer is read and written as a whole
// as always (a data set's save and load, the export, an upload's copy): it
// holds the values the parameters will have, and the making puts them back
// after the description's resets to the defaults; relations asked to be
// evaluated meanwhile are evaluated after the making. The making runs on the
// thread of the first use, under the values lock, which every other thread
// that asks waits for (the check whether the parameters are made is an
// atomic, read without the lock once they are); the maker's own calls into
// the memory on that thread pass. EndDeferral (the maker ending) makes sure
// nothing is made afterwards: a memory still without parameters then stays
// without.
#pragma once

#include "Dtm/DeviceModel/IParameterBufferAdministration.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "DeviceModel/Parameters/IParameterRooms.h"
#include "DeviceModel/Parameters/ParameterBase.h"
#include "DeviceModel/Parameters/ParameterFactory.h"
#include "DeviceModel/Parameters/PrimitiveParameter.h"

#include <atomic>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class CVirtualMemory;
class ICommonServices;

// Makes the parameters of a memory that defers them (CVirtualMemory::
// DeferParameters): registers the description's parameters in it, on the
// thread of the first use, with the values lock held.
class IParameterMaker
{
public:
    virtual void MakeParameters(CVirtualMemory& memory) = 0;

protected:
    ~IParameterMaker() = default;
};

class CVirtualMemory : public IVirtualMemory, public IParameterBufferAdministration, public IParameterRooms
{
public:
    // A null buffer makes the memory create and own an empty one.
    CVirtualMemory(CBinaryBuffer* buffer, ICommonServices* commonServices, const _bstr_t& name, bool isOnline);
    ~CVirtualMemory() override;
    CVirtualMemory(const CVirtualMemory&) = delete;
    CVirtualMemory& operator=(const CVirtualMemory&) = delete;

    // IVirtualMemory
    void RegisterParameter(IParameter* parameter, ULONG id) override;
    bool HasParameter(ULONG id) override;
    CParameterBase* GetParameter(ULONG id) override;
    CParameterBase* GetParameterAtIndex(ULONG index) override;
    // The memory's own class (IVirtualMemory answers the contract).
    CPrimitiveParameter* GetPrimitiveParameter(ULONG id) override;
    // A primitive parameter whose value is numeric (type code below 60); throws otherwise.
    CNumericParameter* GetNumericParameter(ULONG id);
    void SetBuffer(CBinaryBuffer* buffer) override;
    CBinaryBuffer* GetBuffer(bool current) override;
    void NotifyValueChanged(ULONG id) override;
    void SetValue(ULONG id, const BYTE* data) override;
    void SetNotificationSink(IControlNotification* sink) override { m_pSink = sink; }
    IControlNotification* GetNotificationSink() override { return m_pSink; }
    const _bstr_t& GetName() override { return m_name; }
    IParameterBufferAdministration* GetBufferAdministration() override { return this; }
    CValuesLock* ValuesLock() override;
    void SetRegistry(IParameters* registry) override { m_pRegistry = registry; }
    bool IsOnline() override { return m_isOnline; }
    std::list<ULONG> GetDifferingParameterIds(IVirtualMemory& other) override;
    std::list<ULONG> GetModifiedParameterIds() override;
    void EvaluateRelations() override;
    std::list<ULONG> GetParameterIdsWithRelations() override;
    std::list<ULONG> GetReadableParameterIds() override;
    void NotifyClients(LONG id, const _bstr_t& text) override;
    void SetMemoryId(ULONG id) override { m_memoryId = id; }
    ULONG GetMemoryId() override { return m_memoryId; }
    void AddObserver(const _bstr_t& name) override { m_observers.push_back(name); }
    std::list<_bstr_t>& GetObservers() override { return m_observers; }

    // Gives back what the table of parameters holds beyond its entries (once
    // the description's parameters are all registered) and shares the id
    // list with the process's other memories of the same ids.
    void Compact();
    // Keeps the room (made for this memory's parameters) until every
    // parameter is gone; returns it for the factory.
    CParameterRoom* AdoptRoom(std::unique_ptr<CParameterRoom> room) override;

    // The memory, still without parameters and registered in its registry,
    // makes them on their first use with `maker` (not owned; it stays until
    // EndDeferral); its main buffer holds `values` (a copy) until then.
    void DeferParameters(IParameterMaker* maker, const CBinaryBuffer& values);
    // No parameter is made from now on: the maker is ending.
    void EndDeferral();
    // Whether the parameters are there (made, or never deferred).
    bool ParametersMade() const { return !m_deferred.load(std::memory_order_acquire); }

    // IParameterBufferAdministration
    void BeginEdit() override;
    bool RevertEdit() override;
    bool CommitWholeWorkingCopy() override;
    bool IsEditModified() override;
    void ExportBuffer(CBinaryBuffer& target) override;
    void ImportBuffer(const CBinaryBuffer& source) override;
    bool IsModified() override { return m_modified; }
    void ResetModified() override { m_modified = false; }
    void NoteEdited(ULONG id) override;
    EditedValues TakeEditedValues() override;
    void ForgetEditedValues() override;
    void RestoreEdited(const EditedValues& values) override;
    std::vector<CommittedChange> CommitValues(const EditedValues& values, const EditedValues& shown) override;
    void RebuildWorkingCopy(const EditedValues& shown) override;

protected:
    void Log(LONG level, const _bstr_t& message, const _bstr_t& details);
    ICommonServices* GetCommonServices() const { return m_pCommonServices; }

private:
    // Makes the deferred parameters (see above) before they are used.
    void Made()
    {
        if (m_deferred.load(std::memory_order_acquire))
            MakeDeferred();
    }
    void MakeDeferred();
    // Trims the parameter list and shares the id list by content.
    void ShareIds();
    CPrimitiveParameter* FindPrimitive(CParameterBase* parameter) const;
    // Ends the parameter: in place when it lies in a room, else with delete.
    void Destroy(CParameterBase* parameter) const;
    // The primitive parameter of the id with a placed value, and where its
    // bytes lie; null for any other id.
    CPrimitiveParameter* ValueAt(ULONG id, ULONG& offset, ULONG& size) const;
    // The values of the noted parameters in the current buffer.
    EditedValues ReadEditedValues() const;
    // Writes the values into the current buffer (ids without a placed value
    // are skipped).
    void WriteCurrent(const EditedValues& values);

    // The place of the id in the id list (and of its parameter in m_parameters),
    // or kNotFound.
    static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
    std::size_t Find(ULONG id) const;

    // The registered ids in order, one per id, and the parameter of each at
    // the same place (two vectors rather than one of pairs: each DTM object
    // holds two memories of some 160 parameters). The id list is the
    // memory's own (m_pOwnIds) while it is built; Compact shares it by
    // content with every other compacted memory of the process that lists
    // the same ids (the two memories of every DTM object of the device
    // type), and a registration of a new id after that takes a copy of its
    // own first: a shared list is never changed.
    const std::vector<ULONG>& Ids() const { return *m_pIds; }
    std::vector<ULONG>& OwnIds();
    std::shared_ptr<const std::vector<ULONG>> m_pIds;
    std::vector<ULONG>* m_pOwnIds;
    std::vector<CParameterBase*> m_parameters;
    std::vector<CParameterBase*> m_replaced;
    ULONG m_registrationCount = 0;
    // The latest room, holding the earlier ones; null without.
    std::unique_ptr<CParameterRoom> m_pRoom;
    CBinaryBuffer* m_pBuffer;
    bool m_ownsBuffer;
    IControlNotification* m_pSink = nullptr;
    _bstr_t m_name;
    CBinaryBuffer* m_pWorkingCopy = nullptr;
    ICommonServices* m_pCommonServices;
    IParameters* m_pRegistry = nullptr;
    bool m_isOnline;
    bool m_modified = false;
    std::list<_bstr_t> m_observers;
    ULONG m_memoryId = 0;
    // The parameters the user changed in the working copy since they were
    // last taken (under the registry's lock).
    std::set<ULONG> m_edited;
    // Parameters on first use: true until they are made (set under the values
    // lock, read without it). The maker (null once ended), whether the
    // making runs on the thread that holds the lock, and whether relations
    // were asked for meanwhile: read and written under the values lock only.
    std::atomic<bool> m_deferred{false};
    IParameterMaker* m_pMaker = nullptr;
    bool m_making = false;
    bool m_relationsDue = false;
};
