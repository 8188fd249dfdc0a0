// IUnknown, IClassFactory and the interface-id trait.
//
// Interfaces are abstract classes whose virtual methods are declared in the
// slot order of the interface, after the three IUnknown slots. The id of an
// interface is found through `uuidof<I>()`; an interface declares it with
// KR70_INTERFACE_ID right after its definition:
//
//   struct IFoo : IUnknown { virtual HRESULT Bar() = 0; };
//   KR70_INTERFACE_ID(IFoo, "12345678-1234-1234-1234-123456789ABC")
#pragma once

#include "Platform/WinTypes.h"

template <class I>
struct InterfaceIdOf; // specialised by KR70_INTERFACE_ID; no id means no QueryInterface by type

template <class I>
constexpr const IID& uuidof()
{
    return InterfaceIdOf<I>::value;
}

#define KR70_INTERFACE_ID(Interface, text)                                                                             \
    template <>                                                                                                        \
    struct InterfaceIdOf<Interface>                                                                                    \
    {                                                                                                                  \
        static constexpr IID value = MakeGuid(text);                                                                   \
    };                                                                                                                 \
    inline constexpr IID IID_##Interface = MakeGuid(text);

struct IUnknown
{
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    // Typed query: p->QueryInterface(&pFoo).
    template <class Q>
    HRESULT QueryInterface(Q** pp)
    {
        return QueryInterface(uuidof<Q>(), reinterpret_cast<void**>(pp));
    }

protected:
    ~IUnknown() = default;
};
KR70_INTERFACE_ID(IUnknown, "00000000-0000-0000-C000-000000000046")

struct IClassFactory : IUnknown
{
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(BOOL fLock) = 0;

protected:
    ~IClassFactory() = default;
};
KR70_INTERFACE_ID(IClassFactory, "00000001-0000-0000-C000-000000000046")

// The dual interfaces carry the seven IDispatch slots; nothing in the system
// binds late, so implementations answer E_NOTIMPL (see ComObject.h).
using DISPID = LONG;
using LCID = DWORD;
struct ITypeInfo;
struct DISPPARAMS;
struct EXCEPINFO;
struct tagVARIANT;

struct IDispatch : IUnknown
{
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                           tagVARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;

protected:
    ~IDispatch() = default;
};
KR70_INTERFACE_ID(IDispatch, "00020400-0000-0000-C000-000000000046")

// COM task memory (out-texts of the registry look-ups, for example).
void* CoTaskMemAlloc(SIZE_T size);
void* CoTaskMemRealloc(void* p, SIZE_T size);
void CoTaskMemFree(void* p);
