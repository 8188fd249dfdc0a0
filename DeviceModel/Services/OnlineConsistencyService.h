// The read that makes the online memory one consistent set of the device's
// values: the online parameters with relations (subset mode 0) or every
// readable one (any other mode) are read from the device in one run, with
// progress to the frame and notifications 141 (start), 140 (percent) and 142
// ("success", "canceled", "error") to the controls; then the relations are
// evaluated and the memory's edit copy committed. The active flag says
// whether the online data set is consistent.
//
// Lives on: CreateConsistentOnlineDataSet on the DTM worker; Cancel and
// IsActive on the frame's thread. Flags are atomic; a cancel takes effect
// before the next parameter read, the read in progress completes. A cancel
// that arrives while no run is in progress stays pending and stops the next
// run before its first read.
//
// Failure behaviour: a failed or cancelled run answers false, clears the
// communication optimizer and the active flag, and leaves the values read so
// far without evaluating relations or committing; this service logs nothing
// (the communication service logs its own failures).
#pragma once

#include "Dtm/DeviceModel/IOnlineConsistencyService.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <atomic>
#include <list>

class IControlNotification;
class ICommunication;
class IDTMNotification;
class IVirtualMemory;

class COnlineConsistencyService : public IOnlineConsistencyService
{
public:
    // None owned; the DTM core's notification interface and UI manager may be null.
    COnlineConsistencyService(ICommunication* communication, IVirtualMemory* onlineMemory, IDTMNotification* core,
                              IControlNotification* uiManager);
    ~COnlineConsistencyService() override;
    COnlineConsistencyService(const COnlineConsistencyService&) = delete;
    COnlineConsistencyService& operator=(const COnlineConsistencyService&) = delete;

    bool CreateConsistentOnlineDataSet() override;
    bool IsActive() override;
    void Deactivate() override;
    void Activate() override;
    void Cancel() override;
    ULONG GetSubsetMode() override;
    void SetSubsetMode(ULONG mode) override;

private:
    void ReadParameters(const std::list<ULONG>& ids, ULONG total);
    void Progress(LONG percent, bool show);
    void Notify(LONG id, const _bstr_t& text);

    std::list<ULONG> m_ids;
    ICommunication* m_pCommunication;
    IDTMNotification* m_pCore;
    IControlNotification* m_pUIManager;
    IVirtualMemory* m_pOnlineMemory;
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_cancelRequested{false};
    std::atomic<ULONG> m_subsetMode{0};
    bool m_endedByCancel = false;
};
