// COM objects in the style of the usual template library: one reference-count
// base for every COM object of the project, the interface map, plain and
// aggregated objects, creators, the class factory and the E_NOTIMPL IDispatch
// half of dual interfaces.
//
//   class CThing : public CComObjectRootEx<CComSingleThreadModel>,
//                  public CComCoClass<CThing, &CLSID_Thing>,
//                  public IDispatchImpl<IThing>,
//                  public IOther
//   {
//   public:
//       DECLARE_REGISTRY_SCRIPT(ThingScript)
//       BEGIN_COM_MAP(CThing)
//           COM_INTERFACE_ENTRY(IThing)          // the first entry also answers IUnknown
//           COM_INTERFACE_ENTRY2(IDispatch, IThing)
//           COM_INTERFACE_ENTRY(IOther)
//       END_COM_MAP()
//       HRESULT FinalConstruct();                 // optional
//       void FinalRelease();                      // optional
//   };
//
// Creation (CComCreator): allocation and construction (any failure:
// E_OUTOFMEMORY; construction locks the library's module for the object's
// lifetime), FinalConstruct, then QueryInterface for the interface asked.
// When FinalConstruct or the query fails the object is destroyed (which runs
// FinalRelease, as every destruction does) and the failure is returned. During
// FinalConstruct of a plain object the reference count is held one higher, so
// that the object may hand out and release references to itself. An exception
// escaping FinalConstruct is answered with E_FAIL.
//
// Aggregation: CComAggObject holds the class as a contained object whose
// IUnknown methods delegate to the outer unknown; the aggregate's own
// (non-delegating) IUnknown is what the outer object keeps.
//
// Objects of CComSingleThreadModel count references without atomic
// operations: they belong to one apartment. CComMultiThreadModel counts with
// atomic operations.
#pragma once

#include "Platform/AtlModule.h"
#include "Platform/ObjBase.h"
#include "Platform/Unknwn.h"

#include <atomic>

// Reference counting policies.
class CComSingleThreadModel
{
public:
    static ULONG Increment(LONG* p) noexcept { return static_cast<ULONG>(++*p); }
    static ULONG Decrement(LONG* p) noexcept { return static_cast<ULONG>(--*p); }
};

class CComMultiThreadModel
{
public:
    static ULONG Increment(LONG* p) noexcept { return static_cast<ULONG>(std::atomic_ref<LONG>(*p).fetch_add(1) + 1); }
    static ULONG Decrement(LONG* p) noexcept { return static_cast<ULONG>(std::atomic_ref<LONG>(*p).fetch_sub(1) - 1); }
};

using CComObjectThreadModel = CComSingleThreadModel;

// The count an object carries while it is being destroyed, so that references
// taken and dropped by FinalRelease cannot destroy it a second time.
constexpr LONG Kr70DestroyingReferenceCount = -(0x7FFFFFFF / 2);
using CComGlobalsThreadModel = CComMultiThreadModel;

// One entry of an interface map. A simple entry casts the object to the
// interface; a function entry (COM_INTERFACE_ENTRY_FUNC) decides at run time.
using _ATL_CREATORARGFUNC = HRESULT (*)(void* pv, REFIID riid, void** ppv, DWORD_PTR dw);
struct _ATL_INTMAP_ENTRY
{
    const IID* piid;            // null: a blind function entry (or, with no function, the end)
    IUnknown* (*cast)(void* p); // simple entry: the interface pointer of the object p
    _ATL_CREATORARGFUNC func;   // function entry: called with the object, the id asked and dw
    DWORD_PTR dw;
};

