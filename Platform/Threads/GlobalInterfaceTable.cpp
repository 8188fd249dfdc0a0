// The process-wide global interface table, its class object and the table of
// proxy factories.
#include "Platform/Git.h"

#include "Platform/Com/StaticComObject.h"
#include "Platform/Mutex.h"
#include "Platform/Threads/ApartmentState.h"

#include <mutex>
#include <vector>

namespace kr70::threads
{
namespace
{

class UnknownProxy final : public Kr70Proxy<IUnknown>
{
public:
    using Kr70Proxy::Kr70Proxy;
};

struct ProxyFactories
{
    Threading::CMutex mutex;
    std::vector<std::pair<IID, Kr70ProxyFactory>> entries KR70_GUARDED_BY(mutex);
};

ProxyFactories& TheProxyFactories()
{
    static ProxyFactories* factories = new ProxyFactories();
    return *factories;
}

struct Registration
{
    Kr70ProxyStub* stub = nullptr;
    IID iid{};
};

// Guarded by the kernel lock.
struct Registrations
{
    std::unordered_map<DWORD, Registration> byCookie;
    DWORD nextCookie = 0x100;
};

Registrations& TheRegistrations()
{
    static Registrations* registrations = new Registrations();
    return *registrations;
}

// Under the kernel lock: the registration of the cookie for the calling
// thread; CO_E_NOTINITIALIZED on a thread without COM, E_INVALIDARG for a
// cookie not registered.
HRESULT FindLocked(const ThreadState& me, DWORD cookie, Registration*& found)
{
    if (me.comCount == 0)
        return CO_E_NOTINITIALIZED;
    auto& byCookie = TheRegistrations().byCookie;
    const auto entry = byCookie.find(cookie);
    if (entry == byCookie.end())
        return E_INVALIDARG;
    found = &entry->second;
    return S_OK;
}

// Lives on: any thread; it has no state of its own besides the kernel's.
class GlobalInterfaceTable final : public kr70::com::StaticComObject<IGlobalInterfaceTable>
{
public:
    HRESULT RegisterInterfaceInGlobal(IUnknown* pUnk, REFIID riid, DWORD* pdwCookie) override
    {
        if (pdwCookie == nullptr || pUnk == nullptr)
            return E_INVALIDARG;
        *pdwCookie = 0;
        const std::shared_ptr<ThreadState> me = CurrentThreadShared();
        Kernel& k = TheKernel();
        std::shared_ptr<Apartment> apartment;
        {
            Lock lock(k.mutex);
            if (me->comCount == 0)
                return CO_E_NOTINITIALIZED;
            apartment = ApartmentOfLocked(*me);
        }
        void* target = nullptr;
        const HRESULT hr = pUnk->QueryInterface(riid, &target); // on the registering thread
        if (FAILED(hr))
            return hr;
        if (target == nullptr)
            return E_NOINTERFACE;
        Lock lock(k.mutex);
        Registrations& registrations = TheRegistrations();
        DWORD cookie = registrations.nextCookie++;
        while (cookie == 0 || registrations.byCookie.count(cookie) != 0)
            cookie = registrations.nextCookie++;
        // A proxy is registered as the object it stands for: the registration
        // shares the proxy's stub (with a reference of its own) and lets go of
        // the proxy, so that no call through it needs this thread.
        IUnknown* proxy = nullptr;
        Kr70ProxyStub* stub = ProxiedStubLocked(target);
        if (stub != nullptr)
        {
            ++stub->refs;
            proxy = static_cast<IUnknown*>(target);
        }
        else
        {
            stub = CreateStubLocked(apartment, static_cast<IUnknown*>(target));
        }
        registrations.byCookie.emplace(cookie, Registration{stub, riid});
        *pdwCookie = cookie;
        lock.unlock();
        if (proxy != nullptr)
            proxy->Release();
        return S_OK;
    }

