// The global interface table and the cross-apartment proxies: calls made from
// another apartment run on the owner's thread, also while the owner waits
// pumping messages or makes an outgoing call itself, and fail with
// RPC_E_DISCONNECTED once the owner's apartment is gone.
#include "Platform/Git.h"

#include "Platform/ObjBase.h"

#include "ThreadTestSupport.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

// Test interfaces; interface ids are declared at namespace scope.
struct IGitTestCounter : IUnknown
{
    // Every method returns an HRESULT, so a proxy can report a closed apartment or an exception in
    // the owner through the ordinary return value.
    virtual HRESULT Add(LONG amount, LONG* total) = 0;
    // Reports the thread the body ran on, which is how the tests tell a call carried to the owner
    // from one run on the caller's thread.
    virtual HRESULT Where(std::thread::id* thread) = 0;
    virtual HRESULT Fail() = 0;
    // Fetches the counter registered under `cookie` and adds `amount` to it.
    virtual HRESULT AddThrough(DWORD cookie, LONG amount, LONG* total) = 0;

protected:
    // Protected and not virtual: nobody can delete an object through the interface, so its life
    // ends only through Release.
    ~IGitTestCounter() = default;
};
KR70_INTERFACE_ID(IGitTestCounter, "6F1F3F0E-2C39-4D5E-9A1B-5B7A2D0C4E11")

// An interface without a proxy: handed out directly.
struct IGitTestPing : IUnknown
{
    virtual HRESULT Ping() = 0;

protected:
    ~IGitTestPing() = default;
};
KR70_INTERFACE_ID(IGitTestPing, "6F1F3F0E-2C39-4D5E-9A1B-5B7A2D0C4E12")

namespace
{

using threads_test::ApartmentThread;
using threads_test::PumpingWait;

// Stands in for a counter in another apartment. Each override hands the member pointer and its
// unchanged arguments to Call, so the out pointers still refer to the caller's own variables.
class CounterProxy final : public Kr70Proxy<IGitTestCounter>
{
public:
    using Kr70Proxy::Kr70Proxy;
    HRESULT Add(LONG amount, LONG* total) override { return Call(&IGitTestCounter::Add, amount, total); }
    HRESULT Where(std::thread::id* thread) override { return Call(&IGitTestCounter::Where, thread); }
    HRESULT Fail() override { return Call(&IGitTestCounter::Fail); }
    HRESULT AddThrough(DWORD cookie, LONG amount, LONG* total) override
    {
        return Call(&IGitTestCounter::AddThrough, cookie, amount, total);
    }
};

// Lives on: the thread that created it (its apartment).
class Counter final : public IGitTestCounter, public IGitTestPing
{
public:
    // The target of releasedOn is written when the last reference goes, so it must outlive the
    // object, even if that release happens late on the owner's thread.
    explicit Counter(std::thread::id* releasedOn = nullptr) : m_releasedOn(releasedOn) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        // Both bases derive from IUnknown, so a direct cast to it would be ambiguous. Answering
        // with the IGitTestCounter pointer each time also gives the object a single COM identity.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IGitTestCounter))
            *ppv = static_cast<IGitTestCounter*>(this);
        else if (IsEqualIID(riid, IID_IGitTestPing))
            *ppv = static_cast<IGitTestPing*>(this);
        else
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // Keep the new count in a local: after delete this the member can no longer be read, yet
        // the count still has to be returned.
        const ULONG refs = --m_refs;
        if (refs == 0)
        {
            // Recorded before the delete, so a test can check that the object died on the thread
            // of its apartment.
            if (m_releasedOn != nullptr)
                *m_releasedOn = std::this_thread::get_id();
            delete this;
        }
        return refs;
    }

    HRESULT Add(LONG amount, LONG* total) override
    {
        m_total += amount;
        *total = m_total;
        return S_OK;
    }
    HRESULT Where(std::thread::id* thread) override
    {
        *thread = std::this_thread::get_id();
        return S_OK;
    }
    // Lets an exception leave the method on purpose; through a proxy the caller must see a failure
    // code instead.
    HRESULT Fail() override { throw std::runtime_error("failure inside a method"); }
    HRESULT AddThrough(DWORD cookie, LONG amount, LONG* total) override
    {
        IGitTestCounter* other = nullptr;
        // The lookup runs in the apartment of the thread that executes this method. A cookie from
        // another apartment therefore yields a proxy, and the Add below becomes a second
        // cross-apartment call nested in the first.
        HRESULT hr = Kr70GetGlobalInterfaceTable()->GetInterfaceFromGlobal(cookie, IID_IGitTestCounter,
                                                                          reinterpret_cast<void**>(&other));
        if (FAILED(hr))
            return hr;
        hr = other->Add(amount, total);
        other->Release();
        return hr;
    }
    HRESULT Ping() override { return S_OK; }