class CComObjectRootBase
{
public:
    // Hooks run by the creators; a class hides them with its own.
    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}
    void SetVoid(void*) noexcept {}
    void InternalFinalConstructAddRef() noexcept {}
    void InternalFinalConstructRelease() noexcept {}

    // Walks an interface map in order: IUnknown is answered by the first
    // entry; a matching simple entry hands out its interface with a
    // reference; a matching function entry's answer stands when it succeeds
    // or when it is not blind. E_NOINTERFACE when nothing answers.
    static HRESULT InternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid,
                                          void** ppvObject) noexcept;

    ULONG OuterAddRef() { return m_pOuterUnknown->AddRef(); }
    ULONG OuterRelease() { return m_pOuterUnknown->Release(); }
    HRESULT OuterQueryInterface(REFIID iid, void** ppvObject) { return m_pOuterUnknown->QueryInterface(iid, ppvObject); }

    LONG m_dwRef = 0;
    IUnknown* m_pOuterUnknown = nullptr; // the controlling unknown of a contained object
};

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase
{
public:
    using _ThreadModel = ThreadModel;

    ULONG InternalAddRef() noexcept { return ThreadModel::Increment(&m_dwRef); }
    ULONG InternalRelease() noexcept { return ThreadModel::Decrement(&m_dwRef); }
};

// Interface map. The entries are tested in their order.
#define BEGIN_COM_MAP(x)                                                                                               \
public:                                                                                                                \
    using _ComMapClass = x;                                                                                            \
    IUnknown* _GetRawUnknown() noexcept { return _GetEntries()[0].cast(static_cast<void*>(this)); }                     \
    HRESULT _InternalQueryInterface(REFIID iid, void** ppvObject) noexcept                                             \
    {                                                                                                                  \
        return CComObjectRootBase::InternalQueryInterface(static_cast<void*>(this), _GetEntries(), iid, ppvObject);    \
    }                                                                                                                  \
    static const _ATL_INTMAP_ENTRY* _GetEntries() noexcept                                                             \
    {                                                                                                                  \
        static constexpr _ATL_INTMAP_ENTRY _entries[] = {

#define KR70_COM_CAST(x, x2)                                                                                           \
    [](void* p) noexcept -> IUnknown* { return static_cast<x*>(static_cast<x2*>(static_cast<_ComMapClass*>(p))); }

// The interface x, found by its trait id.
#define COM_INTERFACE_ENTRY(x) {&uuidof<x>(), KR70_COM_CAST(x, x), nullptr, 0},
// The interface x with the given id.
#define COM_INTERFACE_ENTRY_IID(iid, x) {&(iid), KR70_COM_CAST(x, x), nullptr, 0},
// The interface x reached through the base x2 (x inherited more than once, IDispatch for example).
#define COM_INTERFACE_ENTRY2(x, x2) {&uuidof<x>(), KR70_COM_CAST(x, x2), nullptr, 0},
#define COM_INTERFACE_ENTRY2_IID(iid, x, x2) {&(iid), KR70_COM_CAST(x, x2), nullptr, 0},
// func(pv = the object, riid, ppv, dw) decides; it sets *ppv and adds the reference itself.
#define COM_INTERFACE_ENTRY_FUNC(iid, dw, func) {&(iid), nullptr, func, dw},
#define COM_INTERFACE_ENTRY_FUNC_BLIND(dw, func) {nullptr, nullptr, func, dw},

#define END_COM_MAP()                                                                                                  \
    {nullptr, nullptr, nullptr, 0}                                                                                     \
    }                                                                                                                  \
    ;                                                                                                                  \
    return _entries;                                                                                                   \
    }                                                                                                                  \
    ULONG AddRef() override = 0;                                                                                       \
    ULONG Release() override = 0;                                                                                      \
    HRESULT QueryInterface(REFIID, void**) override = 0;                                                               \
    template <class Q>                                                                                                 \
    HRESULT QueryInterface(Q** pp)                                                                                     \
    {                                                                                                                  \
        return QueryInterface(uuidof<Q>(), reinterpret_cast<void**>(pp));                                              \
    }

// A plain (not aggregated) object; created with a reference count of 0.
template <class Base>
class CComObject : public Base
{
public:
    using _BaseClass = Base;

