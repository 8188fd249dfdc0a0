/*
 * Runs a fake control on an apartment thread of its own and turns what it recorded back into
 * notifications for the test. The COM object writes its calls to the log from the thread that
 * makes them; Notifications, NotificationsFrom and WaitForNotification read the same log from the
 * test's thread, so the log is their only meeting point. Log and Shared are held through
 * shared_ptr by both sides, so an object that a client still references after the FakeControl is
 * gone keeps valid state. Interfaces leave the apartment as cookies, which have to be revoked
 * before the thread ends.
 */
#include "support/FakeControl.h"

#include "Platform/AtlCom.h"
#include "Platform/OleAuto.h"
#include "support/SelfDeletingReferences.h"

#include <algorithm>
#include <atomic>

namespace testsupport
{

// Lives on: the control's thread.
class FakeControlObject final : public IDispatchImpl<IDtmActiveXControl>, public IDispatchImpl<IUpdateUI>
{
public:
    FakeControlObject(std::shared_ptr<CallLog> log, std::shared_ptr<FakeControl::Shared> shared)
        : m_log(std::move(log)), m_shared(std::move(shared))
    {
    }

    // The query for IUpdateUI is counted before the table lookup, so a removed interface counts as
    // well.
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        // Both bases bring their own IUnknown and IDispatch. Answering these through
        // IDtmActiveXControl each time keeps one identity pointer for the object, as COM demands.
        IUnknown* control = static_cast<IDtmActiveXControl*>(this);
        if (IsEqualIID(iid, uuidof<IUpdateUI>()))
            ++m_shared->updateQueries;
        return QueryInterfaceTable(iid, ppv,
                                   {{uuidof<IUnknown>(), control},
                                    {uuidof<IDispatch>(), control},
                                    {uuidof<IDtmActiveXControl>(), control},
                                    {uuidof<IUpdateUI>(), static_cast<IUpdateUI*>(this)}},
                                   &m_shared->missing);
    }
    ULONG AddRef() override { return m_refs.Add(); }
    ULONG Release() override { return m_refs.Release([this] { delete this; }); }

    HRESULT Init(BSTR invokeId, BSTR functionCall, IUnknown* dtm, VARIANT_BOOL* result) override
    {
        static const std::string method = "IDtmActiveXControl::Init";
        m_log->Record({method, {ArgText(invokeId), ArgText(functionCall), ArgInterface(dtm)}, GetCurrentThreadId()});
        return m_log->AnswerBool(method, result);
    }
    HRESULT PrepareToRelease(VARIANT_BOOL* result) override
    {
        static const std::string method = "IDtmActiveXControl::PrepareToRelease";
        m_log->Record({method, {}, GetCurrentThreadId()});
        return m_log->AnswerBool(method, result);
    }
    HRESULT OnUpdateUI(LONG notificationId, VARIANT text) override
    {
        static const std::string method = "IUpdateUI::OnUpdateUI";
        std::optional<std::u16string> recorded;
        // Another type is kept as its number: a VT_EMPTY argument gives the text "vt=0".
        if (text.vt == VT_BSTR)
            recorded = ArgText(text.bstrVal);
        else
            recorded = u"vt=" + *ArgNumber(text.vt);
        m_log->Record({method, {ArgNumber(notificationId), recorded}, GetCurrentThreadId()});
        return m_log->AnswerPlain(method);
    }

private:
    std::shared_ptr<CallLog> m_log;
    std::shared_ptr<FakeControl::Shared> m_shared;
    CSelfDeletingReferences m_refs;
};

FakeControl::FakeControl(std::string name)
    : m_thread(std::move(name)), m_log(std::make_shared<CallLog>()), m_shared(std::make_shared<Shared>())
{
    m_thread.Run([this] { m_object = new FakeControlObject(m_log, m_shared); });
}

FakeControl::~FakeControl()
{
    // The interface table holds references of its own, so the cookies go first and then the
    // reference from creation.
    m_thread.Stop([this] {
        m_cookies.RevokeAll();
        if (m_object != nullptr)
            static_cast<IDtmActiveXControl*>(m_object)->Release();
        m_object = nullptr;
    });
}

IUnknown* FakeControl::Unknown() const
{
    // Same base as in QueryInterface, so this is the object's identity pointer; null after the
    // object is released.
    return static_cast<IDtmActiveXControl*>(m_object);
}

DWORD FakeControl::Cookie(REFIID iid)
{
    return m_cookies.Get(m_thread, Unknown(), iid);
}

void FakeControl::RemoveInterface(REFIID iid)
{
    // Marked missing before the cookie is revoked, so a later Cookie call cannot register the
    // interface again.
    m_shared->missing.Remove(iid);
    m_cookies.Revoke(m_thread, iid);
}

namespace
{
std::vector<FakeControl::Notification> AsNotifications(const std::vector<RecordedCall>& calls)
{
    std::vector<FakeControl::Notification> result;
    result.reserve(calls.size());
    for (const RecordedCall& call : calls)
        result.push_back({static_cast<LONG>(std::stol(call.Utf8(0))), call.Text(1), call.threadId});
    return result;
}
} // namespace

std::vector<FakeControl::Notification> FakeControl::Notifications() const
{
    return AsNotifications(m_log->Calls("IUpdateUI::OnUpdateUI"));
}

std::vector<FakeControl::Notification> FakeControl::NotificationsFrom(std::size_t first,
                                                                      std::chrono::milliseconds timeout) const
{
    // An index needs one call more than its value: with first = 2 this waits for the third call.
    if (!m_log->WaitForCalls("IUpdateUI::OnUpdateUI", first + 1, timeout))
        return {};
    return AsNotifications(m_log->CallsFrom("IUpdateUI::OnUpdateUI", first));
}

std::optional<FakeControl::Notification> FakeControl::WaitForNotification(LONG id, std::size_t count,
                                                                          std::chrono::milliseconds timeout) const
{
    // One deadline for all rounds, so a stream of other notifications cannot prolong the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        // The notifications so far, read once for every one that arrives.
        const std::vector<RecordedCall> calls = m_log->Calls("IUpdateUI::OnUpdateUI");
        // Starts again at zero because each round rereads the whole list. With ids 5, 7, 5
        // recorded, id 5 and count 2 return the third call.
        std::size_t matching = 0;
        for (const RecordedCall& call : calls)
        {
            const LONG callId = static_cast<LONG>(std::stol(call.Utf8(0)));
            if (callId == id && ++matching == count)
                return Notification{callId, call.Text(1), call.threadId};
        }
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Waits for one call more than was just read, so a call that arrived in between ends the
        // wait at once. A deadline already passed becomes a wait of zero.
        if (!m_log->WaitForCalls("IUpdateUI::OnUpdateUI", calls.size() + 1, std::max(remaining, std::chrono::milliseconds(0))))
            return std::nullopt;
    }
}

} // namespace testsupport
