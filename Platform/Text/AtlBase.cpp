// CComBSTR and CComVariant of Platform/AtlBase.h.
#include "Platform/AtlBase.h"

#include "Platform/WideText.h"

#include <cstring>
#include <limits>
#include <memory>

namespace
{
// Copies by byte count rather than by characters, so embedded zeros survive and so does an odd
// length: 5 bytes stay 5, where SysStringLen would report 2 characters. Null stays null; a null
// result for a non-null text means the allocation failed.
BSTR CopyOf(BSTR text) noexcept
{
    return text ? SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text)) : nullptr;
}

// A variant that failed to copy holds VT_ERROR with the failure.
void MarkFailed(VARIANT& v, HRESULT hr) noexcept
{
    v.vt = VT_ERROR;
    v.scode = hr;
}
} // namespace

CComBSTR::CComBSTR(int length) noexcept
{
    // Without this test the cast would turn -1 into a request for 4294967295 characters.
    if (length >= 0)
        m_str = SysAllocStringLen(nullptr, static_cast<UINT>(length));
}

CComBSTR::CComBSTR(LPCOLESTR text) noexcept : m_str(SysAllocString(text)) {}

CComBSTR::CComBSTR(int length, LPCOLESTR text) noexcept
{
    if (length >= 0)
        m_str = SysAllocStringLen(text, static_cast<UINT>(length));
}

CComBSTR::CComBSTR(const CComBSTR& other) noexcept : m_str(CopyOf(other.m_str)) {}

CComBSTR& CComBSTR::operator=(const CComBSTR& other) noexcept
{
    if (this != std::addressof(other))
    {
        // The copy is made before the old text is freed. If it fails, the object ends up null and
        // the operator has no other way to report it.
        BSTR fresh = CopyOf(other.m_str);
        SysFreeString(m_str);
        m_str = fresh;
    }
    return *this;
}

CComBSTR& CComBSTR::operator=(CComBSTR&& other) noexcept
{
    // Moving onto itself would free the text and then keep the dangling pointer.
    if (this != std::addressof(other))
    {
        SysFreeString(m_str);
        m_str = other.m_str;
        other.m_str = nullptr;
    }
    return *this;
}

CComBSTR& CComBSTR::operator=(LPCOLESTR text) noexcept
{
    // Assigning the object's own buffer changes nothing. A text that points further into that
    // buffer also works, because it is copied before the buffer is freed.
    if (text != m_str)
    {
        BSTR fresh = SysAllocString(text);
        SysFreeString(m_str);
        m_str = fresh;
    }
    return *this;
}

// Compares bytes, case-sensitively and past embedded zeros. Null and empty texts both have length
// 0 and are equal; the n == 0 test also keeps null pointers away from memcmp.
bool CComBSTR::operator==(const CComBSTR& other) const noexcept
{
    const UINT n = SysStringByteLen(m_str);
    return n == SysStringByteLen(other.m_str) && (n == 0 || std::memcmp(m_str, other.m_str, n) == 0);
}

BSTR CComBSTR::Copy() const noexcept { return CopyOf(m_str); }

HRESULT CComBSTR::CopyTo(BSTR* pbstr) const noexcept
{
    if (!pbstr)
        return E_POINTER;
    *pbstr = CopyOf(m_str);
    // A null copy is a failure only when there was a text to copy; a null source yields null with
    // S_OK.
    return (*pbstr || !m_str) ? S_OK : E_OUTOFMEMORY;
}

// Takes ownership without copying, so text must be a BSTR that nobody else frees. Attaching the
// string already held must not free it.
void CComBSTR::Attach(BSTR text) noexcept
{
    if (text != m_str)
    {
        SysFreeString(m_str);
        m_str = text;
    }
}

// The caller now owns the string and frees it with SysFreeString.
BSTR CComBSTR::Detach() noexcept
{
    BSTR text = m_str;
    m_str = nullptr;
    return text;
}

void CComBSTR::Empty() noexcept
{
    SysFreeString(m_str);
    m_str = nullptr;
}