    explicit CComObject(void* = nullptr) { Kr70LockModule(); }
    virtual ~CComObject()
    {
        this->m_dwRef = Kr70DestroyingReferenceCount;
        this->FinalRelease();
        Kr70UnlockModule();
    }

    ULONG AddRef() override { return this->InternalAddRef(); }
    ULONG Release() override
    {
        const ULONG count = this->InternalRelease();
        if (count == 0)
            delete this;
        return count;
    }
    HRESULT QueryInterface(REFIID iid, void** ppvObject) override { return this->_InternalQueryInterface(iid, ppvObject); }
    template <class Q>
    HRESULT QueryInterface(Q** pp)
    {
        return QueryInterface(uuidof<Q>(), reinterpret_cast<void**>(pp));
    }

    void InternalFinalConstructAddRef() noexcept { this->InternalAddRef(); }
    void InternalFinalConstructRelease() noexcept { this->InternalRelease(); }

    // Creates the object with FinalConstruct run and a reference count of 0.
    static HRESULT CreateInstance(CComObject<Base>** pp) noexcept;
};

// As CComObject, without the module lock (class factories).
template <class Base>
class CComObjectNoLock : public Base
{
public:
    explicit CComObjectNoLock(void* = nullptr) {}
    virtual ~CComObjectNoLock()
    {
        this->m_dwRef = Kr70DestroyingReferenceCount;
        this->FinalRelease();
    }

    ULONG AddRef() override { return this->InternalAddRef(); }
    ULONG Release() override
    {
        const ULONG count = this->InternalRelease();
        if (count == 0)
            delete this;
        return count;
    }
    HRESULT QueryInterface(REFIID iid, void** ppvObject) override { return this->_InternalQueryInterface(iid, ppvObject); }
};

// The class inside an aggregate: its IUnknown methods go to the outer unknown.
template <class Base>
class CComContainedObject : public Base
{
public:
    explicit CComContainedObject(void* pv) noexcept { this->m_pOuterUnknown = static_cast<IUnknown*>(pv); }

    ULONG AddRef() override { return this->OuterAddRef(); }
    ULONG Release() override { return this->OuterRelease(); }
    HRESULT QueryInterface(REFIID iid, void** ppvObject) override { return this->OuterQueryInterface(iid, ppvObject); }
    template <class Q>
    HRESULT QueryInterface(Q** pp)
    {
        return QueryInterface(uuidof<Q>(), reinterpret_cast<void**>(pp));
    }
    IUnknown* GetControllingUnknown() noexcept { return this->m_pOuterUnknown; }
};

// An aggregated object: this object is the inner, non-delegating unknown; its
// contained class answers the other interfaces and delegates IUnknown to the outer.
template <class contained>
class CComAggObject : public IUnknown, public CComObjectRootEx<typename contained::_ThreadModel>
{
public:
    explicit CComAggObject(void* pv) : m_contained(pv) { Kr70LockModule(); }
    virtual ~CComAggObject()
    {
        this->m_dwRef = Kr70DestroyingReferenceCount;
        FinalRelease();
        Kr70UnlockModule();
    }

    HRESULT FinalConstruct() { return m_contained.FinalConstruct(); }
    void FinalRelease() { m_contained.FinalRelease(); }
    void SetVoid(void* pv) noexcept { m_contained.SetVoid(pv); }

    ULONG AddRef() override { return this->InternalAddRef(); }
    ULONG Release() override
    {
        const ULONG count = this->InternalRelease();
        if (count == 0)
            delete this;
        return count;
    }
    HRESULT QueryInterface(REFIID iid, void** ppvObject) override
    {
        if (!ppvObject)
            return E_POINTER;
        *ppvObject = nullptr;
        if (IsEqualIID(iid, IID_IUnknown))
        {
            *ppvObject = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return m_contained._InternalQueryInterface(iid, ppvObject);
    }

    CComContainedObject<contained> m_contained;
};

// Plain or aggregated, decided at creation: without an outer unknown the
// object controls itself.
template <class contained>
class CComPolyObject : public IUnknown, public CComObjectRootEx<typename contained::_ThreadModel>
{
public:
    explicit CComPolyObject(void* pv)
        : m_plain(pv == nullptr), m_contained(pv ? pv : static_cast<void*>(static_cast<IUnknown*>(this)))
    {
        Kr70LockModule();
    }
    virtual ~CComPolyObject()
    {
        this->m_dwRef = Kr70DestroyingReferenceCount;
        FinalRelease();
        Kr70UnlockModule();
    }

