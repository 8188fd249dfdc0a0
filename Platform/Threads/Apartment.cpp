// Apartments: CoInitialize bookkeeping, the hidden apartment window, and the
// posting and waiting of calls made on an apartment's objects from elsewhere.
#include "Platform/Apartment.h"

#include "Platform/Threads/ApartmentState.h"

#include <exception>

namespace kr70::threads
{
namespace
{

constexpr UINT kCallMessage = WM_USER + 1;    // wParam: the pending call's number
constexpr UINT kReleaseMessage = WM_USER + 2; // let go of the queued references

// The live proxies by their interface pointer. Guarded by the kernel lock.
std::unordered_map<const void*, Kr70ProxyStub*>& TheProxies()
{
    // Never destroyed, so a proxy that is detached while static objects are being torn down still
    // finds a valid map.
    static auto* proxies = new std::unordered_map<const void*, Kr70ProxyStub*>();
    return *proxies;
}

// Turns a C++ exception of the called object into RPC_E_SERVERFAULT. On the posted path this lets
// ApartmentWindowProc go on to set `done` and wake the caller, who would otherwise stay blocked.
HRESULT RunGuarded(HRESULT (*thunk)(void*, IUnknown*), void* context, IUnknown* target)
{
    try
    {
        return thunk(context, target);
    }
    catch (...)
    {
        return RPC_E_SERVERFAULT;
    }
}

// Runs on the apartment's owner thread and does the work other threads queued. The kernel lock
// covers only the bookkeeping: it is left around Release and the thunk, since object code may come
// back into functions here that take it.
LRESULT CALLBACK ApartmentWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != kCallMessage && message != kReleaseMessage)
        return DefWindowProcW(hwnd, message, wParam, lParam);

    ThreadState& me = CurrentThread();
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const std::shared_ptr<Apartment> apartment = me.apartment;
    // A mismatch means the window's apartment is no longer this thread's open one. CloseApartment
    // has then already failed its pending calls and taken over its queued releases.
    if (!apartment || apartment->window != hwnd)
        return 0;
    if (message == kReleaseMessage)
    {
        // One message stands for the whole batch. Emptying the list also makes the next
        // Kr70ProxyStubRelease from another thread post a new message.
        std::vector<IUnknown*> releases = std::move(apartment->releases);
        apartment->releases.clear();
        lock.unlock();
        for (IUnknown* target : releases)
            target->Release();
        return 0;
    }
    const auto found = apartment->pending.find(static_cast<ULONGLONG>(wParam));
    if (found == apartment->pending.end())
        return 0; // failed already (the apartment closed and opened again)
    // Copied before the erase, which destroys the map's own pointer. Once the call is out of the
    // map CloseApartment can't complete it, so even if the thunk closes this apartment the result
    // is set only below.
    const std::shared_ptr<PendingCall> call = found->second;
    apartment->pending.erase(found);
    lock.unlock();
    const HRESULT hr = RunGuarded(call->thunk, call->context, call->target);
    lock.lock();
    // The result is stored before the lock is left, so the caller never sees `done` without it.
    // The wake belongs in the same section: `caller` is a plain pointer, and its thread may go on
    // and end once the lock is free.
    call->hr = hr;
    call->done = true;
    Wake(*call->caller);
    return 0;
}

// Registers the window class on first use. The initialization of a local static runs once even
// when several threads open apartments together.
ATOM ApartmentWindowClass()
{
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &ApartmentWindowProc;
        wc.lpszClassName = u"Kr70ApartmentWindow";
        return RegisterClassExW(&wc);
    }();
    return atom;
}