    ULONG Refs() const { return m_refs; }

private:
    // Starts at 1 for the creator's own reference. Atomic because references can be taken and
    // dropped on different threads, for example when the object is handed out directly.
    std::atomic<ULONG> m_refs{1};
    // Needs no lock: Add runs on the owner's thread, also when it is called through a proxy.
    LONG m_total = 0;
    std::thread::id* m_releasedOn;
};

// Makes the test's own thread an apartment, since the table refuses threads without COM. The other
// apartments in the tests are therefore always foreign to the thread that runs the test body.
class GlobalInterfaceTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the counter interface gets a proxy. IGitTestPing is left without one, which the
        // test for direct hand-out depends on.
        Kr70RegisterProxy<IGitTestCounter, CounterProxy>();
        // S_OK and not S_FALSE: the thread must arrive with no initialization open, so an earlier
        // test that forgot its CoUninitialize shows up here.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        git = Kr70GetGlobalInterfaceTable();
    }
    void TearDown() override { CoUninitialize(); }

    // Creates a counter on `owner`, registers it there and drops the owner's
    // own reference: the table's is the only one left.
    DWORD RegisterOn(ApartmentThread& owner, std::thread::id* releasedOn = nullptr, Counter** object = nullptr)
    {
        DWORD cookie = 0;
        // Registration has to happen on the owner's thread, because the apartment that registers
        // an object is the one its calls are carried to.
        owner.Run([&] {
            auto* counter = new Counter(releasedOn);
            EXPECT_EQ(git->RegisterInterfaceInGlobal(static_cast<IGitTestCounter*>(counter), IID_IGitTestCounter, &cookie), S_OK);
            // Passed out without a reference of its own: the pointer is good only while the
            // registration or a proxy keeps the object alive, and it serves to compare addresses.
            if (object != nullptr)
                *object = counter;
            counter->Release();
        });
        return cookie;
    }

    // Takes the interface id from the pointer's type, so the id asked for and the type of the
    // result cannot disagree. On success the caller owns a reference and must release it.
    template <class I>
    HRESULT Get(DWORD cookie, I** out)
    {
        return git->GetInterfaceFromGlobal(cookie, uuidof<I>(), reinterpret_cast<void**>(out));
    }

    // Used as a borrowed pointer: TearDown releases nothing for it.
    IGlobalInterfaceTable* git = nullptr;
};