    HRESULT FinalConstruct() { return m_contained.FinalConstruct(); }
    void FinalRelease() { m_contained.FinalRelease(); }
    void SetVoid(void* pv) noexcept { m_contained.SetVoid(pv); }
    void InternalFinalConstructAddRef() noexcept
    {
        if (m_plain)
            this->InternalAddRef();
    }
    void InternalFinalConstructRelease() noexcept
    {
        if (m_plain)
            this->InternalRelease();
    }

    ULONG AddRef() override { return this->InternalAddRef(); }
    ULONG Release() override
    {
        const ULONG count = this->InternalRelease();
        if (count == 0)
            delete this;
        return count;
    }
    HRESULT QueryInterface(REFIID iid, void** ppvObject) override
    {
        if (!ppvObject)
            return E_POINTER;
        *ppvObject = nullptr;
        if (IsEqualIID(iid, IID_IUnknown))
        {
            *ppvObject = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return m_contained._InternalQueryInterface(iid, ppvObject);
    }

    bool m_plain;
    CComContainedObject<contained> m_contained;
};

// Creators.
template <class T>
class CComCreator
{
public:
    static HRESULT CreateInstance(void* pv, REFIID riid, void** ppv) noexcept
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        T* p = nullptr;
        try
        {
            p = new T(pv);
        }
        catch (...)
        {
            return E_OUTOFMEMORY;
        }
        p->SetVoid(pv);
        p->InternalFinalConstructAddRef();
        HRESULT hr = E_FAIL;
        try
        {
            hr = p->FinalConstruct();
        }
        catch (...)
        {
            hr = E_FAIL;
        }
        p->InternalFinalConstructRelease();
        if (SUCCEEDED(hr))
            hr = p->QueryInterface(riid, ppv);
        if (FAILED(hr))
            delete p;
        return hr;
    }
};

// T1 without an outer unknown, T2 with one.
template <class T1, class T2>
class CComCreator2
{
public:
    static HRESULT CreateInstance(void* pv, REFIID riid, void** ppv) noexcept
    {
        return pv == nullptr ? T1::CreateInstance(nullptr, riid, ppv) : T2::CreateInstance(pv, riid, ppv);
    }
};

template <HRESULT hr>
class CComFailCreator
{
public:
    static HRESULT CreateInstance(void*, REFIID, void** ppv) noexcept
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        return hr;
    }
};