// Waits until `call` is done. A single-threaded apartment serves its own
// messages meanwhile (not keyboard and mouse input, which stays queued); a
// WM_QUIT is kept and posted again afterwards. Exceptions from window
// procedures run meanwhile come out after the call has finished.
// The kernel lock is the caller's guard, left and taken again here: the lock
// check cannot follow a guard handed by reference (it sees every use of the
// guard in the caller, held on entry and on return).
void WaitForCall(Kernel& k, Lock& lock, ThreadState& me, const PendingCall& call) KR70_NO_THREAD_SAFETY_ANALYSIS
{
    const bool pump = me.comCount > 0 && !me.comMultithreaded;
    bool quitSeen = false;
    int quitCode = 0;
    std::exception_ptr failure;
    while (!call.done)
    {
        if (!me.incoming.empty())
        {
            // Taken out of the queue before the lock is left, so that a wait nested inside
            // ServeSent cannot serve the same message again. The loop then starts over, because
            // `done` may have changed meanwhile.
            auto sent = std::move(me.incoming.front());
            me.incoming.pop_front();
            lock.unlock();
            ServeSent(sent);
            lock.lock();
            continue;
        }
        if (pump && HasMessageFor(k, me, QS_POSTMESSAGE | QS_TIMER))
        {
            lock.unlock();
            MSG msg{};
            // The three ranges leave out the keyboard and mouse messages. In the Windows numbering
            // WM_QUIT (0x12) falls into the first, WM_TIMER (0x113) into the second, and
            // kCallMessage (WM_USER + 1 = 0x401) into the third. Taking the last one matters: two
            // apartments that call each other at the same time would otherwise both wait forever.
            if (PeekMessageW(&msg, nullptr, 0, WM_KEYFIRST - 1, PM_REMOVE) ||
                PeekMessageW(&msg, nullptr, WM_KEYLAST + 1, WM_MOUSEFIRST - 1, PM_REMOVE) ||
                PeekMessageW(&msg, nullptr, WM_MOUSELAST + 1, 0xFFFFFFFFu, PM_REMOVE))
            {
                if (msg.message == WM_QUIT)
                {
                    // Only noted here: posted again inside the loop, it would be picked up by a
                    // later round of the same loop.
                    quitSeen = true;
                    quitCode = static_cast<int>(msg.wParam);
                }
                else
                {
                    try
                    {
                        TranslateMessage(&msg);
                        DispatchMessageW(&msg);
                    }
                    catch (...)
                    {
                        // Leaving now would abandon a call whose `context` may point into the
                        // caller's stack frame, so the exception waits until `done`. Only the
                        // first one is kept; later ones are dropped.
                        if (!failure)
                            failure = std::current_exception();
                    }
                }
            }
            lock.lock();
            continue;
        }
        // A pumping thread sleeps no longer than its next timer, so that WM_TIMER is still served
        // during a long call. Other threads have no timers to serve here and wait without a
        // deadline.
        BlockOnce(k, lock, me, pump ? NextTimerDue(me) : Deadline::Never());
    }
    // Done before the rethrow below, so that an exception does not lose the quit.
    if (quitSeen)
    {
        lock.unlock();
        PostQuitMessage(quitCode);
        lock.lock();
    }
    if (failure)
    {
        lock.unlock();
        std::rethrow_exception(failure);
    }
}

} // namespace

std::shared_ptr<Apartment> ApartmentOfLocked(const ThreadState& thread)
{
    if (thread.comCount == 0 || thread.comMultithreaded)
        return nullptr;
    return thread.apartment;
}

// Ends the apartment whatever the thread's count was. One locked section marks it dead, fails the
// waiting callers and collects the references it held; only then, with the lock left, are the
// objects released and the window destroyed.
void CloseApartment(ThreadState& thread, bool runUserCode)
{
    Kernel& k = TheKernel();
    std::vector<IUnknown*> releases;
    HWND window = nullptr;
    {
        Lock lock(k.mutex);
        const std::shared_ptr<Apartment> apartment = std::move(thread.apartment);
        thread.apartment.reset();
        thread.comCount = 0;
        thread.comMultithreaded = false;
        if (!apartment)
            return;
        // Set in the same locked section that empties `pending`. Otherwise a call could be queued
        // after the sweep and nobody would complete it.
        apartment->alive = false;
        for (auto& [number, call] : apartment->pending)
        {
            call->hr = RPC_E_DISCONNECTED;
            call->done = true;
            Wake(*call->caller);
        }
        apartment->pending.clear();
        releases = std::move(apartment->releases);
        apartment->releases.clear();
        for (Kr70ProxyStub* stub : apartment->stubs)
        {
            // The stubs themselves stay, since proxies still refer to them. Their reference moves
            // to `releases`, and the null target makes later calls fail as disconnected and keeps
            // Kr70ProxyStubRelease from releasing it twice.
            if (stub->target != nullptr)
                releases.push_back(stub->target);
            stub->target = nullptr;
        }
        window = apartment->window;
        apartment->window = nullptr;
    }
    if (!runUserCode)
        return; // the process is ending: nothing of the apartment's objects runs any more
    for (IUnknown* target : releases)
        target->Release();
    if (window != nullptr)
        DestroyWindow(window);
}

