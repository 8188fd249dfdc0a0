// COM support classes: `_bstr_t` (shared BSTR text), `_variant_t` (owning
// VARIANT), `_com_error` (the exception of failed COM calls) and
// `_com_ptr_t<I>` (throwing interface smart pointer, `IFooPtr`).
//
// Failures are raised as `_com_error` through `_com_issue_error`. None of the
// classes lock: an object belongs to one thread at a time, except that copies
// of one `_bstr_t` may live on several threads (the shared count is atomic).
#pragma once

#include "Platform/OleAuto.h"
#include "Platform/Unknwn.h"
#include "Platform/WinTypes.h"

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>

// Implemented by the COM runtime (Platform/ObjBase.h); declared here so that
// `_com_ptr_t::CreateInstance` needs nothing else.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);

class _bstr_t;
class _variant_t;

// ---- _com_error ----------------------------------------------------------------------------------
// Carries a failed HRESULT and the COM error information that explains it.
// Built with no IErrorInfo, it takes over the calling thread's current error
// information (GetErrorInfo), so the description and source of the failure
// travel with the exception. `fAddRef` says whether a given IErrorInfo gets a
// reference of its own (false: the exception takes over the caller's).
class _com_error
{
public:
    explicit _com_error(HRESULT hr, IErrorInfo* perrinfo = nullptr, bool fAddRef = false) noexcept;
    _com_error(const _com_error& other) noexcept;
    _com_error& operator=(const _com_error& other) noexcept;
    virtual ~_com_error();

    HRESULT Error() const noexcept { return m_hresult; }
    WORD WCode() const noexcept; // framework code of a FACILITY_ITF error >= 0x200, else 0
    IErrorInfo* ErrorInfo() const noexcept; // a new reference, or null

    // From the error information; empty texts and GUID_NULL without one.
    _bstr_t Description() const;
    _bstr_t Source() const;
    _bstr_t HelpFile() const;
    DWORD HelpContext() const noexcept;
    ::GUID GUID() const noexcept;

    // The system's text for the HRESULT ("Unspecified error", ...), or
    // "Unknown error 0x8004020D" for codes outside the table. Cached; lives as
    // long as the exception.
    const WCHAR* ErrorMessage() const noexcept;

    static HRESULT WCodeToHRESULT(WORD wCode) noexcept;
    static WORD HRESULTToWCode(HRESULT hr) noexcept;

private:
    HRESULT m_hresult;
    IErrorInfo* m_perrinfo;
    mutable WCHAR* m_pszMsg = nullptr; // ErrorMessage cache (owned)
};

[[noreturn]] void _com_issue_error(HRESULT hr);
// As _com_issue_error, with the error information of `punk` when it says
// (ISupportErrorInfo) that it reports errors for `riid`.
[[noreturn]] void _com_issue_errorex(HRESULT hr, IUnknown* punk, REFIID riid);
[[noreturn]] void _com_raise_error(HRESULT hr, IErrorInfo* perrinfo = nullptr);

// ---- _bstr_t ------------------------------------------------------------------------------------
// One BSTR shared by all copies. There is no copy-on-write: a text changed
// through GetBSTR changes for every copy. A null text and an empty text both
// have length 0 and compare equal; texts compare by UTF-16 code units.
// Allocation failures raise _com_error(E_OUTOFMEMORY).
class _bstr_t
{
public:
    _bstr_t() noexcept = default;
    _bstr_t(const _bstr_t& other) noexcept;
    _bstr_t(_bstr_t&& other) noexcept;
    _bstr_t(const char* utf8);
    _bstr_t(const WCHAR* text);
    // VariantChangeType to VT_BSTR; throws _com_error. (A template only so
    // that `_bstr_t b = variant;` picks _variant_t's conversion unambiguously.)
    template <class V>
        requires std::is_same_v<V, _variant_t>
    _bstr_t(const V& value) : _bstr_t(FromVariant(value))
    {
    }
    _bstr_t(BSTR text, bool fCopy);   // fCopy false: takes ownership of text
    ~_bstr_t();

    _bstr_t& operator=(const _bstr_t& other) noexcept;
    _bstr_t& operator=(_bstr_t&& other) noexcept;
    _bstr_t& operator=(const char* utf8);
    _bstr_t& operator=(const WCHAR* text);
    _bstr_t& operator=(const _variant_t& value);

    _bstr_t& operator+=(const _bstr_t& other);
    _bstr_t operator+(const _bstr_t& other) const;
    friend _bstr_t operator+(const char* a, const _bstr_t& b);
    friend _bstr_t operator+(const WCHAR* a, const _bstr_t& b);

