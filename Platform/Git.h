// The global interface table and the cross-apartment proxies.
//
// RegisterInterfaceInGlobal keeps a reference to the interface for the
// registering apartment. GetInterfaceFromGlobal answers:
// - in the registering apartment (or for a registration made in the
//   multithreaded apartment): the object's own interface, with a reference;
// - in another apartment, for an interface with a registered proxy factory: a
//   proxy. Each call through it is posted to the owner thread's queue and runs
//   when that thread pumps messages; the caller waits for the result, serving
//   its own messages meanwhile when it is a single-threaded apartment itself
//   (so that calls back into it get through; keyboard and mouse input stays
//   queued, a WM_QUIT is kept and posted again after the call). A call whose
//   apartment has closed, or closes before serving it, returns
//   RPC_E_DISCONNECTED; an exception leaving the called method returns
//   RPC_E_SERVERFAULT.
// - in another apartment, for an interface without a proxy factory: the
//   object's own interface. Such interfaces are treated as free-threaded:
//   their methods run on the calling thread.
//
// A proxy registered in the table stands for the object behind it: fetched
// anywhere, the registration gives what a fetch of the object's own
// registration gives (the object itself in its apartment, a proxy straight
// to its owner thread elsewhere), so that calls never pass through the thread
// that registered the proxy.
//
// Proxies forward QueryInterface to the owner thread (the answer is again a
// proxy when a factory exists for the asked interface). They do not keep COM
// identity (two proxies of one object are different IUnknowns) and they pass
// interface pointers given as arguments through unwrapped.
//
// Every function of the table requires an initialized COM apartment on the
// calling thread (CO_E_NOTINITIALIZED otherwise).
#pragma once

#include "Platform/Unknwn.h"
#include "Platform/WinTypes.h"

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

struct IGlobalInterfaceTable : IUnknown
{
    // E_INVALIDARG for a null interface or cookie pointer; the result of the
    // QueryInterface for `riid` when the object refuses it.
    virtual HRESULT RegisterInterfaceInGlobal(IUnknown* pUnk, REFIID riid, DWORD* pdwCookie) = 0;
    // E_INVALIDARG for cookie 0 or a cookie not (or no longer) registered.
    virtual HRESULT RevokeInterfaceFromGlobal(DWORD dwCookie) = 0;
    // `*ppv` is null on failure: E_INVALIDARG for cookie 0 or an unknown
    // cookie, RPC_E_DISCONNECTED when the registering apartment has closed.
    virtual HRESULT GetInterfaceFromGlobal(DWORD dwCookie, REFIID riid, void** ppv) = 0;

protected:
    ~IGlobalInterfaceTable() = default;
};
KR70_INTERFACE_ID(IGlobalInterfaceTable, "00000146-0000-0000-C000-000000000046")

inline constexpr CLSID CLSID_StdGlobalInterfaceTable = MakeGuid("00000323-0000-0000-C000-000000000046");

// The process-wide table, with a reference for the caller (the table lives as
// long as the process; Release never destroys it).
IGlobalInterfaceTable* Kr70GetGlobalInterfaceTable() noexcept;

// Class object of CLSID_StdGlobalInterfaceTable for the COM runtime's table of
// built-in classes: an IClassFactory whose instances are the process-wide table.
HRESULT Kr70GetGlobalInterfaceTableClassObject(REFIID riid, void** ppv) noexcept;

// ---- Proxy machinery -------------------------------------------------------------------------
// The apartment side of one interface pointer reachable from other
// apartments: it holds the pointer and its owner apartment. Opaque.
struct Kr70ProxyStub;

// Runs `thunk(context, target)` on the stub's owner thread (directly when
// called there) and returns its result; see the file comment.
// An exception thrown by a window procedure that the waiting caller served
// meanwhile comes out of here once the call has finished.
HRESULT Kr70ProxyStubInvoke(Kr70ProxyStub* stub, HRESULT (*thunk)(void* context, IUnknown* target),
                            void* context);