// Builds the joined text in a new block and swaps it in last, so a failure leaves the old text
// intact and text may point into this object's own buffer.
HRESULT CComBSTR::Append(LPCOLESTR text, int length) noexcept
{
    if (length < 0)
        return E_INVALIDARG;
    if (length == 0)
        return S_OK;
    if (!text)
        return E_INVALIDARG;
    const UINT have = Length();
    // The sum is taken in 64 bits so that it cannot wrap. The limit of 0x3FFFFFF0 characters is
    // 0x7FFFFFE0 bytes, which stays 32 bytes below 2^31.
    if (static_cast<ULONGLONG>(have) + static_cast<ULONGLONG>(length) > 0x3FFFFFF0ull)
        return E_OUTOFMEMORY;
    BSTR joined = SysAllocStringLen(nullptr, have + static_cast<UINT>(length));
    if (!joined)
        return E_OUTOFMEMORY;
    if (have)
        std::memcpy(joined, m_str, have * sizeof(OLECHAR));
    // With "abc" held and 2 characters added, 5 are allocated and this copy starts at index 3. The
    // terminator is already there from the allocation.
    std::memcpy(joined + have, text, static_cast<std::size_t>(length) * sizeof(OLECHAR));
    SysFreeString(m_str);
    m_str = joined;
    return S_OK;
}

