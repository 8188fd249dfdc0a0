// _variant_t of Platform/ComDef.h.
#include "Platform/ComDef.h"

#include "Platform/WideText.h"

#include <cstring>
#include <string>

namespace
{
// Implements an owning wrapper around a VARIANT, where the tag vt tells which union slot is in use
// and whether a string or reference must be released. Constructors bring the raw storage to
// VT_EMPTY before filling it. Assignments reuse the slot, clear the old value first, or build a
// temporary and move it in. Reads return the slot directly when the tag fits and otherwise convert
// into a temporary, leaving the object unchanged. Ownership moves by copying the bytes and
// emptying the source. Outside the destructor and move assignment, failed automation calls end in
// _com_issue_error, which throws.
void Check(HRESULT hr)
{
    if (FAILED(hr))
        _com_issue_error(hr);
}

void Reset(VARIANT& v) noexcept
{
    // Forgets the contents without releasing them, so use it on raw storage or after ownership has
    // moved elsewhere.
    std::memset(&v, 0, sizeof v);
    v.vt = VT_EMPTY;
}

// Replaces v's contents (which must be cleared already) by a new text.
void SetText(VARIANT& v, const WCHAR* text, std::size_t length)
{
    BSTR b = nullptr;
    if (text)
    {
        // Passing the length keeps embedded null characters, which a search for the terminator
        // would cut off.
        b = SysAllocStringLen(text, static_cast<UINT>(length));
        if (!b)
            _com_issue_error(E_OUTOFMEMORY);
    }
    // The tag is set after the allocation has succeeded, so a failure leaves v as it was. A null
    // text gives VT_BSTR with a null pointer.
    v.vt = VT_BSTR;
    v.bstrVal = b;
}

// The value converted to `vt` (a copy when it already has that type).
_variant_t Converted(const _variant_t& v, VARTYPE vt)
{
    _variant_t result;
    // If the conversion fails, the exception destroys result and the source stays untouched.
    Check(VariantChangeType(&result, &v, 0, vt));
    return result;
}
} // namespace

_variant_t::_variant_t() noexcept { Reset(*this); }

_variant_t::_variant_t(const VARIANT& src)
{
    // VariantCopy clears its destination first, so a random tag in raw storage could make it free
    // a random pointer.
    Reset(*this);
    Check(VariantCopy(this, &src));
}

_variant_t::_variant_t(const VARIANT* src)
{
    Reset(*this);
    if (!src)
        _com_issue_error(E_POINTER);
    Check(VariantCopy(this, src));
}

_variant_t::_variant_t(const _variant_t& src) : _variant_t(static_cast<const VARIANT&>(src)) {}

_variant_t::_variant_t(_variant_t&& src) noexcept
{
    std::memcpy(static_cast<VARIANT*>(this), static_cast<const VARIANT*>(&src), sizeof(VARIANT));
    // Both objects now hold the same pointer; emptying the source keeps its destructor from
    // releasing it a second time.
    Reset(src);
}

_variant_t::_variant_t(VARIANT& src, bool fCopy)
{
    Reset(*this);
    if (fCopy)
        Check(VariantCopy(this, &src));
    else
    {
        // Without fCopy the caller's VARIANT gives up its contents and is left VT_EMPTY, so a
        // later VariantClear on it does no harm.
        std::memcpy(static_cast<VARIANT*>(this), &src, sizeof(VARIANT));
        Reset(src);
    }
}

