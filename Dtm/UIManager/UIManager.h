// The DTM's open user-interface controls and its only way of talking to them
// asynchronously.
//
// The frame opens a control for a user-interface function; the control
// registers itself with the DTM (ProgID, the frame's invoke id, the control)
// and the UI manager keeps it as a global-interface-table cookie of its
// IDtmActiveXControl interface. Notifications (an id of
// Contracts/ControlNotifications.h, which the DTM and both control libraries
// share, and a text, passed through unchanged) are only queued here
// by Notify and NotifyAll; the UI manager's own notification thread delivers
// them, one at a time in posting order, through each control's IUpdateUI,
// fetched anew from the global interface table so that the call runs on the
// control's own thread. One kind is merged while it waits: a value change
// (NotifyParameterChanged, the text a parameter id) for a parameter whose value
// change still waits for the same control takes the waiting one's place, as
// the control reads the value only when it is told. A control that is slower
// than the DTM therefore has at most one of them per parameter queued, beside
// the notifications whose order matters (every other id), which are kept as
// posted. The UI manager also asks the frame (through the
// container services) to open the control of a function and to close
// controls, one or all.
//
// The DTM object wires it once, at its construction (Wire: its container
// services and its signals, parts that live as long as it does); whether the
// frame relation is on is this object's own state: open from the relation's
// Initialize (Open) to Terminate. While not open the frame is not asked (the
// requests answer false, CloseAll asks nobody), as a DTM without frame
// relation answers.
//
// Lives on: the frame's thread (registration, unregistration, closing, the
// control callbacks); any thread may post notifications; the notification
// thread runs the deliveries (it starts with the first control registered,
// so that an object no control was opened for holds no thread, and ends with
// Close or the destructor); each close request runs on a short-lived
// thread of its own. Locks: the manager lock guards the control list and the
// open-control count; it is taken before the worker queue's locks, the
// notification thread never takes it, and no frame or control call is made
// while it is held. The manager lock is recursive: the waits below serve the
// waiting thread's messages, and a call dispatched there may come back in.
//
// Waits: unregistering a control pauses the notification thread and waits,
// serving messages, for the event the thread sets as it parks, at most
// 100 ms; closing all controls waits the same way, on the event the last
// control closed sets, for the frame to close them. Close stops the
// notification thread and waits for its end while serving messages, so that
// a delivery in flight into the closing thread's apartment can finish. A
// close-request thread uses the container services (the owner's frame
// relation) until it ends: Close, WaitForCloseRequests, Terminate and the
// destructor wait for every one started, serving messages, since its call
// into the frame runs on the frame's thread.
//
// Failure behaviour: RegisterControl passes on std::runtime_error when the
// notification thread cannot be started, and CBaseException 548 when the control cannot be kept in the global interface
// table (nothing is registered then). Everything else reports by result or
// log: failed deliveries are logged at level 1 and the thread goes on;
// notifications for unknown controls, while closing or after the thread
// stopped are dropped silently.
#pragma once

#include "Dtm/Frame/IControlNotification.h"
#include "Dtm/Functions/FunctionUIManager.h"
#include "Framework/InvokeDecoupler.h"
#include "Framework/Threading/PredicateBase.h"
#include "Framework/Threading/WorkerQueue.h"
#include "Platform/ComDef.h"
#include "Platform/Threads.h"
#include "Platform/WinTypes.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <list>
#include <vector>

class CUIManager;
class IContainerServices;
class IDTMNotification;

// One open control. The cookies are revoked by CUIManager::DestroyControl,
// not by the destructor.
class _RegisteredUserControl
{
public:
    _RegisteredUserControl() = default;
    virtual ~_RegisteredUserControl() = default;

    _RegisteredUserControl(const _RegisteredUserControl&) = delete;
    _RegisteredUserControl& operator=(const _RegisteredUserControl&) = delete;

    // Keeps both texts; a non-null control is registered in the global
    // interface table as IDtmActiveXControl (failure: CBaseException 548 with
    // this position added). A null control keeps cookie 0. The control's
    // IUpdateUI, asked for once here, is registered too (m_updateCookie), so
    // that a notification reaches it without asking the control again; a
    // control without it, or a table that refuses it, keeps update cookie 0.
    void Initialize(const _bstr_t& progId, const _bstr_t& invokeId, IUnknownPtr control);

    DWORD m_cookie = 0;
    DWORD m_updateCookie = 0;
    _bstr_t m_invokeId;
    _bstr_t m_progId;
};