Kr70ProxyStub* ProxiedStubLocked(const void* pointer)
{
    const auto& proxies = TheProxies();
    const auto found = proxies.find(pointer);
    return found == proxies.end() ? nullptr : found->second;
}

Kr70ProxyStub* CreateStubLocked(const std::shared_ptr<Apartment>& apartment, IUnknown* target)
{
    auto* stub = new Kr70ProxyStub();
    stub->apartment = apartment;
    stub->target = target;
    // Lets CloseApartment find the stub. Kr70ProxyStubRelease takes it out again before the
    // delete, so the set holds no dangling pointers.
    if (apartment)
        apartment->stubs.insert(stub);
    return stub;
}

} // namespace kr70::threads

using namespace kr70::threads;

HRESULT CoInitialize(LPVOID reserved)
{
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit)
{
    if (reserved != nullptr)
        return E_INVALIDARG;
    const bool singleThreaded = (coInit & COINIT_APARTMENTTHREADED) != 0;
    const std::shared_ptr<ThreadState> me = CurrentThreadShared();
    std::shared_ptr<Apartment> apartment;
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        if (me->comCount > 0)
        {
            // True when the model asked for is the one in use. A single-threaded thread
            // (comMultithreaded false) asking for multithreaded compares false with true and gets
            // RPC_E_CHANGED_MODE, its count unchanged. S_FALSE does raise the count and needs its
            // own CoUninitialize.
            if (me->comMultithreaded == !singleThreaded)
            {
                ++me->comCount;
                return S_FALSE;
            }
            return RPC_E_CHANGED_MODE;
        }
        me->comCount = 1;
        me->comMultithreaded = !singleThreaded;
        if (!singleThreaded)
            return S_OK;
        EnsureQueue(*me);
        apartment = std::make_shared<Apartment>();
        apartment->owner = me.get();
        me->apartment = apartment;
    }
    // A message-only window: never visible and not reached by broadcasts. It is created with the
    // lock left, because window creation runs window procedures.
    HWND window = CreateWindowExW(0, MAKEINTATOM(ApartmentWindowClass()), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, nullptr, nullptr);
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    apartment->window = window; // null only when out of memory: calls to it then fail as disconnected
    return S_OK;
}

void CoUninitialize()
{
    const std::shared_ptr<ThreadState> me = CurrentThreadShared();
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        // After two CoInitialize calls the first CoUninitialize takes the count from 2 to 1 and
        // returns; the second reaches 0 and closes. A call without a matching CoInitialize finds 0
        // and changes nothing.
        if (me->comCount == 0 || --me->comCount > 0)
            return;
        if (me->comMultithreaded)
        {
            me->comMultithreaded = false;
            return;
        }
    }
    CloseApartment(*me, true);
}

bool Kr70IsApartmentThread() noexcept
{
    ThreadState& me = CurrentThread();
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    return me.comCount > 0 && !me.comMultithreaded;
}

// ---- Stubs -----------------------------------------------------------------------------------

HRESULT Kr70ProxyStubInvoke(Kr70ProxyStub* stub, HRESULT (*thunk)(void*, IUnknown*), void* context)
{
    ThreadState& me = CurrentThread();
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const std::shared_ptr<Apartment> apartment = stub->apartment;
    IUnknown* target = stub->target;
    if (target == nullptr)
        return RPC_E_DISCONNECTED;
    if (!apartment || apartment->owner == &me)
    {
        if (apartment && !apartment->alive)
            return RPC_E_DISCONNECTED;
        lock.unlock();
        return RunGuarded(thunk, context, target);
    }
    if (!apartment->alive || apartment->window == nullptr)
        return RPC_E_DISCONNECTED;

    // Shared with the `pending` map, because CloseApartment may clear the map while this thread
    // still waits on the call. `context` is not copied; it stays valid because WaitForCall does
    // not return before the call is done.
    auto call = std::make_shared<PendingCall>();
    call->caller = &me;
    call->thunk = thunk;
    call->context = context;
    call->target = target;
    // The message carries a number, not a pointer, so one that arrives after its call was failed
    // simply finds no entry.
    const ULONGLONG number = apartment->nextCall++;
    apartment->pending.emplace(number, call);
    if (!PostLocked(k, *apartment->owner, apartment->window, kCallMessage, static_cast<WPARAM>(number), 0))
    {
        // No message will come for this entry, so it must not stay in the map.
        apartment->pending.erase(number);
        return E_FAIL; // the owner's queue is full
    }
    WaitForCall(k, lock, me, *call);
    return call->hr;
}