    operator const WCHAR*() const noexcept;
    operator WCHAR*() const noexcept;
    operator const char*() const; // UTF-8, cached until the text changes; null for a null text

    bool operator!() const noexcept; // true only for a null text
    bool operator==(const _bstr_t& other) const noexcept;
    bool operator!=(const _bstr_t& other) const noexcept;
    bool operator<(const _bstr_t& other) const noexcept;
    bool operator>(const _bstr_t& other) const noexcept;
    bool operator<=(const _bstr_t& other) const noexcept;
    bool operator>=(const _bstr_t& other) const noexcept;
    friend bool operator==(const _bstr_t& a, const WCHAR* b) { return a == _bstr_t(b); }
    friend bool operator==(const WCHAR* a, const _bstr_t& b) { return _bstr_t(a) == b; }
    friend bool operator!=(const _bstr_t& a, const WCHAR* b) { return !(a == _bstr_t(b)); }
    friend bool operator!=(const WCHAR* a, const _bstr_t& b) { return !(_bstr_t(a) == b); }
    friend bool operator==(const _bstr_t& a, const char* b) { return a == _bstr_t(b); }
    friend bool operator==(const char* a, const _bstr_t& b) { return _bstr_t(a) == b; }
    friend bool operator!=(const _bstr_t& a, const char* b) { return !(a == _bstr_t(b)); }
    friend bool operator!=(const char* a, const _bstr_t& b) { return !(_bstr_t(a) == b); }

    unsigned int length() const noexcept;
    BSTR copy(bool fCopy = true) const; // fCopy: a new BSTR for the caller; else the shared one
    void Assign(BSTR text);             // copies text
    void Attach(BSTR text);             // takes ownership; the old text is released
    BSTR Detach() noexcept;             // hands over the BSTR (a copy when it is shared); this becomes null
    BSTR& GetBSTR();                    // the stored BSTR by reference (created null when there is none)
    BSTR* GetAddress();                 // frees the text; for out-parameters that fill a new one

private:
    struct Data;
    explicit _bstr_t(Data* data) noexcept : m_data(data) {}
    void Release() noexcept;
    static _bstr_t FromVariant(const _variant_t& value);
    static int Compare(const _bstr_t& a, const _bstr_t& b) noexcept;
    Data* m_data = nullptr;
};

// ---- _variant_t ----------------------------------------------------------------------------------
// A VARIANT that owns its contents. Integer constructors: LONG (= int here)
// gives VT_I4 unless VT_INT or VT_ERROR is asked for; ULONG (= unsigned int)
// gives VT_UI4 unless VT_UINT; short gives VT_I2 or, asked, VT_BOOL; double
// gives VT_R8 or VT_DATE; 64-bit integers give VT_I8/VT_UI8. Other type
// arguments raise _com_error(E_INVALIDARG). The extractors convert a copy
// with VariantChangeType and raise _com_error with its failure.
class _variant_t : public tagVARIANT
{
public:
    _variant_t() noexcept;
    _variant_t(const VARIANT& src);
    _variant_t(const VARIANT* src);
    _variant_t(const _variant_t& src);
    _variant_t(_variant_t&& src) noexcept;
    _variant_t(VARIANT& src, bool fCopy); // fCopy false: takes over src, which becomes VT_EMPTY
    _variant_t(bool value) noexcept;
    _variant_t(char value) noexcept;          // VT_I1
    _variant_t(BYTE value) noexcept;          // VT_UI1
    _variant_t(short value, VARTYPE vt = VT_I2);
    _variant_t(USHORT value) noexcept;        // VT_UI2
    _variant_t(LONG value, VARTYPE vt = VT_I4);
    _variant_t(ULONG value, VARTYPE vt = VT_UI4);
    _variant_t(long value) noexcept;          // VT_I8 (64-bit here; LONGLONG is this type)
    _variant_t(unsigned long value) noexcept; // VT_UI8
    _variant_t(long long value) noexcept;     // VT_I8
    _variant_t(unsigned long long value) noexcept; // VT_UI8
    _variant_t(float value) noexcept;
    _variant_t(double value, VARTYPE vt = VT_R8);
    _variant_t(const CY& value) noexcept;
    _variant_t(const WCHAR* text);            // VT_BSTR (null gives a null BSTR)
    _variant_t(const char* utf8);             // VT_BSTR
    _variant_t(const _bstr_t& text);          // VT_BSTR (a copy)
    _variant_t(IUnknown* p, bool fAddRef = true) noexcept;
    _variant_t(IDispatch* p, bool fAddRef = true) noexcept;
    ~_variant_t();

