// Non-throwing COM helpers in the style of the template library: CComPtr,
// CComQIPtr, CComBSTR and CComVariant. Failures come back as HRESULTs (or a
// null / unchanged object); nothing here throws, except what std::bad_alloc
// raises for the rare standard containers.
//
// Calling through a null CComPtr is a programming error (asserted in debug
// builds), unlike _com_ptr_t, which raises _com_error(E_POINTER).
#pragma once

#include "Platform/OleAuto.h"
#include "Platform/Unknwn.h"
#include "Platform/WinTypes.h"

#include <cassert>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

// Implemented by the COM runtime (Platform/ObjBase.h).
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);

template <class T>
class CComPtr
{
public:
    CComPtr() noexcept = default;
    CComPtr(std::nullptr_t) noexcept {}
    CComPtr(T* p) noexcept : p(p)
    {
        if (p)
            p->AddRef();
    }
    CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
    CComPtr(CComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
    ~CComPtr() { Release(); }

    CComPtr& operator=(T* q) noexcept
    {
        if (p != q)
        {
            if (q)
                q->AddRef();
            T* old = p;
            p = q;
            if (old)
                old->Release();
        }
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) noexcept { return operator=(other.p); }
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        if (this != std::addressof(other))
        {
            Release();
            p = other.p;
            other.p = nullptr;
        }
        return *this;
    }
    CComPtr& operator=(std::nullptr_t) noexcept
    {
        Release();
        return *this;
    }

    operator T*() const noexcept { return p; }
    T& operator*() const noexcept
    {
        assert(p != nullptr);
        return *p;
    }
    T* operator->() const noexcept
    {
        assert(p != nullptr);
        return p;
    }
    // For out-parameters: the pointer must be empty (asserted in debug builds).
    T** operator&() noexcept
    {
        assert(p == nullptr);
        return &p;
    }
    bool operator!() const noexcept { return p == nullptr; }
    bool operator==(std::nullptr_t) const noexcept { return p == nullptr; }
    bool operator!=(std::nullptr_t) const noexcept { return p != nullptr; }
    bool operator==(T* q) const noexcept { return p == q; }
    bool operator!=(T* q) const noexcept { return p != q; }

    void Release() noexcept
    {
        if (T* old = p)
        {
            p = nullptr;
            old->Release();
        }
    }
    void Attach(T* q) noexcept
    {
        Release();
        p = q;
    }
    T* Detach() noexcept
    {
        T* old = p;
        p = nullptr;
        return old;
    }
    HRESULT CopyTo(T** pp) const noexcept
    {
        if (!pp)
            return E_POINTER;
        *pp = p;
        if (p)
            p->AddRef();
        return S_OK;
    }
    template <class Q>
    HRESULT QueryInterface(Q** pp) const noexcept
    {
        if (!pp)
            return E_POINTER;
        *pp = nullptr;
        if (!p)
            return E_POINTER;
        return p->QueryInterface(uuidof<Q>(), reinterpret_cast<void**>(pp));
    }
    // Same object identity (compares the IUnknown of both).
    bool IsEqualObject(IUnknown* other) const noexcept
    {
        if (!p || !other)
            return static_cast<IUnknown*>(p) == other;
        IUnknown* a = nullptr;
        IUnknown* b = nullptr;
        p->QueryInterface(uuidof<IUnknown>(), reinterpret_cast<void**>(&a));
        other->QueryInterface(uuidof<IUnknown>(), reinterpret_cast<void**>(&b));
        const bool same = a != nullptr && a == b;
        if (a)
            a->Release();
        if (b)
            b->Release();
        return same;
    }
    HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* pOuter = nullptr, DWORD dwClsContext = 0x17 /* CLSCTX_ALL */) noexcept
    {
        Release();
        return ::CoCreateInstance(clsid, pOuter, dwClsContext, uuidof<T>(), reinterpret_cast<void**>(&p));
    }
    HRESULT CoCreateInstance(LPCOLESTR progId, IUnknown* pOuter = nullptr, DWORD dwClsContext = 0x17) noexcept
    {
        if (!progId)
            return E_INVALIDARG;
        CLSID clsid{};
        const HRESULT hr = progId[0] == u'{' ? ::CLSIDFromString(progId, &clsid) : ::CLSIDFromProgID(progId, &clsid);
        if (FAILED(hr))
            return hr;
        return CoCreateInstance(clsid, pOuter, dwClsContext);
    }

    T* p = nullptr;
};

// A CComPtr that asks QueryInterface when given another interface.
template <class T>
class CComQIPtr : public CComPtr<T>
{
public:
    CComQIPtr() noexcept = default;
    CComQIPtr(std::nullptr_t) noexcept {}
    CComQIPtr(T* q) noexcept : CComPtr<T>(q) {}
    CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<T>(other.p) {}
    template <class Q>
        requires(!std::is_same_v<Q, T> && std::is_base_of_v<IUnknown, Q>)
    CComQIPtr(Q* q) noexcept
    {
        if (q)
            q->QueryInterface(uuidof<T>(), reinterpret_cast<void**>(&this->p));
    }
    CComQIPtr& operator=(T* q) noexcept
    {
        CComPtr<T>::operator=(q);
        return *this;
    }
    CComQIPtr& operator=(const CComQIPtr& other) noexcept
    {
        CComPtr<T>::operator=(other.p);
        return *this;
    }
    template <class Q>
        requires(!std::is_same_v<Q, T> && std::is_base_of_v<IUnknown, Q>)
    CComQIPtr& operator=(Q* q) noexcept
    {
        T* found = nullptr;
        if (q && FAILED(q->QueryInterface(uuidof<T>(), reinterpret_cast<void**>(&found))))
            found = nullptr;
        this->Attach(found);
        return *this;
    }
};