_variant_t::_variant_t(bool value) noexcept
{
    Reset(*this);
    vt = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so the bool must not be stored as it is.
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

_variant_t::_variant_t(char value) noexcept
{
    Reset(*this);
    vt = VT_I1;
    cVal = value;
}

_variant_t::_variant_t(BYTE value) noexcept
{
    Reset(*this);
    vt = VT_UI1;
    bVal = value;
}

_variant_t::_variant_t(short value, VARTYPE type)
{
    Reset(*this);
    if (type == VT_BOOL)
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    else if (type == VT_I2)
        iVal = value;
    else
        _com_issue_error(E_INVALIDARG);
    vt = type;
}

_variant_t::_variant_t(USHORT value) noexcept
{
    Reset(*this);
    vt = VT_UI2;
    uiVal = value;
}

_variant_t::_variant_t(LONG value, VARTYPE type)
{
    Reset(*this);
    // The same 32-bit value can be a number, an error code or a truth value; the type argument
    // decides the slot, and other types are rejected.
    if (type == VT_I4 || type == VT_INT)
        lVal = value;
    else if (type == VT_ERROR)
        scode = value;
    else if (type == VT_BOOL)
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    else
        _com_issue_error(E_INVALIDARG);
    vt = type;
}

_variant_t::_variant_t(ULONG value, VARTYPE type)
{
    Reset(*this);
    if (type != VT_UI4 && type != VT_UINT)
        _com_issue_error(E_INVALIDARG);
    ulVal = value;
    vt = type;
}

_variant_t::_variant_t(long value) noexcept
{
    // LONG and long are distinct overloads here. On Windows long has 32 bits, but here a plain
    // long becomes VT_I8, not VT_I4.
    static_assert(sizeof(long) == sizeof(LONGLONG), "long is the 64-bit integer of this platform");
    Reset(*this);
    vt = VT_I8;
    llVal = value;
}

_variant_t::_variant_t(unsigned long value) noexcept
{
    Reset(*this);
    vt = VT_UI8;
    ullVal = value;
}

_variant_t::_variant_t(long long value) noexcept
{
    Reset(*this);
    vt = VT_I8;
    llVal = value;
}

_variant_t::_variant_t(unsigned long long value) noexcept
{
    Reset(*this);
    vt = VT_UI8;
    ullVal = value;
}

_variant_t::_variant_t(float value) noexcept
{
    Reset(*this);
    vt = VT_R4;
    fltVal = value;
}

_variant_t::_variant_t(double value, VARTYPE type)
{
    Reset(*this);
    if (type != VT_R8 && type != VT_DATE)
        _com_issue_error(E_INVALIDARG);
    // A DATE is a double too, so both accepted types share this slot.
    dblVal = value;
    vt = type;
}

_variant_t::_variant_t(const CY& value) noexcept
{
    Reset(*this);
    vt = VT_CY;
    cyVal = value;
}

_variant_t::_variant_t(const WCHAR* text)
{
    Reset(*this);
    SetText(*this, text, wcslen(text));
}

_variant_t::_variant_t(const char* utf8)
{
    Reset(*this);
    if (!utf8)
    {
        // A null pointer becomes a null BSTR, tagged VT_BSTR rather than VT_EMPTY.
        SetText(*this, nullptr, 0);
        return;
    }
    const std::u16string wide = Utf8ToWide(utf8);
    SetText(*this, wide.c_str(), wide.size());
}

_variant_t::_variant_t(const _bstr_t& text)
{
    Reset(*this);
    vt = VT_BSTR;
    // Takes its own copy of the string, since the destructor will free it independently of text.
    bstrVal = text.copy(true);
}

_variant_t::_variant_t(IUnknown* p, bool fAddRef) noexcept
{
    Reset(*this);
    vt = VT_UNKNOWN;
    punkVal = p;
    // With fAddRef false the caller's reference is taken over. In both cases the destructor
    // releases one reference.
    if (p && fAddRef)
        p->AddRef();
}

_variant_t::_variant_t(IDispatch* p, bool fAddRef) noexcept
{
    Reset(*this);
    vt = VT_DISPATCH;
    pdispVal = p;
    if (p && fAddRef)
        p->AddRef();
}

// The result is ignored because throwing from a destructor would end the program.
_variant_t::~_variant_t() { VariantClear(this); }

_variant_t& _variant_t::operator=(const VARIANT& src)
{
    // No Clear is needed before this, as VariantCopy releases the old value itself.
    Check(VariantCopy(this, &src));
    return *this;
}

_variant_t& _variant_t::operator=(const VARIANT* src)
{
    if (!src)
        _com_issue_error(E_POINTER);
    Check(VariantCopy(this, src));
    return *this;
}

_variant_t& _variant_t::operator=(const _variant_t& src) { return operator=(static_cast<const VARIANT&>(src)); }

_variant_t& _variant_t::operator=(_variant_t&& src) noexcept
{
    // Without this test a self-move would release its own value and end up empty.
    if (this != &src)
    {
        VariantClear(this);
        std::memcpy(static_cast<VARIANT*>(this), static_cast<const VARIANT*>(&src), sizeof(VARIANT));
        Reset(src);
    }
    return *this;
}

_variant_t& _variant_t::operator=(bool value)
{
    // Clear must come before the new tag, because VariantClear reads the old tag to know what to
    // release. The other assignments that call Clear follow the same order.
    Clear();
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return *this;
}

_variant_t& _variant_t::operator=(char value)
{
    Clear();
    vt = VT_I1;
    cVal = value;
    return *this;
}

_variant_t& _variant_t::operator=(BYTE value)
{
    Clear();
    vt = VT_UI1;
    bVal = value;
    return *this;
}

_variant_t& _variant_t::operator=(short value)
{
    // A boolean stays a boolean: assigning 5 stores VARIANT_TRUE instead of switching to VT_I2.
    if (vt == VT_BOOL)
    {
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        return *this;
    }
    Clear();
    vt = VT_I2;
    iVal = value;
    return *this;
}

_variant_t& _variant_t::operator=(USHORT value)
{
    Clear();
    vt = VT_UI2;
    uiVal = value;
    return *this;
}

_variant_t& _variant_t::operator=(LONG value)
{
    // These tags keep their type and own nothing, so the slot is overwritten without Clear. Any
    // other tag is cleared and becomes VT_I4.
    if (vt == VT_INT || vt == VT_I4)
        lVal = value;
    else if (vt == VT_ERROR)
        scode = value;
    else if (vt == VT_BOOL)
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    else
    {
        Clear();
        vt = VT_I4;
        lVal = value;
    }
    return *this;
}

_variant_t& _variant_t::operator=(ULONG value)
{
    if (vt != VT_UINT && vt != VT_UI4)
    {
        Clear();
        vt = VT_UI4;
    }
    ulVal = value;
    return *this;
}

_variant_t& _variant_t::operator=(long value)
{
    // Unlike the LONG overload this keeps no earlier tag: a VT_BOOL or VT_I4 becomes VT_I8.
    Clear();
    vt = VT_I8;
    llVal = value;
    return *this;
}

_variant_t& _variant_t::operator=(unsigned long value)
{
    Clear();
    vt = VT_UI8;
    ullVal = value;
    return *this;
}

_variant_t& _variant_t::operator=(long long value)
{
    Clear();
    vt = VT_I8;
    llVal = value;
    return *this;
}

_variant_t& _variant_t::operator=(unsigned long long value)
{
    Clear();
    vt = VT_UI8;
    ullVal = value;
    return *this;
}

_variant_t& _variant_t::operator=(float value)
{
    Clear();
    vt = VT_R4;
    fltVal = value;
    return *this;
}

_variant_t& _variant_t::operator=(double value)
{
    // A date stays a date and just receives a new value; other types become VT_R8.
    if (vt != VT_DATE && vt != VT_R8)
    {
        Clear();
        vt = VT_R8;
    }
    dblVal = value;
    return *this;
}

_variant_t& _variant_t::operator=(const CY& value)
{
    Clear();
    vt = VT_CY;
    cyVal = value;
    return *this;
}

_variant_t& _variant_t::operator=(const WCHAR* text)
{
    // Building the new value first keeps the old one if allocation fails, and lets text point into
    // this object's own string.
    _variant_t fresh(text);
    return *this = std::move(fresh);
}

_variant_t& _variant_t::operator=(const char* utf8)
{
    _variant_t fresh(utf8);
    return *this = std::move(fresh);
}

_variant_t& _variant_t::operator=(const _bstr_t& text)
{
    _variant_t fresh(text);
    return *this = std::move(fresh);
}

_variant_t& _variant_t::operator=(IUnknown* p)
{
    // The new reference is taken before the old one is released, which matters when p is the
    // object already held and this is its last reference.
    _variant_t fresh(p, true);
    return *this = std::move(fresh);
}

_variant_t& _variant_t::operator=(IDispatch* p)
{
    _variant_t fresh(p, true);
    return *this = std::move(fresh);
}

// A null pointer is unequal even to an empty variant.
bool _variant_t::operator==(const VARIANT* other) const noexcept { return other && *this == *other; }

bool _variant_t::operator==(const VARIANT& other) const noexcept
{
    // Nothing is converted, so 5 as VT_I4 differs from 5 as VT_INT.
    if (vt != other.vt)
        return false;
    switch (vt)
    {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_I1:
    // Signed and unsigned types can share a slot here because the tags already match and equal
    // bits mean equal values.
    case VT_UI1: return bVal == other.bVal;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return iVal == other.iVal;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR: return lVal == other.lVal;
    // Floating-point rules apply, so a NaN is unequal even to itself.
    case VT_R4: return fltVal == other.fltVal;
    case VT_R8:
    case VT_DATE: return dblVal == other.dblVal;
    case VT_I8:
    case VT_UI8:
    case VT_CY: return llVal == other.llVal;
    case VT_BSTR:
    {
        // A null BSTR has length 0 and so equals an empty one; the n == 0 test also keeps memcmp
        // away from null pointers.
        const UINT n = SysStringByteLen(bstrVal);
        return n == SysStringByteLen(other.bstrVal) && (n == 0 || std::memcmp(bstrVal, other.bstrVal, n) == 0);
    }
    case VT_UNKNOWN:
    // Compares the stored pointers, not object identity through QueryInterface.
    case VT_DISPATCH: return punkVal == other.punkVal;
    default: return byref == other.byref;
    }
}

// Any nonzero boolVal counts as true, not just VARIANT_TRUE.
_variant_t::operator bool() const { return vt == VT_BOOL ? boolVal != 0 : Converted(*this, VT_BOOL).boolVal != 0; }
_variant_t::operator char() const { return vt == VT_I1 ? cVal : Converted(*this, VT_I1).cVal; }
_variant_t::operator BYTE() const { return vt == VT_UI1 ? bVal : Converted(*this, VT_UI1).bVal; }
_variant_t::operator short() const { return vt == VT_I2 ? iVal : Converted(*this, VT_I2).iVal; }
_variant_t::operator USHORT() const { return vt == VT_UI2 ? uiVal : Converted(*this, VT_UI2).uiVal; }
_variant_t::operator LONG() const
{
    // VT_INT uses the same slot as VT_I4 and needs no conversion.
    return (vt == VT_I4 || vt == VT_INT) ? lVal : Converted(*this, VT_I4).lVal;
}
_variant_t::operator ULONG() const
{
    return (vt == VT_UI4 || vt == VT_UINT) ? ulVal : Converted(*this, VT_UI4).ulVal;
}
_variant_t::operator long() const { return vt == VT_I8 ? llVal : Converted(*this, VT_I8).llVal; }
_variant_t::operator unsigned long() const { return vt == VT_UI8 ? ullVal : Converted(*this, VT_UI8).ullVal; }
_variant_t::operator float() const { return vt == VT_R4 ? fltVal : Converted(*this, VT_R4).fltVal; }
_variant_t::operator double() const { return vt == VT_R8 ? dblVal : Converted(*this, VT_R8).dblVal; }
_variant_t::operator CY() const { return vt == VT_CY ? cyVal : Converted(*this, VT_CY).cyVal; }
_variant_t::operator _bstr_t() const
{
    // The stored string is copied, since this object goes on owning it.
    if (vt == VT_BSTR)
        return _bstr_t(bstrVal, true);
    _variant_t text = Converted(*this, VT_BSTR);
    // Detach empties the temporary, so its destructor does not free the string that the _bstr_t
    // now owns.
    return _bstr_t(static_cast<BSTR>(text.Detach().bstrVal), false);
}

_variant_t::operator IUnknown*() const
{
    if (vt == VT_UNKNOWN)
    {
        // The returned pointer carries its own reference, which the caller must release.
        if (punkVal)
            punkVal->AddRef();
        return punkVal;
    }
    _variant_t converted = Converted(*this, VT_UNKNOWN);
    // The temporary's reference passes to the caller, matching the AddRef of the direct path.
    return converted.Detach().punkVal;
}

_variant_t::operator IDispatch*() const
{
    if (vt == VT_DISPATCH)
    {
        if (pdispVal)
            pdispVal->AddRef();
        return pdispVal;
    }
    _variant_t converted = Converted(*this, VT_DISPATCH);
    return converted.Detach().pdispVal;
}

void _variant_t::ChangeType(VARTYPE type, const _variant_t* src)
{
    const VARIANT* from = src ? static_cast<const VARIANT*>(src) : this;
    // Without src, or with src being this object, the conversion is in place and is skipped when
    // the type already fits. Another source goes through VariantChangeType even for an equal type,
    // which copies it.
    if (from != this || type != vt)
        Check(VariantChangeType(this, from, 0, type));
}

void _variant_t::Clear() { Check(VariantClear(this)); }

void _variant_t::Attach(VARIANT& src)
{
    // The old value is released before its bytes are overwritten. If this throws, src still owns
    // its contents.
    Clear();
    std::memcpy(static_cast<VARIANT*>(this), &src, sizeof(VARIANT));
    Reset(src);
}

VARIANT _variant_t::Detach() noexcept
{
    VARIANT result;
    std::memcpy(&result, static_cast<const VARIANT*>(this), sizeof(VARIANT));
    // The returned VARIANT is now the owner and has no destructor, so the caller must clear it or
    // attach it elsewhere.
    Reset(*this);
    return result;
}

VARIANT* _variant_t::GetAddress()
{
    // Meant for out parameters: a callee that overwrites the VARIANT would otherwise leak the old
    // contents.
    Clear();
    return this;
}

// Takes the const char* assignment, so null gives a null BSTR and a failure keeps the old value.
void _variant_t::SetString(const char* utf8) { *this = utf8; }