    HRESULT RevokeInterfaceFromGlobal(DWORD dwCookie) override
    {
        const std::shared_ptr<ThreadState> me = CurrentThreadShared();
        Kernel& k = TheKernel();
        Kr70ProxyStub* stub = nullptr;
        {
            Lock lock(k.mutex);
            Registration* found = nullptr;
            if (const HRESULT hr = FindLocked(*me, dwCookie, found); FAILED(hr))
                return hr;
            stub = found->stub;
            TheRegistrations().byCookie.erase(dwCookie);
        }
        Kr70ProxyStubRelease(stub);
        return S_OK;
    }

    HRESULT GetInterfaceFromGlobal(DWORD dwCookie, REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_INVALIDARG;
        *ppv = nullptr;
        const std::shared_ptr<ThreadState> me = CurrentThreadShared();
        Kernel& k = TheKernel();
        Kr70ProxyStub* stub = nullptr;
        IUnknown* target = nullptr;
        bool direct = false;
        bool sameInterface = false;
        {
            Lock lock(k.mutex);
            Registration* found = nullptr;
            if (const HRESULT hr = FindLocked(*me, dwCookie, found); FAILED(hr))
                return hr;
            stub = found->stub;
            sameInterface = IsEqualIID(riid, found->iid);
            const std::shared_ptr<Apartment>& apartment = stub->apartment;
            if (stub->target == nullptr || (apartment && !apartment->alive))
                return RPC_E_DISCONNECTED;
            target = stub->target;
            direct = !apartment || apartment == ApartmentOfLocked(*me);
            ++stub->refs; // kept while we use it, against a concurrent revocation
        }

        HRESULT hr = S_OK;
        const Kr70ProxyFactory factory = direct ? nullptr : FindProxyFactory(riid);
        if (factory == nullptr)
        {
            // Same apartment, free-threaded registration, or no proxy for the
            // interface (treated as free-threaded): the object's own pointer.
            hr = target->QueryInterface(riid, ppv);
        }
        else if (sameInterface)
        {
            *ppv = factory(stub);
            hr = *ppv != nullptr ? S_OK : E_OUTOFMEMORY;
        }
        else
        {
            hr = Kr70ProxyStubQueryInterface(stub, riid, ppv);
        }
        Kr70ProxyStubRelease(stub);
        if (FAILED(hr))
            *ppv = nullptr;
        return hr;
    }
};

GlobalInterfaceTable& TheTable()
{
    static GlobalInterfaceTable* table = new GlobalInterfaceTable();
    return *table;
}

// Class object of CLSID_StdGlobalInterfaceTable: every instance is the one table.
class GlobalInterfaceTableFactory final : public kr70::com::StaticComObject<IClassFactory>
{
public:
    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (pUnkOuter != nullptr)
            return CLASS_E_NOAGGREGATION;
        return TheTable().QueryInterface(riid, ppv);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

} // namespace

Kr70ProxyFactory FindProxyFactory(REFIID riid)
{
    ProxyFactories& factories = TheProxyFactories();
    {
        Threading::CMutexLock lock(factories.mutex);
        for (const auto& [iid, factory] : factories.entries)
        {
            if (IsEqualIID(iid, riid))
                return factory;
        }
    }
    if (IsEqualIID(riid, IID_IUnknown))
        return &Kr70MakeProxy<IUnknown, UnknownProxy>;
    return nullptr;
}

} // namespace kr70::threads

using namespace kr70::threads;

IGlobalInterfaceTable* Kr70GetGlobalInterfaceTable() noexcept
{
    return &TheTable();
}

HRESULT Kr70GetGlobalInterfaceTableClassObject(REFIID riid, void** ppv) noexcept
{
    static GlobalInterfaceTableFactory* factory = new GlobalInterfaceTableFactory();
    return factory->QueryInterface(riid, ppv);
}

void Kr70RegisterProxyFactory(REFIID riid, Kr70ProxyFactory factory) noexcept
{
    ProxyFactories& factories = TheProxyFactories();
    Threading::CMutexLock lock(factories.mutex);
    for (auto& [iid, existing] : factories.entries)
    {
        if (IsEqualIID(iid, riid))
        {
            existing = factory;
            return;
        }
    }
    factories.entries.emplace_back(riid, factory);
}
