// CDtmPersistence: the DTM object's IPersistStreamInit. The frame starts,
// loads and saves the DTM's data set through it and asks whether it changed,
// how large it is and what the DTM's class is. The data set itself is the
// frame relation's persistence manager's; the class id is the
// device-specific object's.
//
// Rules:
// - Each operation writes its level-5 trace first (the DTM tag as source);
//   a null out-pointer is answered E_POINTER.
// - Load, Save and InitNew are tested against the state machine (a refusal
//   is framework error 525). The state moves only after the whole work
//   succeeded, so a failed load leaves the state where it was.
// - Refusals and failures are logged at level 1 and answered E_FAIL
//   (S_FALSE for IsDirty); nothing escapes to the caller.
// - Without a frame relation (before the DTM object's Initialize, after its
//   Terminate) the persistence manager and the device type are not there:
//   the operations that need them fail with 528 "Class is not initialized".
//
// The DTM object (CDTMBase) owns the part from its construction to its
// destruction and hands it out in its interface map
// (COM_INTERFACE_ENTRY_PART, Platform/ComPartImpl.h): its reference count,
// QueryInterface and identity are the DTM object's, and each operation makes
// the object's language table the calling thread's.
//
// Lock: none; the part keeps no state of its own.
// Lives on: the frame's thread (the frame calls IPersistStreamInit on it).
#pragma once

#include "Framework/Threading/ThreadContext.h"
#include "Platform/ComDef.h"
#include "Platform/ComPartImpl.h"
#include "Platform/ObjIdl.h"
#include "Platform/WinTypes.h"

#include <functional>

class CPersistenceManager;
class IDeviceSpecificDtm;
class IDtmDocuments;
class IDTMStatus;
class ILogSource;

class CDtmPersistence final : public CComPartImpl<IPersistStreamInit>
{
public:
    // The frame relation's persistence manager for the call at hand, never
    // kept; throws 528 while there is no relation.
    using PersistenceManager = std::function<CPersistenceManager&()>;

    // `log`: the traces' and failures' source; `texts`: the DTM object's
    // language table; `device`: the class id; `status`: the state machine;
    // `documents`: the device type (528 without relation). None is owned;
    // each outlives the part.
    CDtmPersistence(ILogSource& log, const Threading::ThreadContextPtr& texts, IDeviceSpecificDtm& device,
                    IDTMStatus& status, IDtmDocuments& documents, PersistenceManager persistence);
    ~CDtmPersistence() = default;
    CDtmPersistence(const CDtmPersistence&) = delete;
    CDtmPersistence& operator=(const CDtmPersistence&) = delete;

    // ---- IPersistStreamInit (frame's thread) ----
    HRESULT GetClassID(CLSID* classId) override;
    // S_OK when the data set changed since its last save, else S_FALSE.
    HRESULT IsDirty() override;
    // ExistingCreated after the whole data set was read.
    HRESULT Load(IStream* stream) override;
    // The device type's documents are compacted after the save.
    HRESULT Save(IStream* stream, BOOL clearDirty) override;
    // The exact size of the next save, no reserve.
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;
    // NewCreated; no device type and no persistent objects until IDtm::InitNew.
    HRESULT InitNew() override;

private:
    ILogSource& m_log;
    const Threading::ThreadContextPtr& m_texts;
    IDeviceSpecificDtm& m_device;
    IDTMStatus& m_status;
    IDtmDocuments& m_documents;
    PersistenceManager m_persistence;
};