void Kr70ProxyStubAddRef(Kr70ProxyStub* stub) noexcept;
// A proxy's own reference on its stub, taken by its constructor and given
// back by its destructor. While it lives, the table knows `proxy` (the
// proxy's interface pointer) as standing for the stub's object, so that a
// registration of the proxy refers to that object in its own apartment
// instead of to the proxy in the registering one.
void Kr70ProxyStubAttachProxy(Kr70ProxyStub* stub, const void* proxy) noexcept;
void Kr70ProxyStubDetachProxy(Kr70ProxyStub* stub, const void* proxy) noexcept;
// The last release lets go of the target on its owner thread (later, when
// released elsewhere; never when the apartment has closed).
void Kr70ProxyStubRelease(Kr70ProxyStub* stub) noexcept;
// QueryInterface on the owner thread; a proxy when a factory for `riid` exists.
HRESULT Kr70ProxyStubQueryInterface(Kr70ProxyStub* stub, REFIID riid, void** ppv);

// Makes a proxy for the stub's interface with one reference and returns it as
// that interface's pointer (null when out of memory). It takes its own
// reference on the stub.
using Kr70ProxyFactory = void* (*)(Kr70ProxyStub* stub);

// Registers the proxy factory for an interface id (a later registration
// replaces an earlier one). IUnknown has a built-in one.
void Kr70RegisterProxyFactory(REFIID riid, Kr70ProxyFactory factory) noexcept;

// Base of a hand-written proxy for interface I. A proxy is a few lines:
//
//   class CFooProxy final : public Kr70Proxy<IFoo>
//   {
//   public:
//       using Kr70Proxy::Kr70Proxy;
//       HRESULT Bar(LONG a, BSTR* out) override { return Call(&IFoo::Bar, a, out); }
//   };
//   ... Kr70RegisterProxy<IFoo, CFooProxy>();   // once, before the first fetch
//
// IUnknown's three methods are done here; reference counting is thread-safe.
template <class I>
class Kr70Proxy : public I
{
public:
    explicit Kr70Proxy(Kr70ProxyStub* stub) noexcept : m_stub(stub)
    {
        Kr70ProxyStubAttachProxy(stub, static_cast<I*>(this));
    }
    Kr70Proxy(const Kr70Proxy&) = delete;
    Kr70Proxy& operator=(const Kr70Proxy&) = delete;
    virtual ~Kr70Proxy() { Kr70ProxyStubDetachProxy(m_stub, static_cast<I*>(this)); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (IsEqualIID(riid, uuidof<I>()) || IsEqualIID(riid, uuidof<IUnknown>()))
        {
            *ppv = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        return Kr70ProxyStubQueryInterface(m_stub, riid, ppv);
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG refs = --m_refs;
        if (refs == 0)
            delete this;
        return refs;
    }

protected:
    // Runs `method(args...)` on the owner's object, on the owner's thread.
    template <class... Params, class... Args>
    HRESULT Call(HRESULT (I::*method)(Params...), Args&&... args)
    {
        auto invoke = [&](IUnknown* target) -> HRESULT {
            return (static_cast<I*>(target)->*method)(std::forward<Args>(args)...);
        };
        return Kr70ProxyStubInvoke(m_stub, &Thunk<decltype(invoke)>, &invoke);
    }

private:
    template <class F>
    static HRESULT Thunk(void* context, IUnknown* target)
    {
        return (*static_cast<F*>(context))(target);
    }

    Kr70ProxyStub* m_stub;
    std::atomic<ULONG> m_refs{1};
};

template <class I, class P>
void* Kr70MakeProxy(Kr70ProxyStub* stub)
{
    static_assert(std::is_base_of_v<Kr70Proxy<I>, P>, "a proxy derives from Kr70Proxy<I>");
    P* proxy = new (std::nothrow) P(stub);
    return proxy == nullptr ? nullptr : static_cast<I*>(proxy);
}

template <class I, class P>
void Kr70RegisterProxy() noexcept
{
    Kr70RegisterProxyFactory(uuidof<I>(), &Kr70MakeProxy<I, P>);
}
