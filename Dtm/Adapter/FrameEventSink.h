// CFrameEventSink: the DTM object's IFdtEvents, the frame's notifications to
// the DTM: a child's parameters changed, this DTM's parameters changed
// elsewhere, another instance of the same data set locked or unlocked it.
//
// Rules:
// - The events are taken in every state (no condition test); each writes
//   its level-5 trace first (the DTM tag as source).
// - OnChildParameterChanged goes to the device-specific object;
//   OnParameterChanged has no effect.
// - The lock events switch the persistence manager between its normal mode
//   and the mode in which another instance of the same data set holds the
//   lock. OnUnlockDataSet always answers FALSE; a null result pointer gets
//   E_POINTER after the flag was cleared.
// - A failure (without a frame relation: 528 "Class is not initialized") is
//   logged at level 1; the answer is S_OK all the same.
//
// The DTM object (CDTMBase) owns the part from its construction to its
// destruction and hands it out in its interface map
// (COM_INTERFACE_ENTRY_PART, Platform/ComPartImpl.h): its reference count,
// QueryInterface and identity are the DTM object's, and each event makes the
// object's language table the calling thread's.
//
// Lock: none; the part keeps no state of its own.
// Lives on: the frame's thread.
#pragma once

#include "Framework/Threading/ThreadContext.h"
#include "Platform/ComDef.h"
#include "Platform/ComPartImpl.h"
#include "Platform/Fdt.h"
#include "Platform/WinTypes.h"

#include <functional>

class CPersistenceManager;
class IDeviceSpecificDtm;
class ILogSource;

class CFrameEventSink final : public CComPartImpl<IFdtEvents>
{
public:
    // The frame relation's persistence manager for the call at hand, never
    // kept; throws 528 while there is no relation.
    using PersistenceManager = std::function<CPersistenceManager&()>;

    // `log`: the traces' and failures' source; `texts`: the DTM object's
    // language table; `device`: the child events. None is owned; each
    // outlives the part.
    CFrameEventSink(ILogSource& log, const Threading::ThreadContextPtr& texts, IDeviceSpecificDtm& device,
                    PersistenceManager persistence);
    ~CFrameEventSink() = default;
    CFrameEventSink(const CFrameEventSink&) = delete;
    CFrameEventSink& operator=(const CFrameEventSink&) = delete;

    // ---- IFdtEvents (frame's thread) ----
    HRESULT OnChildParameterChanged(BSTR systemTag) override;
    HRESULT OnParameterChanged(BSTR systemTag, BSTR parameters) override;
    HRESULT OnLockDataSet(BSTR systemTag, BSTR lockInformation) override;
    HRESULT OnUnlockDataSet(BSTR systemTag, BSTR lockInformation, VARIANT_BOOL* result) override;

private:
    ILogSource& m_log;
    const Threading::ThreadContextPtr& m_texts;
    IDeviceSpecificDtm& m_device;
    PersistenceManager m_persistence;
};