    _variant_t& operator=(const VARIANT& src);
    _variant_t& operator=(const VARIANT* src);
    _variant_t& operator=(const _variant_t& src);
    _variant_t& operator=(_variant_t&& src) noexcept;
    _variant_t& operator=(bool value);
    _variant_t& operator=(char value);
    _variant_t& operator=(BYTE value);
    _variant_t& operator=(short value);   // keeps VT_BOOL when the variant is VT_BOOL
    _variant_t& operator=(USHORT value);
    _variant_t& operator=(LONG value);    // keeps VT_INT / VT_ERROR when the variant has that type
    _variant_t& operator=(ULONG value);   // keeps VT_UINT
    _variant_t& operator=(long value);
    _variant_t& operator=(unsigned long value);
    _variant_t& operator=(long long value);
    _variant_t& operator=(unsigned long long value);
    _variant_t& operator=(float value);
    _variant_t& operator=(double value);  // keeps VT_DATE
    _variant_t& operator=(const CY& value);
    _variant_t& operator=(const WCHAR* text);
    _variant_t& operator=(const char* utf8);
    _variant_t& operator=(const _bstr_t& text);
    _variant_t& operator=(IUnknown* p);
    _variant_t& operator=(IDispatch* p);

    // Same type and value (texts by content, interfaces by pointer).
    bool operator==(const VARIANT& other) const noexcept;
    bool operator!=(const VARIANT& other) const noexcept { return !(*this == other); }
    // Same-type overloads: with only the VARIANT ones, C++20's reversed
    // candidates make `a == b` of two _variant_t ambiguous.
    bool operator==(const _variant_t& other) const noexcept { return *this == static_cast<const VARIANT&>(other); }
    bool operator!=(const _variant_t& other) const noexcept { return !(*this == other); }
    bool operator==(const VARIANT* other) const noexcept;
    bool operator!=(const VARIANT* other) const noexcept { return !(*this == other); }

    operator bool() const;
    operator char() const;
    operator BYTE() const;
    operator short() const;
    operator USHORT() const;
    operator LONG() const;
    operator ULONG() const;
    operator long() const;          // LONGLONG
    operator unsigned long() const; // ULONGLONG
    operator float() const;
    operator double() const;
    operator CY() const;
    operator _bstr_t() const;
    operator IUnknown*() const;  // a new reference (QueryInterface), null for a null interface
    operator IDispatch*() const; // a new reference

    void ChangeType(VARTYPE vt, const _variant_t* src = nullptr); // in place, from src when given
    void Clear();
    void Attach(VARIANT& src);  // takes over src (this is cleared first); src becomes VT_EMPTY
    VARIANT Detach() noexcept;  // hands over the contents; this becomes VT_EMPTY
    VARIANT& GetVARIANT() noexcept { return *this; }
    VARIANT* GetAddress();      // clears, for out-parameters
    void SetString(const char* utf8);
};

// ---- _com_ptr_t -------------------------------------------------------------------------------------
// Interface smart pointer. Assigning or constructing from a pointer of
// another interface (or from IUnknown*) asks QueryInterface, and gives null
// when the interface is not there. Calling through a null pointer (->, *)
// raises _com_error(E_POINTER), as do AddRef and Release on a null pointer.
template <class I>
class _com_ptr_t
{
public:
    using Interface = I;

    static const IID& GetIID() noexcept { return uuidof<I>(); }