// Owning BSTR. m_str may be null (an empty text).
class CComBSTR
{
public:
    CComBSTR() noexcept = default;
    explicit CComBSTR(int length) noexcept; // `length` zero characters
    CComBSTR(LPCOLESTR text) noexcept;
    CComBSTR(int length, LPCOLESTR text) noexcept;
    CComBSTR(const CComBSTR& other) noexcept;
    CComBSTR(CComBSTR&& other) noexcept : m_str(other.m_str) { other.m_str = nullptr; }
    ~CComBSTR() { ::SysFreeString(m_str); }

    CComBSTR& operator=(const CComBSTR& other) noexcept;
    CComBSTR& operator=(CComBSTR&& other) noexcept;
    CComBSTR& operator=(LPCOLESTR text) noexcept;

    operator BSTR() const noexcept { return m_str; }
    BSTR* operator&() noexcept { return &m_str; } // the caller overwrites m_str (free it first with Empty)
    bool operator!() const noexcept { return m_str == nullptr; }
    bool operator==(const CComBSTR& other) const noexcept; // by content; null equals empty
    bool operator!=(const CComBSTR& other) const noexcept { return !(*this == other); }

    unsigned int Length() const noexcept { return ::SysStringLen(m_str); }
    unsigned int ByteLength() const noexcept { return ::SysStringByteLen(m_str); }
    BSTR Copy() const noexcept; // a new BSTR for the caller
    HRESULT CopyTo(BSTR* pbstr) const noexcept;
    void Attach(BSTR text) noexcept;
    BSTR Detach() noexcept;
    void Empty() noexcept;
    HRESULT Append(LPCOLESTR text) noexcept;
    HRESULT Append(LPCOLESTR text, int length) noexcept;
    HRESULT Append(const CComBSTR& text) noexcept;
    CComBSTR& operator+=(const CComBSTR& text) noexcept
    {
        Append(text);
        return *this;
    }
    CComBSTR& operator+=(LPCOLESTR text) noexcept
    {
        Append(text);
        return *this;
    }
    HRESULT ToLower() noexcept;
    HRESULT ToUpper() noexcept;

    BSTR m_str = nullptr;
};

// Owning VARIANT without exceptions: failed copies leave VT_ERROR with the
// failure's HRESULT in scode.
class CComVariant : public tagVARIANT
{
public:
    CComVariant() noexcept;
    CComVariant(const VARIANT& src) noexcept;
    CComVariant(const CComVariant& src) noexcept;
    CComVariant(CComVariant&& src) noexcept;
    CComVariant(LPCOLESTR text) noexcept;
    CComVariant(const CComBSTR& text) noexcept;
    CComVariant(bool value) noexcept;
    CComVariant(BYTE value) noexcept;
    CComVariant(char value) noexcept;
    CComVariant(short value) noexcept;
    CComVariant(USHORT value) noexcept;
    CComVariant(LONG value, VARTYPE vt = VT_I4) noexcept; // VT_I4, VT_INT or VT_ERROR
    CComVariant(ULONG value, VARTYPE vt = VT_UI4) noexcept; // VT_UI4 or VT_UINT
    CComVariant(long value) noexcept;      // VT_I8
    CComVariant(unsigned long value) noexcept; // VT_UI8
    CComVariant(float value) noexcept;
    CComVariant(double value, VARTYPE vt = VT_R8) noexcept; // VT_R8 or VT_DATE
    CComVariant(const CY& value) noexcept;
    CComVariant(IUnknown* p) noexcept;
    CComVariant(IDispatch* p) noexcept;
    ~CComVariant();

    CComVariant& operator=(const CComVariant& src) noexcept;
    CComVariant& operator=(CComVariant&& src) noexcept;
    CComVariant& operator=(const VARIANT& src) noexcept;

    bool operator==(const VARIANT& other) const noexcept;
    bool operator!=(const VARIANT& other) const noexcept { return !(*this == other); }
    // Same-type overloads: with only the VARIANT ones, C++20's reversed
    // candidates make `a == b` of two CComVariant ambiguous.
    bool operator==(const CComVariant& other) const noexcept { return *this == static_cast<const VARIANT&>(other); }
    bool operator!=(const CComVariant& other) const noexcept { return !(*this == other); }

    HRESULT Clear() noexcept { return ::VariantClear(this); }
    HRESULT Copy(const VARIANT* src) noexcept;
    HRESULT CopyTo(BSTR* pbstr) const noexcept; // VT_BSTR only; else DISP_E_TYPEMISMATCH
    HRESULT Attach(VARIANT* src) noexcept;      // src becomes VT_EMPTY
    HRESULT Detach(VARIANT* dst) noexcept;      // dst is cleared first; this becomes VT_EMPTY
    HRESULT ChangeType(VARTYPE vt, const VARIANT* src = nullptr) noexcept;
};
