// A fake user-interface control of a DTM: IDtmActiveXControl and IUpdateUI
// on one COM object that lives on an apartment thread of its own.
//
// Its calls are recorded in Log(): "IDtmActiveXControl::Init" (invoke id,
// function call, DTM), "IDtmActiveXControl::PrepareToRelease" and
// "IUpdateUI::OnUpdateUI" (notification id, text). A notification whose
// VARIANT is not a VT_BSTR is recorded with the text "vt=" and its type
// number. Answers follow Log()'s settings. RemoveInterface(IID_IUpdateUI)
// makes a control that cannot be notified.
//
// A DTM keeps a control as the interface handed to it; to be notified on
// the control's own thread, hand it Get<IDtmActiveXControl>() fetched in the
// DTM's apartment (a proxy), not the raw object.
//
// Lives on: the control's thread (the COM object); the FakeControl itself is
// driven from the test's thread.
#pragma once

#include "support/ApartmentThread.h"
#include "support/CallLog.h"
#include "support/GitAccess.h"
#include "support/GitCookies.h"
#include "support/InterfaceTable.h"

#include "Platform/Fdt.h"
#include "Contracts/FrameworkInterfaces.h"

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace testsupport
{

class FakeControlObject;

class FakeControl
{
public:
    explicit FakeControl(std::string name = "control");
    ~FakeControl();
    FakeControl(const FakeControl&) = delete;
    FakeControl& operator=(const FakeControl&) = delete;

    ApartmentThread& Thread() { return m_thread; }
    DWORD ThreadId() const { return m_thread.ThreadId(); }
    CallLog& Log() { return *m_log; }

    template <class F>
    auto Run(F&& work)
    {
        return m_thread.Run(std::forward<F>(work));
    }

    // The control object, borrowed; for use on the control's thread only.
    IUnknown* Unknown() const;

    // The cookie of the control's interface `iid`, registered from the
    // control's thread on first request; 0 when the control lacks it.
    DWORD Cookie(REFIID iid);
    template <class I>
    _com_ptr_t<I> Get()
    {
        return GitFetch<I>(Cookie(uuidof<I>()));
    }

    void RemoveInterface(REFIID iid);
    // How often the control was asked for IUpdateUI (QueryInterface, on its
    // own thread, whether or not it answered).
    int UpdateInterfaceQueries() const { return m_shared->updateQueries.load(); }

    struct Notification
    {
        LONG id = 0;
        std::u16string text;
        DWORD threadId = 0;
    };
    std::vector<Notification> Notifications() const;
    // The notifications from the `first`-th on (counted from 0), once there
    // is one at least or the timeout has passed (then none).
    std::vector<Notification> NotificationsFrom(std::size_t first, std::chrono::milliseconds timeout) const;
    // Waits for the `count`-th notification with that id.
    std::optional<Notification> WaitForNotification(LONG id, std::size_t count = 1,
                                                    std::chrono::milliseconds timeout = kDefaultWait) const;

private:
    friend class FakeControlObject;
    struct Shared
    {
        RemovedInterfaces missing;
        std::atomic<int> updateQueries{0};
    };

    ApartmentThread m_thread;
    std::shared_ptr<CallLog> m_log;
    std::shared_ptr<Shared> m_shared;
    FakeControlObject* m_object = nullptr;
    GitCookies m_cookies;
};

} // namespace testsupport