    _com_ptr_t() noexcept = default;
    _com_ptr_t(std::nullptr_t) noexcept {}
    _com_ptr_t(I* p) noexcept : m_p(p) { AddRefIfAny(); }
    _com_ptr_t(I* p, bool fAddRef) noexcept : m_p(p)
    {
        if (fAddRef)
            AddRefIfAny();
    }
    _com_ptr_t(const _com_ptr_t& other) noexcept : m_p(other.m_p) { AddRefIfAny(); }
    _com_ptr_t(_com_ptr_t&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    template <class Q>
        requires(!std::is_same_v<Q, I> && std::is_base_of_v<IUnknown, Q>)
    _com_ptr_t(Q* p) noexcept
    {
        QueryFrom(p);
    }
    template <class Q>
        requires(!std::is_same_v<Q, I>)
    _com_ptr_t(const _com_ptr_t<Q>& other) noexcept
    {
        QueryFrom(other.GetInterfacePtr());
    }
    // From a variant holding an interface (VT_UNKNOWN/VT_DISPATCH); others raise DISP_E_TYPEMISMATCH.
    explicit _com_ptr_t(const _variant_t& v)
    {
        if (v.vt == VT_EMPTY)
            return;
        if (v.vt != VT_UNKNOWN && v.vt != VT_DISPATCH)
            _com_issue_error(DISP_E_TYPEMISMATCH);
        QueryFrom(v.punkVal);
    }
    // Creates an instance: raises _com_error when creation fails.
    explicit _com_ptr_t(REFCLSID clsid, IUnknown* pOuter = nullptr, DWORD dwClsContext = 0x17 /* CLSCTX_ALL */)
    {
        const HRESULT hr = CreateInstance(clsid, pOuter, dwClsContext);
        if (FAILED(hr) && hr != E_NOINTERFACE)
            _com_issue_error(hr);
    }
    explicit _com_ptr_t(const WCHAR* progIdOrClsid, IUnknown* pOuter = nullptr, DWORD dwClsContext = 0x17)
    {
        const HRESULT hr = CreateInstance(progIdOrClsid, pOuter, dwClsContext);
        if (FAILED(hr) && hr != E_NOINTERFACE)
            _com_issue_error(hr);
    }
    ~_com_ptr_t() { ReleaseIfAny(); }

    _com_ptr_t& operator=(I* p) noexcept
    {
        if (m_p != p)
        {
            I* old = m_p;
            m_p = p;
            AddRefIfAny();
            if (old)
                old->Release();
        }
        return *this;
    }
    _com_ptr_t& operator=(const _com_ptr_t& other) noexcept { return operator=(other.m_p); }
    _com_ptr_t& operator=(_com_ptr_t&& other) noexcept
    {
        if (this != std::addressof(other))
        {
            ReleaseIfAny();
            m_p = other.m_p;
            other.m_p = nullptr;
        }
        return *this;
    }
    _com_ptr_t& operator=(std::nullptr_t) noexcept
    {
        ReleaseIfAny();
        return *this;
    }
    template <class Q>
        requires(!std::is_same_v<Q, I> && std::is_base_of_v<IUnknown, Q>)
    _com_ptr_t& operator=(Q* p) noexcept
    {
        _com_ptr_t tmp(p);
        Swap(tmp);
        return *this;
    }
    template <class Q>
        requires(!std::is_same_v<Q, I>)
    _com_ptr_t& operator=(const _com_ptr_t<Q>& other) noexcept
    {
        return operator=(other.GetInterfacePtr());
    }

    HRESULT CreateInstance(REFCLSID clsid, IUnknown* pOuter = nullptr, DWORD dwClsContext = 0x17) noexcept
    {
        ReleaseIfAny();
        void* pv = nullptr;
        HRESULT hr = ::CoCreateInstance(clsid, pOuter, dwClsContext, GetIID(), &pv);
        if (SUCCEEDED(hr))
            m_p = static_cast<I*>(pv);
        return hr;
    }
    // A ProgID, or a class id in braces ("{...}").
    HRESULT CreateInstance(const WCHAR* progIdOrClsid, IUnknown* pOuter = nullptr, DWORD dwClsContext = 0x17) noexcept
    {
        if (progIdOrClsid == nullptr)
            return E_INVALIDARG;
        CLSID clsid{};
        const HRESULT hr = progIdOrClsid[0] == u'{' ? ::CLSIDFromString(progIdOrClsid, &clsid)
                                                     : ::CLSIDFromProgID(progIdOrClsid, &clsid);
        if (FAILED(hr))
        {
            ReleaseIfAny();
            return hr;
        }
        return CreateInstance(clsid, pOuter, dwClsContext);
    }
    HRESULT CreateInstance(const char* progIdUtf8, IUnknown* pOuter = nullptr, DWORD dwClsContext = 0x17)
    {
        if (progIdUtf8 == nullptr)
            return E_INVALIDARG;
        return CreateInstance(static_cast<const WCHAR*>(_bstr_t(progIdUtf8)), pOuter, dwClsContext);
    }

    void Attach(I* p) noexcept
    {
        ReleaseIfAny();
        m_p = p;
    }
    void Attach(I* p, bool fAddRef) noexcept
    {
        ReleaseIfAny();
        m_p = p;
        if (fAddRef)
            AddRefIfAny();
    }
    I* Detach() noexcept
    {
        I* p = m_p;
        m_p = nullptr;
        return p;
    }
    I* GetInterfacePtr() const noexcept { return m_p; }
    I*& GetInterfacePtr() noexcept { return m_p; }
    void AddRef()
    {
        if (!m_p)
            _com_issue_error(E_POINTER);
        m_p->AddRef();
    }
    void Release()
    {
        if (!m_p)
            _com_issue_error(E_POINTER);
        ReleaseIfAny();
    }
    template <class Q>
    HRESULT QueryInterface(REFIID riid, Q** pp) const noexcept
    {
        if (!pp)
            return E_POINTER;
        *pp = nullptr;
        if (!m_p)
            return E_POINTER;
        return m_p->QueryInterface(riid, reinterpret_cast<void**>(pp));
    }
    template <class Q>
    HRESULT QueryInterface(REFIID riid, Q*& p) const noexcept
    {
        return QueryInterface(riid, &p);
    }

    operator I*() const noexcept { return m_p; }
    I* operator->() const
    {
        if (!m_p)
            _com_issue_error(E_POINTER);
        return m_p;
    }
    I& operator*() const
    {
        if (!m_p)
            _com_issue_error(E_POINTER);
        return *m_p;
    }
    // Releases the held interface: for out-parameters.
    I** operator&() noexcept
    {
        ReleaseIfAny();
        return &m_p;
    }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    bool operator!() const noexcept { return m_p == nullptr; }

    bool operator==(std::nullptr_t) const noexcept { return m_p == nullptr; }
    bool operator!=(std::nullptr_t) const noexcept { return m_p != nullptr; }
    bool operator==(I* p) const noexcept { return m_p == p; }
    bool operator!=(I* p) const noexcept { return m_p != p; }
    bool operator==(const _com_ptr_t& other) const noexcept { return m_p == other.m_p; }
    bool operator!=(const _com_ptr_t& other) const noexcept { return m_p != other.m_p; }

private:
    template <class Q>
    void QueryFrom(Q* p) noexcept
    {
        if (p && FAILED(p->QueryInterface(GetIID(), reinterpret_cast<void**>(&m_p))))
            m_p = nullptr;
    }
    void AddRefIfAny() noexcept
    {
        if (m_p)
            m_p->AddRef();
    }
    void ReleaseIfAny() noexcept
    {
        if (I* p = m_p)
        {
            m_p = nullptr;
            p->Release();
        }
    }
    void Swap(_com_ptr_t& other) noexcept { std::swap(m_p, other.m_p); }

    I* m_p = nullptr;
};

// `_COM_SMARTPTR_TYPEDEF(IFoo, uuidof<IFoo>());` declares IFooPtr. The id
// argument is for the reader: the pointer finds the id through uuidof<IFoo>().
#define _COM_SMARTPTR_TYPEDEF(Interface, iid) using Interface##Ptr = _com_ptr_t<Interface>

_COM_SMARTPTR_TYPEDEF(IUnknown, uuidof<IUnknown>());
_COM_SMARTPTR_TYPEDEF(IDispatch, uuidof<IDispatch>());
_COM_SMARTPTR_TYPEDEF(IErrorInfo, uuidof<IErrorInfo>());
_COM_SMARTPTR_TYPEDEF(ICreateErrorInfo, uuidof<ICreateErrorInfo>());
_COM_SMARTPTR_TYPEDEF(ISupportErrorInfo, uuidof<ISupportErrorInfo>());

// ---- Late binding --------------------------------------------------------------------------------
// Calls of a dispatch interface's members by DISPID, as the wrapper class of a
// dispatch interface makes them. Arguments are given in the member's order
// (first argument first); they are passed to IDispatch::Invoke in the reverse
// order COM defines. A property put passes its value as the named argument
// DISPID_PROPERTYPUT. A failing call raises _com_error: E_POINTER for a null
// target, the object's HRESULT otherwise; for DISP_E_EXCEPTION the error
// carries the EXCEPINFO's description and source (and its scode when set).
// Run on the caller's thread; the object's own threading rules apply.
_variant_t Kr70DispatchMethod(IDispatch* target, DISPID member, std::initializer_list<_variant_t> arguments = {});
void Kr70DispatchPut(IDispatch* target, DISPID member, const _variant_t& value);
_variant_t Kr70DispatchGet(IDispatch* target, DISPID member);
// The general form: `flags` is DISPATCH_METHOD, DISPATCH_PROPERTYGET or
// DISPATCH_PROPERTYPUT (or METHOD | PROPERTYGET).
_variant_t Kr70DispatchInvoke(IDispatch* target, DISPID member, WORD flags,
                              std::initializer_list<_variant_t> arguments);
