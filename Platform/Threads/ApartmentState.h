// Internal state of single-threaded apartments and of the stubs through which
// other apartments call their objects. Guarded by the kernel lock.
#pragma once

#include "Platform/Git.h"
#include "Platform/Threads/Kernel.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kr70::threads
{

// A call posted to an apartment, waiting for its owner thread. The caller
// blocks until `done`; whoever sets `done` wakes it in the same locked section.
struct PendingCall
{
    ThreadState* caller = nullptr;
    HRESULT (*thunk)(void*, IUnknown*) = nullptr;
    void* context = nullptr;
    IUnknown* target = nullptr;
    HRESULT hr = S_OK;
    bool done = false;
};

// Lives on: its owner thread (calls and releases run there); other threads
// only queue work to it under the kernel lock.
struct Apartment
{
    ThreadState* owner = nullptr; // valid while alive
    bool alive = true;
    HWND window = nullptr; // receives the posted calls and releases
    std::unordered_map<ULONGLONG, std::shared_ptr<PendingCall>> pending;
    ULONGLONG nextCall = 1;
    std::vector<IUnknown*> releases;             // references to let go of on the owner thread
    std::unordered_set<Kr70ProxyStub*> stubs;   // stubs whose target lives here
};

// The apartment of the calling thread for COM purposes: its STA, or null for
// the multithreaded apartment. Lock held.
std::shared_ptr<Apartment> ApartmentOfLocked(const ThreadState& thread);

// Lock held: a stub with one reference over `target` (whose reference it takes
// over) in `apartment` (null: free-threaded, called directly everywhere).
Kr70ProxyStub* CreateStubLocked(const std::shared_ptr<Apartment>& apartment, IUnknown* target);

// Lock held: the stub of the live proxy whose interface pointer is `pointer`,
// or null when `pointer` is no proxy.
Kr70ProxyStub* ProxiedStubLocked(const void* pointer);

// The registered factory for `riid` (IUnknown has a built-in one), or null.
Kr70ProxyFactory FindProxyFactory(REFIID riid);

} // namespace kr70::threads

struct Kr70ProxyStub
{
    std::shared_ptr<kr70::threads::Apartment> apartment;
    IUnknown* target = nullptr; // null once the apartment has released it
    ULONG refs = 1;
};