template <class Base>
HRESULT CComObject<Base>::CreateInstance(CComObject<Base>** pp) noexcept
{
    if (!pp)
        return E_POINTER;
    *pp = nullptr;
    CComObject<Base>* p = nullptr;
    try
    {
        p = new CComObject<Base>();
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    p->SetVoid(nullptr);
    p->InternalFinalConstructAddRef();
    HRESULT hr = E_FAIL;
    try
    {
        hr = p->FinalConstruct();
    }
    catch (...)
    {
        hr = E_FAIL;
    }
    p->InternalFinalConstructRelease();
    if (FAILED(hr))
    {
        delete p;
        return hr;
    }
    *pp = p;
    return hr;
}

#define DECLARE_AGGREGATABLE(x)                                                                                        \
public:                                                                                                                \
    using _CreatorClass = CComCreator2<CComCreator<CComObject<x>>, CComCreator<CComAggObject<x>>>;
#define DECLARE_NOT_AGGREGATABLE(x)                                                                                    \
public:                                                                                                                \
    using _CreatorClass = CComCreator2<CComCreator<CComObject<x>>, CComFailCreator<CLASS_E_NOAGGREGATION>>;
#define DECLARE_ONLY_AGGREGATABLE(x)                                                                                   \
public:                                                                                                                \
    using _CreatorClass = CComCreator2<CComFailCreator<E_FAIL>, CComCreator<CComAggObject<x>>>;
#define DECLARE_POLY_AGGREGATABLE(x)                                                                                   \
public:                                                                                                                \
    using _CreatorClass = CComCreator<CComPolyObject<x>>;

// The standard class factory: creates through the class's creator.
// Aggregation needs IUnknown as the interface asked (else CLASS_E_NOAGGREGATION).
class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComMultiThreadModel>
{
public:
    BEGIN_COM_MAP(CComClassFactory)
    COM_INTERFACE_ENTRY(IClassFactory)
    END_COM_MAP()

    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override
    {
        if (!ppvObject)
            return E_POINTER;
        *ppvObject = nullptr;
        if (pUnkOuter && !IsEqualIID(riid, IID_IUnknown))
            return CLASS_E_NOAGGREGATION;
        return m_pfnCreateInstance ? m_pfnCreateInstance(pUnkOuter, riid, ppvObject) : E_UNEXPECTED;
    }
    HRESULT LockServer(BOOL fLock) override
    {
        if (fLock)
            Kr70LockModule();
        else
            Kr70UnlockModule();
        return S_OK;
    }
    // The creation function arrives as the creator's pv.
    void SetVoid(void* pv) noexcept { m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC*>(pv); }

    _ATL_CREATORFUNC* m_pfnCreateInstance = nullptr;
};

#define DECLARE_CLASSFACTORY()                                                                                         \
public:                                                                                                                \
    using _ClassFactoryCreatorClass = CComCreator<CComObjectNoLock<CComClassFactory>>;

// A creatable class: class id, class factory and (by default) aggregatable creation.
template <class T, const CLSID* pclsid = &CLSID_NULL>
class CComCoClass
{
public:
    DECLARE_CLASSFACTORY()
    DECLARE_AGGREGATABLE(T)

    static const CLSID& GetObjectCLSID() noexcept { return *pclsid; }

    template <class Q>
    static HRESULT CreateInstance(IUnknown* punkOuter, Q** pp) noexcept
    {
        return T::_CreatorClass::CreateInstance(punkOuter, uuidof<Q>(), reinterpret_cast<void**>(pp));
    }
    template <class Q>
    static HRESULT CreateInstance(Q** pp) noexcept
    {
        return T::_CreatorClass::CreateInstance(nullptr, uuidof<Q>(), reinterpret_cast<void**>(pp));
    }
};

// The IDispatch half of a dual interface: nothing binds late in this system,
// so every method answers E_NOTIMPL (out pointers cleared). The type-library
// arguments are accepted for the declarations' sake and not used.
template <class T, const IID* piid = &uuidof<T>(), const GUID* plibid = &GUID_NULL, WORD wMajor = 1, WORD wMinor = 0>
class IDispatchImpl : public T
{
public:
    HRESULT GetTypeInfoCount(UINT* pctinfo) override
    {
        if (pctinfo)
            *pctinfo = 0;
        return E_NOTIMPL;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override
    {
        if (ppTInfo)
            *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, tagVARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
};

// The class factory of T, for a class table that is not an object map (the
// platform's own classes: Kr70RegisterBuiltinClass(CLSID_X, &Kr70GetClassObject<CX>)).
template <class T>
HRESULT Kr70GetClassObject(REFIID riid, void** ppv) noexcept
{
    return T::_ClassFactoryCreatorClass::CreateInstance(reinterpret_cast<void*>(&T::_CreatorClass::CreateInstance), riid,
                                                        ppv);
}