TEST_F(GlobalInterfaceTableTest, TheRegisteringApartmentGetsTheObjectItself)
{
    auto* counter = new Counter();
    DWORD cookie = 0;
    ASSERT_EQ(git->RegisterInterfaceInGlobal(static_cast<IGitTestCounter*>(counter), IID_IGitTestCounter, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    // One reference is the test's own and one the table's. The fetch below brings it to 3, and
    // releasing that and revoking bring it back to 1.
    EXPECT_EQ(counter->Refs(), 2u);

    IGitTestCounter* fetched = nullptr;
    ASSERT_EQ(Get(cookie, &fetched), S_OK);
    EXPECT_EQ(fetched, static_cast<IGitTestCounter*>(counter));
    EXPECT_EQ(counter->Refs(), 3u);
    fetched->Release();

    EXPECT_EQ(git->RevokeInterfaceFromGlobal(cookie), S_OK);
    EXPECT_EQ(counter->Refs(), 1u);
    counter->Release();
}

TEST_F(GlobalInterfaceTableTest, CookieZeroAndRevokedCookiesFailWithANullPointer)
{
    auto* counter = new Counter();
    DWORD cookie = 0;
    ASSERT_EQ(git->RegisterInterfaceInGlobal(static_cast<IGitTestCounter*>(counter), IID_IGitTestCounter, &cookie), S_OK);
    ASSERT_EQ(git->RevokeInterfaceFromGlobal(cookie), S_OK);

    // Three ways to be invalid: zero, a cookie already revoked, and a number the table did not
    // hand out here.
    for (const DWORD bad : {DWORD{0}, cookie, cookie + 12345})
    {
        // Starts from a non-null value, so the null check below proves that the failing call
        // cleared the pointer.
        IGitTestCounter* fetched = reinterpret_cast<IGitTestCounter*>(0x1);
        EXPECT_EQ(Get(bad, &fetched), E_INVALIDARG);
        EXPECT_EQ(fetched, nullptr);
        EXPECT_EQ(git->RevokeInterfaceFromGlobal(bad), E_INVALIDARG);
    }
    EXPECT_EQ(git->RegisterInterfaceInGlobal(nullptr, IID_IGitTestCounter, &cookie), E_INVALIDARG);
    // Registering asks the object for the named interface, and the counter does not offer
    // IDispatch.
    EXPECT_EQ(git->RegisterInterfaceInGlobal(static_cast<IGitTestCounter*>(counter), IID_IDispatch, &cookie), E_NOINTERFACE);
    EXPECT_EQ(git->GetInterfaceFromGlobal(cookie, IID_IGitTestCounter, nullptr), E_INVALIDARG);
    counter->Release();
}

TEST_F(GlobalInterfaceTableTest, AThreadWithoutCOMCannotUseTheTable)
{
    auto* counter = new Counter();
    DWORD cookie = 0;
    ASSERT_EQ(git->RegisterInterfaceInGlobal(static_cast<IGitTestCounter*>(counter), IID_IGitTestCounter, &cookie), S_OK);
    // This thread deliberately never calls CoInitialize, so even a valid cookie must be refused.
    std::thread plain([&] {
        IGitTestCounter* fetched = reinterpret_cast<IGitTestCounter*>(0x1);
        EXPECT_EQ(Get(cookie, &fetched), CO_E_NOTINITIALIZED);
        EXPECT_EQ(fetched, nullptr);
        DWORD other = 0;
        EXPECT_EQ(git->RegisterInterfaceInGlobal(static_cast<IGitTestCounter*>(counter), IID_IGitTestCounter, &other),
                  CO_E_NOTINITIALIZED);
        EXPECT_EQ(git->RevokeInterfaceFromGlobal(cookie), CO_E_NOTINITIALIZED);
    });
    plain.join();
    // The refused revoke on the plain thread left the registration in place, so it is removed
    // here, from a thread with COM.
    git->RevokeInterfaceFromGlobal(cookie);
    counter->Release();
}

TEST_F(GlobalInterfaceTableTest, ACallFromAnotherApartmentRunsOnTheOwnerThread)
{
    ApartmentThread owner;
    const DWORD cookie = RegisterOn(owner);

    IGitTestCounter* proxy = nullptr;
    ASSERT_EQ(Get(cookie, &proxy), S_OK);
    std::thread::id where;
    ASSERT_EQ(proxy->Where(&where), S_OK);
    EXPECT_EQ(where, owner.NativeId());
    LONG total = 0;
    EXPECT_EQ(proxy->Add(5, &total), S_OK);
    EXPECT_EQ(proxy->Add(6, &total), S_OK);
    // 5 + 6 = 11: both calls reached the same object, whose total lives in the owner's apartment.
    EXPECT_EQ(total, 11);

    // QueryInterface through the proxy: itself for its own interfaces.
    IUnknown* unknown = nullptr;
    EXPECT_EQ(proxy->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(unknown, static_cast<IUnknown*>(proxy));
    unknown->Release();
    void* none = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(proxy->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);

    proxy->Release();
    EXPECT_EQ(git->RevokeInterfaceFromGlobal(cookie), S_OK);
}

TEST_F(GlobalInterfaceTableTest, AnUnknownFetchedFromAnotherApartmentIsAProxyToo)
{
    ApartmentThread owner;
    const DWORD cookie = RegisterOn(owner);
    IUnknown* unknown = nullptr;
    // Asks for plain IUnknown although the object was registered as a counter, so the counter
    // interface has to be obtained in a second step.
    ASSERT_EQ(Get(cookie, &unknown), S_OK);
    IGitTestCounter* counter = nullptr;
    ASSERT_EQ(unknown->QueryInterface(&counter), S_OK); // asked of the owner, wrapped here
    std::thread::id where;
    EXPECT_EQ(counter->Where(&where), S_OK);
    EXPECT_EQ(where, owner.NativeId());
    counter->Release();
    unknown->Release();
    git->RevokeInterfaceFromGlobal(cookie);
}

TEST_F(GlobalInterfaceTableTest, AnInterfaceWithoutAProxyIsHandedOutDirectly)
{
    ApartmentThread owner;
    Counter* object = nullptr;
    const DWORD cookie = RegisterOn(owner, nullptr, &object);

    IGitTestPing* ping = nullptr;
    ASSERT_EQ(Get(cookie, &ping), S_OK);
    // The same address as the object, so no proxy lies between: calls on this pointer would run on
    // the calling thread.
    EXPECT_EQ(ping, static_cast<IGitTestPing*>(object));
    ping->Release();

    IGitTestCounter* proxy = nullptr;
    ASSERT_EQ(Get(cookie, &proxy), S_OK);
    ASSERT_EQ(proxy->QueryInterface(&ping), S_OK); // asked of the owner; no proxy exists for it
    EXPECT_EQ(ping, static_cast<IGitTestPing*>(object));
    ping->Release();
    proxy->Release();
    git->RevokeInterfaceFromGlobal(cookie);
}

TEST_F(GlobalInterfaceTableTest, TheOwnerServesCallsWhileItWaitsPumpingMessages)
{
    ApartmentThread owner;
    const DWORD cookie = RegisterOn(owner);
    // Manual-reset events stay set, so it does not matter whether the other side is already
    // waiting when they are signalled.
    HANDLE inWait = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread::id where;

    std::thread caller([&] {
        CoInitialize(nullptr);
        WaitForSingleObject(inWait, INFINITE);
        IGitTestCounter* proxy = nullptr;
        if (SUCCEEDED(Get(cookie, &proxy)))
        {
            proxy->Where(&where);
            proxy->Release();
        }
        // Set only after the proxy call has come back. If the owner did not serve calls during its
        // wait, neither side could go on.
        SetEvent(release);
        CoUninitialize();
    });
    DWORD waitResult = 0;
    owner.Run([&] {
        SetEvent(inWait);
        waitResult = PumpingWait(release);
    });
    caller.join();
    EXPECT_EQ(waitResult, WAIT_OBJECT_0);
    EXPECT_EQ(where, owner.NativeId());
    git->RevokeInterfaceFromGlobal(cookie);
    CloseHandle(inWait);
    CloseHandle(release);
}

TEST_F(GlobalInterfaceTableTest, ACallerWaitingForItsCallServesCallsBackIntoItsApartment)
{
    ApartmentThread first;
    ApartmentThread second;
    const DWORD firstCookie = RegisterOn(first);
    const DWORD secondCookie = RegisterOn(second);

    // On `first`: call `second`'s counter, which calls back `first`'s counter.
    HRESULT hr = E_FAIL;
    LONG total = 0;
    // While this call is out, `first` is blocked waiting for `second`, and `second` needs `first`
    // to run Add. It can only finish because the waiting caller serves incoming calls.
    first.Run([&] {
        IGitTestCounter* proxy = nullptr;
        if (SUCCEEDED(Get(secondCookie, &proxy)))
        {
            hr = proxy->AddThrough(firstCookie, 7, &total);
            proxy->Release();
        }
    });
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(total, 7);

    IGitTestCounter* firstCounter = nullptr;
    ASSERT_EQ(Get(firstCookie, &firstCounter), S_OK);
    // The callback left the total at 7, so adding 1 gives 8 only if it is the same object.
    EXPECT_EQ(firstCounter->Add(1, &total), S_OK);
    EXPECT_EQ(total, 8); // the callback landed on `first`'s object
    firstCounter->Release();
    git->RevokeInterfaceFromGlobal(firstCookie);
    git->RevokeInterfaceFromGlobal(secondCookie);
}

// A proxy registered by another apartment stands for the object itself:
// calls through the registration reach the owner while the registering
// thread serves nothing, and the object goes on its owner thread once every
// registration and proxy is gone.
TEST_F(GlobalInterfaceTableTest, AProxyRegisteredElsewhereLeadsStraightToTheObjectsOwner)
{
    ApartmentThread owner;
    ApartmentThread registering;
    std::thread::id releasedOn;
    const DWORD cookie = RegisterOn(owner, &releasedOn);
    DWORD proxyCookie = 0;
    registering.Run([&] {
        IGitTestCounter* proxy = nullptr;
        ASSERT_EQ(Get(cookie, &proxy), S_OK);
        EXPECT_EQ(git->RegisterInterfaceInGlobal(proxy, IID_IGitTestCounter, &proxyCookie), S_OK);
        proxy->Release();
    });
    // A failed ASSERT inside the lambda leaves only the lambda, so the test body has to check the
    // result for itself.
    ASSERT_NE(proxyCookie, 0u);

    // The registering thread is held without serving its messages.
    HANDLE hold = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Run keeps its caller until the function is done, so a helper thread makes the call and the
    // test can go on while the registering thread is held.
    std::thread holder([&] {
        registering.Run([&] {
            SetEvent(held);
            // A plain wait that dispatches no messages: a call sent by way of this thread would
            // stay stuck until hold is set.
            WaitForSingleObject(hold, INFINITE);
        });
    });
    ASSERT_EQ(WaitForSingleObject(held, 20000), WAIT_OBJECT_0);

    struct Row
    {
        const char* name;
        std::function<HRESULT(std::thread::id*)> call;
    };
    // Two routes from the same cookie: fetching the counter directly, and fetching IUnknown and
    // then asking it for the counter. Both must avoid the held thread.
    const std::vector<Row> rows = {
        {"the registered interface", [&](std::thread::id* where) {
             IGitTestCounter* counter = nullptr;
             HRESULT hr = Get(proxyCookie, &counter);
             if (SUCCEEDED(hr))
             {
                 hr = counter->Where(where);
                 counter->Release();
             }
             return hr;
         }},
        {"another interface asked of it", [&](std::thread::id* where) {
             IUnknown* unknown = nullptr;
             HRESULT hr = Get(proxyCookie, &unknown);
             IGitTestCounter* counter = nullptr;
             if (SUCCEEDED(hr))
             {
                 hr = unknown->QueryInterface(&counter);
                 unknown->Release();
             }
             if (SUCCEEDED(hr))
             {
                 hr = counter->Where(where);
                 counter->Release();
             }
             return hr;
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::promise<std::pair<HRESULT, std::thread::id>> answer;
        // A thread's join has no time limit, while a future can be waited for with one.
        std::future<std::pair<HRESULT, std::thread::id>> result = answer.get_future();
        std::thread caller([&] {
            CoInitialize(nullptr);
            std::thread::id where;
            const HRESULT hr = row.call(&where);
            CoUninitialize();
            answer.set_value({hr, where});
        });
        // Generous bound: a call that needs the held thread never comes back
        // before it is let go.
        const bool answered = result.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        // Lets a stuck call finish, as otherwise the join below would never return. The event
        // stays set, so a later row would then run with the registering thread no longer held.
        if (!answered)
            SetEvent(hold);
        caller.join();
        EXPECT_TRUE(answered) << "the call went through the thread that registered the proxy";
        const auto [hr, where] = result.get();
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(where, owner.NativeId());
    }
    SetEvent(hold);
    holder.join();

    // Fetched in the owner's apartment, the registration is the object itself.
    owner.Run([&] {
        IGitTestCounter* counter = nullptr;
        ASSERT_EQ(Get(cookie, &counter), S_OK);
        IGitTestCounter* same = nullptr;
        ASSERT_EQ(Get(proxyCookie, &same), S_OK);
        EXPECT_EQ(same, counter);
        same->Release();
        counter->Release();
    });
    // Both registrations have to go: either one alone would keep the object alive.
    EXPECT_EQ(git->RevokeInterfaceFromGlobal(cookie), S_OK);
    EXPECT_EQ(git->RevokeInterfaceFromGlobal(proxyCookie), S_OK);
    registering.Run([] {});
    owner.Run([] {}); // after the queued release
    // A default-constructed thread id matches no running thread, so this also fails if the object
    // was never released.
    EXPECT_EQ(releasedOn, owner.NativeId());
    CloseHandle(hold);
    CloseHandle(held);
}

TEST_F(GlobalInterfaceTableTest, AnExceptionInTheCalledMethodComesBackAsServerFault)
{
    ApartmentThread owner;
    const DWORD cookie = RegisterOn(owner);
    IGitTestCounter* proxy = nullptr;
    ASSERT_EQ(Get(cookie, &proxy), S_OK);
    // The exception must not end the owner's thread or cross into the caller; it arrives as an
    // error code.
    EXPECT_EQ(proxy->Fail(), RPC_E_SERVERFAULT);
    LONG total = 0;
    EXPECT_EQ(proxy->Add(2, &total), S_OK); // the owner goes on serving
    proxy->Release();
    git->RevokeInterfaceFromGlobal(cookie);
}

TEST_F(GlobalInterfaceTableTest, TheLastProxyReleaseLetsGoOfTheObjectOnItsOwnerThread)
{
    ApartmentThread owner;
    std::thread::id releasedOn;
    const DWORD cookie = RegisterOn(owner, &releasedOn);
    IGitTestCounter* proxy = nullptr;
    ASSERT_EQ(Get(cookie, &proxy), S_OK);
    // From here on the proxy alone keeps the object alive.
    ASSERT_EQ(git->RevokeInterfaceFromGlobal(cookie), S_OK);
    // The object's release is queued to its owner and not run on this thread, so releasedOn may be
    // read only after the owner has worked through its queue.
    proxy->Release();
    owner.Run([] {}); // after the queued release
    EXPECT_EQ(releasedOn, owner.NativeId());
}

TEST_F(GlobalInterfaceTableTest, CallsToAClosedApartmentAreDisconnected)
{
    // Held by pointer so that the owner can be destroyed in the middle of the test while the proxy
    // and the cookie live on.
    auto owner = std::make_unique<ApartmentThread>();
    std::thread::id releasedOn;
    // Taken now, because the thread is gone by the time the id is compared.
    const std::thread::id ownerId = owner->NativeId();
    const DWORD cookie = RegisterOn(*owner, &releasedOn);
    IGitTestCounter* proxy = nullptr;
    ASSERT_EQ(Get(cookie, &proxy), S_OK);

    EXPECT_EQ(owner->Stop(), 7u); // CoUninitialize, thread end
    owner.reset();
    EXPECT_EQ(releasedOn, ownerId); // the apartment let go of its objects on its own thread

    LONG total = 0;
    EXPECT_EQ(proxy->Add(1, &total), RPC_E_DISCONNECTED);
    IGitTestCounter* again = reinterpret_cast<IGitTestCounter*>(0x1);
    // Closing the apartment does not remove the entry: the cookie is still known, so the answer is
    // "disconnected" and not E_INVALIDARG, and it can still be revoked below.
    EXPECT_EQ(Get(cookie, &again), RPC_E_DISCONNECTED);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(git->RevokeInterfaceFromGlobal(cookie), S_OK);
    proxy->Release();
}

TEST_F(GlobalInterfaceTableTest, ACallQueuedWhenTheApartmentClosesFailsInsteadOfHanging)
{
    HANDLE registered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD cookie = 0;
    // A bare thread is used here because this owner must leave the incoming call unserved until it
    // closes.
    std::thread owner([&] {
        CoInitialize(nullptr);
        auto* counter = new Counter();
        git->RegisterInterfaceInGlobal(static_cast<IGitTestCounter*>(counter), IID_IGitTestCounter, &cookie);
        counter->Release();
        // Signalled after the cookie is written, so the test thread reads a finished value.
        SetEvent(registered);
        // Wait, without serving it, until the call has been posted; then close.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_POSTMESSAGE);
        CoUninitialize();
    });
    WaitForSingleObject(registered, INFINITE);
    IGitTestCounter* proxy = nullptr;
    ASSERT_EQ(Get(cookie, &proxy), S_OK);
    LONG total = 0;
    // Blocks until the owner's CoUninitialize gives up the queued call; without that step the test
    // would hang here.
    EXPECT_EQ(proxy->Add(1, &total), RPC_E_DISCONNECTED);
    owner.join();
    proxy->Release();
    git->RevokeInterfaceFromGlobal(cookie);
    CloseHandle(registered);
}

TEST_F(GlobalInterfaceTableTest, TheClassObjectCreatesTheProcessWideTable)
{
    IClassFactory* factory = nullptr;
    ASSERT_EQ(Kr70GetGlobalInterfaceTableClassObject(IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IGlobalInterfaceTable* created = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&created)), S_OK);
    // The factory hands back the existing table, not a new one, but the caller still gets a
    // reference to release.
    EXPECT_EQ(created, git);
    created->Release();
    void* aggregated = nullptr;
    // Any non-null outer object means aggregation, which the factory refuses; the table pointer
    // merely serves as one.
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(git), IID_IUnknown, &aggregated),
              CLASS_E_NOAGGREGATION);
    factory->Release();

    IGlobalInterfaceTable* byClassId = nullptr;
    // Creation by class id must lead to the same single table as the accessor and the factory do.
    ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL, IID_IGlobalInterfaceTable,
                               reinterpret_cast<void**>(&byClassId)),
              S_OK);
    EXPECT_EQ(byClassId, git);
    byClassId->Release();
}

} // namespace