HRESULT CComBSTR::Append(LPCOLESTR text) noexcept
{
    if (!text)
        return S_OK;
    const std::size_t n = wcslen(text);
    if (n > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return E_OUTOFMEMORY;
    return Append(text, static_cast<int>(n));
}

HRESULT CComBSTR::Append(const CComBSTR& text) noexcept
{
    if (std::addressof(text) == this)
    {
        const CComBSTR copy(*this);
        return Append(copy.m_str, static_cast<int>(copy.Length()));
    }
    // Goes by the stored length, so embedded zeros are appended too. A null text has length 0 and
    // returns S_OK before the null check.
    return Append(text.m_str, static_cast<int>(text.Length()));
}

HRESULT CComBSTR::ToLower() noexcept
{
    CharLowerBuffW(m_str, Length());
    return S_OK;
}

HRESULT CComBSTR::ToUpper() noexcept
{
    CharUpperBuffW(m_str, Length());
    return S_OK;
}

CComVariant::CComVariant() noexcept { VariantInit(this); }

CComVariant::CComVariant(const VARIANT& src) noexcept
{
    VariantInit(this);
    const HRESULT hr = VariantCopy(this, &src);
    if (FAILED(hr))
        MarkFailed(*this, hr);
}

CComVariant::CComVariant(const CComVariant& src) noexcept : CComVariant(static_cast<const VARIANT&>(src)) {}

CComVariant::CComVariant(CComVariant&& src) noexcept
{
    std::memcpy(static_cast<VARIANT*>(this), static_cast<const VARIANT*>(&src), sizeof(VARIANT));
    // The bitwise copy took over the string or reference, so the source is reset without freeing;
    // VariantClear here would release what this object now holds.
    VariantInit(&src);
}

CComVariant::CComVariant(LPCOLESTR text) noexcept
{
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = SysAllocString(text);
    // A null text is no failure: it gives a VT_BSTR holding a null string.
    if (text && !bstrVal)
        MarkFailed(*this, E_OUTOFMEMORY);
}

CComVariant::CComVariant(const CComBSTR& text) noexcept
{
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = text.Copy();
    if (text.m_str && !bstrVal)
        MarkFailed(*this, E_OUTOFMEMORY);
}

CComVariant::CComVariant(bool value) noexcept
{
    VariantInit(this);
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

CComVariant::CComVariant(BYTE value) noexcept
{
    VariantInit(this);
    vt = VT_UI1;
    bVal = value;
}

CComVariant::CComVariant(char value) noexcept
{
    VariantInit(this);
    vt = VT_I1;
    cVal = value;
}

CComVariant::CComVariant(short value) noexcept
{
    VariantInit(this);
    vt = VT_I2;
    iVal = value;
}

CComVariant::CComVariant(USHORT value) noexcept
{
    VariantInit(this);
    vt = VT_UI2;
    uiVal = value;
}

// The type only selects the tag, since the accepted ones share the same 32-bit storage. Any other
// type gives VT_ERROR with E_INVALIDARG.
CComVariant::CComVariant(LONG value, VARTYPE type) noexcept
{
    VariantInit(this);
    if (type == VT_I4 || type == VT_INT || type == VT_ERROR)
    {
        vt = type;
        lVal = value;
    }
    else
        MarkFailed(*this, E_INVALIDARG);
}

CComVariant::CComVariant(ULONG value, VARTYPE type) noexcept
{
    VariantInit(this);
    if (type == VT_UI4 || type == VT_UINT)
    {
        vt = type;
        ulVal = value;
    }
    else
        MarkFailed(*this, E_INVALIDARG);
}

// A plain long becomes a 64-bit VT_I8, unlike LONG, which takes a 32-bit tag.
CComVariant::CComVariant(long value) noexcept
{
    VariantInit(this);
    vt = VT_I8;
    llVal = value;
}

CComVariant::CComVariant(unsigned long value) noexcept
{
    VariantInit(this);
    vt = VT_UI8;
    ullVal = value;
}

CComVariant::CComVariant(float value) noexcept
{
    VariantInit(this);
    vt = VT_R4;
    fltVal = value;
}

CComVariant::CComVariant(double value, VARTYPE type) noexcept
{
    VariantInit(this);
    if (type == VT_R8 || type == VT_DATE)
    {
        vt = type;
        dblVal = value;
    }
    else
        MarkFailed(*this, E_INVALIDARG);
}

CComVariant::CComVariant(const CY& value) noexcept
{
    VariantInit(this);
    vt = VT_CY;
    cyVal = value;
}

CComVariant::CComVariant(IUnknown* p) noexcept
{
    VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = p;
    // The variant holds its own reference, which VariantClear releases in the destructor.
    if (p)
        p->AddRef();
}

CComVariant::CComVariant(IDispatch* p) noexcept
{
    VariantInit(this);
    vt = VT_DISPATCH;
    pdispVal = p;
    if (p)
        p->AddRef();
}

CComVariant::~CComVariant() { VariantClear(this); }

CComVariant& CComVariant::operator=(const CComVariant& src) noexcept
{
    Copy(&src);
    return *this;
}

CComVariant& CComVariant::operator=(CComVariant&& src) noexcept
{
    // Clearing first would destroy the value if source and target were the same object.
    if (this != &src)
    {
        VariantClear(this);
        std::memcpy(static_cast<VARIANT*>(this), static_cast<const VARIANT*>(&src), sizeof(VARIANT));
        VariantInit(&src);
    }
    return *this;
}

CComVariant& CComVariant::operator=(const VARIANT& src) noexcept
{
    Copy(&src);
    return *this;
}

// Compares without converting: a VT_I2 of 5 differs from a VT_I4 of 5. Types of equal width share
// a union member, and floating values follow the usual rules, so a NaN does not equal itself.
bool CComVariant::operator==(const VARIANT& other) const noexcept
{
    if (vt != other.vt)
        return false;
    switch (vt)
    {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_BSTR:
    {
        const UINT n = SysStringByteLen(bstrVal);
        return n == SysStringByteLen(other.bstrVal) && (n == 0 || std::memcmp(bstrVal, other.bstrVal, n) == 0);
    }
    case VT_I1:
    case VT_UI1: return bVal == other.bVal;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return iVal == other.iVal;
    case VT_R4: return fltVal == other.fltVal;
    case VT_R8:
    case VT_DATE: return dblVal == other.dblVal;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR: return lVal == other.lVal;
    // Covers 64-bit integers, currency and pointers. Interfaces and by-reference variants compare
    // by address, not by what they point to.
    default: return llVal == other.llVal;
    }
}

HRESULT CComVariant::Copy(const VARIANT* src) noexcept
{
    if (!src)
        return E_POINTER;
    const HRESULT hr = VariantCopy(this, src);
    // A failed copy does not keep the previous value; the variant then holds the error code, which
    // is how the assignment operators show a failure.
    if (FAILED(hr))
        MarkFailed(*this, hr);
    return hr;
}

HRESULT CComVariant::CopyTo(BSTR* pbstr) const noexcept
{
    if (!pbstr)
        return E_POINTER;
    *pbstr = nullptr;
    // No conversion is attempted; a number must go through ChangeType first.
    if (vt != VT_BSTR)
        return DISP_E_TYPEMISMATCH;
    *pbstr = CopyOf(bstrVal);
    return (*pbstr || !bstrVal) ? S_OK : E_OUTOFMEMORY;
}

// Moves the value out of src, which becomes VT_EMPTY. If the current value cannot be cleared, src
// keeps its own.
HRESULT CComVariant::Attach(VARIANT* src) noexcept
{
    if (!src)
        return E_INVALIDARG;
    const HRESULT hr = VariantClear(this);
    if (FAILED(hr))
        return hr;
    std::memcpy(static_cast<VARIANT*>(this), src, sizeof(VARIANT));
    VariantInit(src);
    return S_OK;
}

HRESULT CComVariant::Detach(VARIANT* dst) noexcept
{
    if (!dst)
        return E_POINTER;
    // Reads the old type of dst, so dst must be an initialised variant. On failure this object
    // still owns its value.
    const HRESULT hr = VariantClear(dst);
    if (FAILED(hr))
        return hr;
    std::memcpy(dst, static_cast<const VARIANT*>(this), sizeof(VARIANT));
    VariantInit(this);
    return S_OK;
}

HRESULT CComVariant::ChangeType(VARTYPE type, const VARIANT* src) noexcept
{
    // A null src converts the variant in place. A failed conversion leaves the old value, unlike
    // Copy.
    return VariantChangeType(this, src ? src : this, 0, type);
}