// One queued notification for one control (by its cookie, and the cookie of
// its IUpdateUI when it has one; the notification revokes neither). Runs on the notification thread. The text is
// the UI manager's own (CUIManager::HeldText), shared with the other
// notifications that carry the same text and never changed.
class _Notification : public IDecoupledFunctionObject
{
public:
    _Notification(DWORD cookie, DWORD updateCookie, _bstr_t text, LONG id);
    ~_Notification() override = default;

    // Fetches the control's IUpdateUI by the update cookie (without one: the
    // control's IDtmActiveXControl by the cookie, asked for IUpdateUI) and
    // calls OnUpdateUI(id, VT_BSTR copy of the text); a missing control or
    // interface skips the call, its HRESULT is ignored.
    void Execute() override;

    DWORD GetCookie() const { return m_cookie; }
    LONG GetId() const { return m_id; }
    const _bstr_t& GetText() const { return m_text; }

private:
    DWORD m_cookie;
    DWORD m_updateCookie;
    LONG m_id;
    _bstr_t m_text;
};

// Asks the frame to close one control; run by CInvokeDecoupler on a thread of
// its own, which deletes it afterwards.
class _CloseActiveXRequestFunctionObject : public IDecoupledFunctionObject
{
public:
    // Neither the container services nor the UI manager are owned; the UI
    // manager waits for the request's thread before it goes.
    _CloseActiveXRequestFunctionObject(const _bstr_t& invokeId, IContainerServices* containerServices,
                                       CUIManager* owner);
    ~_CloseActiveXRequestFunctionObject() override = default;

    // IContainerServices::CloseActiveXRequest(invoke id, false). When the
    // frame refuses or cannot be asked, the control keeps running: the UI
    // manager tells it so (CUIManager::NotifyCloseRefused).
    void Execute() override;

private:
    _bstr_t m_invokeId;
    IContainerServices* m_pContainerServices;
    CUIManager* m_pOwner;
};

// Picks the queued notifications of one control: an item matches when the
// predicate's cookie is 0 (every item) or equals the item's cookie.
class PredicateRemoveNotification : public Threading::CPredicateBase<_Notification>
{
public:
    explicit PredicateRemoveNotification(DWORD cookie) : m_cookie(cookie) {}
    bool operator()(_Notification* pItem) override;

private:
    DWORD m_cookie;
};

// Picks the queued value change that a new one for the same control and
// parameter (the same text) makes redundant.
class PredicateSameValueChange : public Threading::CPredicateBase<_Notification>
{
public:
    PredicateSameValueChange(DWORD cookie, const _bstr_t& parameter) : m_cookie(cookie), m_parameter(parameter) {}
    bool operator()(_Notification* pItem) override;

private:
    DWORD m_cookie;
    _bstr_t m_parameter;
};

class CUIManager : public IControlNotification, public IFunctionUIManager
{
public:
    // Empty list, count 0, not closing; the notification thread does not run yet.
    CUIManager();
    // Terminate (a second time it changes nothing).
    ~CUIManager() override;

    CUIManager(const CUIManager&) = delete;
    CUIManager& operator=(const CUIManager&) = delete;

    // The DTM object's construction, once: the container services the frame
    // is asked through and the signals to the frame (not owned; both outlive
    // this object). The frame is asked only while the manager is open.
    void Wire(IContainerServices& containerServices, IDTMNotification& notification) noexcept;
    // The frame relation begins (its Initialize; frame's thread): from here
    // to Terminate the frame is asked to open and close controls.
    void Open() noexcept;
    // A manager on its own, without a DTM object's life cycle: keeps both
    // collaborators (not owned; null: none) and opens; a second call
    // replaces them.
    void Initialize(IContainerServices* containerServices, IDTMNotification* notification);

    // Starts the notification thread unless it runs or the manager is
    // closing, appends a control (also while closing; it then receives
    // nothing), counts it open and signals the frame that the function list changed.
    void RegisterControl(const _bstr_t& progId, const _bstr_t& invokeId, IUnknownPtr control);
    // Removes the first control with that invoke id (letter case ignored),
    // drops its queued notifications (every queued notification when it was
    // the last control), signals the function change (not while closing) and
    // destroys it. True when a control was removed; an unknown invoke id
    // changes nothing and answers false.
    bool UnregisterControl(const _bstr_t& invokeId);
    // Whether a control is registered under the ProgID (exact comparison).
    bool IsControlRegistered(const _bstr_t& progId) override;
    // The first control registered under the ProgID (exact comparison), or
    // null. The record stays valid only while the control stays registered.
    _RegisteredUserControl* FindControl(const _bstr_t& progId);
    bool HasOpenControls();