void Kr70ProxyStubAddRef(Kr70ProxyStub* stub) noexcept
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    ++stub->refs;
}

void Kr70ProxyStubAttachProxy(Kr70ProxyStub* stub, const void* proxy) noexcept
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    // The proxy's own reference, given back by Kr70ProxyStubDetachProxy. It counts even when the
    // registration below fails.
    ++stub->refs;
    try
    {
        TheProxies()[proxy] = stub;
    }
    catch (...)
    {
        // Out of memory: the proxy works, only a registration of it goes
        // through the registering apartment.
    }
}

void Kr70ProxyStubDetachProxy(Kr70ProxyStub* stub, const void* proxy) noexcept
{
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        auto& proxies = TheProxies();
        const auto found = proxies.find(proxy);
        // The entry may be missing after a failed insert, or belong to another stub that was
        // registered for the same address.
        if (found != proxies.end() && found->second == stub)
            proxies.erase(found);
    }
    Kr70ProxyStubRelease(stub);
}

// Drops one reference; the last one deletes the stub and lets go of the target on a suitable
// thread: here for a free-threaded object or on the owner thread, otherwise queued for the owner.
// After the apartment has closed there is nothing left to release.
void Kr70ProxyStubRelease(Kr70ProxyStub* stub) noexcept
{
    ThreadState& me = CurrentThread();
    Kernel& k = TheKernel();
    IUnknown* releaseHere = nullptr;
    {
        Lock lock(k.mutex);
        if (--stub->refs > 0)
            return;
        const std::shared_ptr<Apartment>& apartment = stub->apartment;
        IUnknown* target = stub->target;
        stub->target = nullptr;
        if (!apartment)
        {
            releaseHere = target;
        }
        else
        {
            apartment->stubs.erase(stub);
            if (target != nullptr && apartment->alive)
            {
                if (apartment->owner == &me)
                {
                    releaseHere = target;
                }
                else
                {
                    // Let go of it on the owner thread, the next time it pumps.
                    const bool first = apartment->releases.empty();
                    apartment->releases.push_back(target);
                    // Only the first entry posts. With three references queued before the owner
                    // pumps, one message releases all three.
                    if (first && apartment->window != nullptr)
                        PostLocked(k, *apartment->owner, apartment->window, kReleaseMessage, 0, 0);
                }
            }
        }
    }
    // Waits until the locked section is over, because that section uses the stub's own `apartment`
    // member by reference.
    delete stub;
    if (releaseHere != nullptr)
        releaseHere->Release();
}

HRESULT Kr70ProxyStubQueryInterface(Kr70ProxyStub* stub, REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    ThreadState& me = CurrentThread();
    void* raw = nullptr;
    auto query = [&](IUnknown* target) { return target->QueryInterface(riid, &raw); };
    // The inner lambda captures nothing and so converts to a plain function pointer; `query`
    // travels as the context. It lives in this frame, which outlasts the call because the invoke
    // returns only once the call has ended.
    const HRESULT hr = Kr70ProxyStubInvoke(
        stub, [](void* context, IUnknown* target) { return (*static_cast<decltype(query)*>(context))(target); },
        &query);
    if (FAILED(hr))
        return hr;
    if (raw == nullptr)
        return E_NOINTERFACE;

    // Looked up before the kernel lock is taken: the factory table has a mutex of its own, and the
    // two are not nested here.
    const Kr70ProxyFactory factory = FindProxyFactory(riid);
    Kr70ProxyStub* newStub = nullptr;
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        const std::shared_ptr<Apartment>& apartment = stub->apartment;
        if (apartment && !apartment->alive)
            return RPC_E_DISCONNECTED; // the reference went with the apartment's thread
        if (factory == nullptr || !apartment || apartment->owner == &me)
        {
            *ppv = raw; // same apartment, free-threaded object, or no proxy for this interface
            return S_OK;
        }
        // The new stub takes over the reference in `raw`, so neither path releases it separately.
        newStub = CreateStubLocked(apartment, static_cast<IUnknown*>(raw));
    }
    *ppv = factory(newStub);
    Kr70ProxyStubRelease(newStub); // the proxy holds its own reference
    return *ppv != nullptr ? S_OK : E_OUTOFMEMORY;
}
