// CDtmServices: what the DTM core's parts use of the adapter (CDTMBase): the
// frame's signals, the container's dialogs, the DTM's status, the open
// controls' notifications, the data set's persistence and lock, the state
// machine, the function list, the user information and the log's source.
// The parts reach the adapter through this object alone, and only through
// these contracts; it holds nothing of its own. The requests reach three of
// them through narrow contracts it implements: the controls' notifications
// (IControlNotification), the data set's lock (IDataSetLock) and the log's
// source (ILogSource).
//
// Rules:
// - Each member is looked up at its call: the adapter's delegate lives from
//   its Initialize to its Terminate. Without it the accessors throw the
//   adapter's CBaseException 528 "Class is not initialized" (which the
//   callers' catch chains log), the signals do nothing.
// - LogSource never throws; Trace and Contained never let a failure out.
//
// Lock: none of its own; each contract states its own.
// Lives on: any thread of the DTM core (frame's thread, DTM worker, shutdown
// thread); each contract says which of its operations a thread may call.
#pragma once

#include "Dtm/CoreImpl/IDataSetLock.h"
#include "Dtm/CoreImpl/ILogSource.h"
#include "Dtm/Frame/IControlNotification.h"
#include "Framework/Threading/ThreadContext.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <functional>

class CBaseException;
class CDTMBase;
class CDTMStateMachine;
class CFunctionManagerImpl;
class CPersistenceManager;
class CUIManager;
class CUserInfo;
class IContainerServices;
class IDeviceModel;
class IDTMNotification;
class IDTMStatus;

class CDtmServices final : public IControlNotification, public IDataSetLock, public ILogSource
{
public:
    explicit CDtmServices(CDTMBase& adapter) : m_adapter(adapter) {}
    ~CDtmServices() override = default;
    CDtmServices(const CDtmServices&) = delete;
    CDtmServices& operator=(const CDtmServices&) = delete;

    // The frame's signals (any thread; nothing without the frame relation).
    IDTMNotification& Frame();
    // The container's dialogs and locks (frame's thread, the worker through
    // the frame's thread).
    IContainerServices& Container();
    IDTMStatus& Status();
    // The open controls (their notifications are queued; any thread).
    CUIManager& Controls();
    CPersistenceManager& Persistence();
    CDTMStateMachine& StateMachine();
    CFunctionManagerImpl& Functions();
    CUserInfo* UserInfo();
    // Throws the adapter's CBaseException 528 at `method` once its frame
    // relation has ended (or before it began): the device model's services
    // are not reached then (frame's thread).
    void RequireFrameRelation(const WCHAR* method);
    // The DTM object's language table: the calling thread's for each COM
    // operation a part serves (a Threading::CThreadContextScope over it).
    const Threading::ThreadContextPtr& Texts() const;

    // The data set changed by a commit: modified, marked dirty, and the
    // frame asked to save it (worker).
    void DataSetCommitted();

    // ---- IControlNotification: the relation's UI manager's (528 without it) ----
    void NotifyAll(LONG id, const _bstr_t& text) override;
    void Notify(_bstr_t progId, LONG id, const _bstr_t& text) override;
    // ---- IDataSetLock: the relation's persistence manager's (528 without it) ----
    bool LockDataSet() override;
    bool UnlockDataSet() override;

    // The DTM tag as the source of log entries ("" when it cannot be had).
    _bstr_t LogSource() noexcept override;
    // The level-5 entry an FDT operation writes first (source: the DTM tag).
    void Trace(const _bstr_t& position) noexcept;
    // Runs `work`; false once what it let out is logged (`method` as position).
    bool Contained(const WCHAR* method, const std::function<void()>& work);
    // Logs a captured failure at level 1, the operation's position as source.
    static void LogCaptured(const _bstr_t& position, const CBaseException& failure);

private:
    CDTMBase& m_adapter;
};

// Helpers of the core's parts.
namespace CoreParts
{
// A service of the device model (or its parameters), or null without one.
template <class TService>
TService* Service(IDeviceModel* model, TService* (IDeviceModel::*get)())
{
    return model != nullptr ? (model->*get)() : nullptr;
}
// Runs `work`; what it lets out is dropped unlogged.
void Silently(const std::function<void()>& work);
// A text of its own: a copy of the BSTR argument or text (null: empty).
inline _bstr_t Copy(const WCHAR* text)
{
    return _bstr_t(text != nullptr ? text : u"");
}
// Whether the kind is the online one (or none, which counts as online).
bool IsOnlineKind(LONG uiKind);
// Hands a fresh copy of the text to a BSTR out-argument.
void CopyOut(const _bstr_t& text, BSTR* out);
} // namespace CoreParts