    // Queue one notification for the control registered under the ProgID
    // (exact comparison), or for every registered control; return at once.
    void Notify(_bstr_t progId, LONG id, const _bstr_t& text) override;
    void NotifyAll(LONG id, const _bstr_t& text) override;
    // Appends a notification for the cookie; dropped when the queue refuses
    // it. A value change replaces, in its place, the one for the same cookie
    // and text still queued (not the one in delivery). The notification holds
    // the text as HeldText gives it.
    void PostNotification(const _RegisteredUserControl& control, LONG id, const _bstr_t& text);
    // The notifications waiting for delivery (not the one in delivery).
    int GetQueuedNotificationCount();
    // Pauses the notification thread (waiting for it at most 100 ms),
    // removes the queued notifications of the cookie (0: all) and resumes
    // the thread.
    void FlushNotifications(DWORD cookie);
    // Revokes the cookie, deletes the record and signals the frame that the
    // control's application closed; always counts the control closed.
    void DestroyControl(_RegisteredUserControl* pControl);
    // Asks the frame (while open), on the calling thread, to close every
    // registered control and waits for that (serving messages) at most 100 ms.
    void CloseAll();
    // Shuts the UI manager down once: no further notifications, pending ones
    // dropped, every control asked to close, the notification thread stopped.
    void Close();
    // The end of the frame relation (the owner calls Close first): the manager
    // closes (the frame is no longer asked), nothing is queued from here on; the close-request threads are awaited; should the
    // notification thread still run, its queued notifications are dropped and
    // it is stopped; records of controls still registered are freed and their
    // cookies revoked, without signals to the frame. The manager lives on
    // (as long as the DTM object) and notifies nobody any more.
    void Terminate();
    // Asks the frame, from a thread of its own, to close the control opened
    // under the invoke id; true once that thread started (the frame is not
    // awaited), false without container services, while not open, or
    // without thread. A refusal or
    // failure on that thread is told to the control (NotifyCloseRefused).
    bool CloseActiveXRequest(const _bstr_t& invokeId);
    // Queues NotifyCloseRequestRefused for the control registered under the
    // invoke id (letter case ignored); nothing for an unknown control or
    // while closing. Any thread.
    void NotifyCloseRefused(const _bstr_t& invokeId);
    // Waits, serving the calling thread's messages, until every close-request
    // thread started so far has ended. The owner of the container services
    // calls it before they go.
    void WaitForCloseRequests();

    // Asks the frame to open the control of the function (not owned). False
    // without container services, while not open, on refusal and after a
    // failure (logged).
    bool RequestFunctionCall(IFunction* pFunction) override;
    // The same for a function id.
    bool RequestFunctionCallById(LONG functionId);

    // Notification-thread handler: runs the item, logging any failure.
    void ExecuteNotification(_Notification* pItem);

private:
    // Changes the open-control count; takes the manager lock.
    void CountControl(LONG delta) KR70_EXCLUDES(m_lock);
    // The text a queued notification holds (under the manager lock): a copy
    // that shares nothing with the caller's, held once for every notification
    // that carries the same text while that text is among the last
    // kSharedTexts distinct ones posted (the states and response codes a
    // control hears again and again); a null text stays null.
    _bstr_t HeldText(const _bstr_t& text) KR70_REQUIRES(m_lock);

    // The container services while the manager is open, else null.
    IContainerServices* FrameRequests() const noexcept;

    // Written by Wire or Initialize on the frame's thread before any other
    // thread of the manager starts; only read afterwards.
    IContainerServices* m_pContainerServices = nullptr;
    IDTMNotification* m_pNotification = nullptr;
    // From Open (or Initialize) to Terminate: the frame is asked. Read by
    // any thread.
    std::atomic<bool> m_open{false};
    CRITICAL_SECTION m_lock;
    std::list<_RegisteredUserControl*> m_controls KR70_GUARDED_BY(m_lock);
    Threading::CWorkerQueue<CUIManager, _Notification> m_workerQueue;
    // Set once by Close under the manager lock; also read without it.
    std::atomic<bool> m_bClosing{false};
    LONG m_openControls KR70_GUARDED_BY(m_lock) = 0;
    // Set while no control is open (changed with the count, under the
    // manager lock): what CloseAll waits for.
    HANDLE m_hNoOpenControls = nullptr;
    // Handles of the close-request threads not yet seen to end (manager lock).
    std::vector<HANDLE> m_closeRequests KR70_GUARDED_BY(m_lock);
    // The texts notifications share (manager lock): the last distinct ones
    // posted, replaced in turn; texts longer than kLongestSharedText are held
    // by their own notification only.
    static constexpr std::size_t kSharedTexts = 16;
    static constexpr unsigned int kLongestSharedText = 1024;
    std::array<_bstr_t, kSharedTexts> m_sharedTexts KR70_GUARDED_BY(m_lock);
    std::size_t m_nextSharedText KR70_GUARDED_BY(m_lock) = 0;
};
