// VARIANT lifetime and conversions of Platform/OleAuto.h.
#include "Platform/OleAuto.h"

#include "Platform/Text/VariantText.h"
#include "Platform/WideText.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace platform_text;

namespace
{
// Accepts the ranges VT_EMPTY to VT_DECIMAL and VT_I1 to VT_UINT; the unused value between them
// fails. VT_VARIANT is taken out, because a VARIANT can hold another one by reference only.
bool IsKnownScalar(VARTYPE t) noexcept
{
    return (t <= VT_DECIMAL && t != VT_VARIANT) || (t >= VT_I1 && t <= VT_UINT);
}

// Without VT_BYREF the type must be a bare scalar. With it, VT_VARIANT is allowed in addition, and
// VT_EMPTY and VT_NULL are not, since there is nothing to point to. Other flag bits fail the mask
// test. VT_BYREF | VT_VARIANT passes, plain VT_VARIANT does not.
bool IsValidType(VARTYPE vt) noexcept
{
    if (vt & VT_ARRAY)
        return false; // no SAFEARRAYs in this system
    const VARTYPE base = vt & VT_TYPEMASK;
    if (vt & VT_BYREF)
        return (vt & ~(VT_BYREF | VT_TYPEMASK)) == 0 && base != VT_EMPTY && base != VT_NULL &&
               (IsKnownScalar(base) || base == VT_VARIANT);
    return (vt & ~VT_TYPEMASK) == 0 && IsKnownScalar(base);
}

// Overwrites without freeing: meant for raw memory or for a variant whose content has been
// released or handed on. An owned value needs VariantClear instead.
void SetEmpty(VARIANT& v) noexcept
{
    std::memset(&v, 0, sizeof v);
    v.vt = VT_EMPTY;
}

// A numeric value on its way from one type to another.
struct Number
{
    // `kind` decides which of the three values counts; the conversions read no other. Unsigned
    // exists for VT_UI8 and for integers read from text, as values above 2^63 - 1 do not fit `i`.
    enum Kind
    {
        Signed,
        Unsigned,
        Real,
        Currency
    } kind = Signed;
    LONGLONG i = 0;  // Signed, Currency (scaled by 10000)
    ULONGLONG u = 0; // Unsigned
    double d = 0;    // Real
};

double RoundHalfEven(double x) noexcept { return std::nearbyint(x); } // default rounding mode: to nearest even

HRESULT NumberOfScalar(const VARIANT& v, Number& n) noexcept
{
    switch (v.vt)
    {
    case VT_EMPTY: n = {Number::Signed, 0, 0, 0}; return S_OK;
    case VT_I1: n = {Number::Signed, v.cVal, 0, 0}; return S_OK;
    case VT_UI1: n = {Number::Signed, v.bVal, 0, 0}; return S_OK;
    case VT_I2: n = {Number::Signed, v.iVal, 0, 0}; return S_OK;
    case VT_UI2: n = {Number::Signed, v.uiVal, 0, 0}; return S_OK;
    case VT_I4: n = {Number::Signed, v.lVal, 0, 0}; return S_OK;
    case VT_UI4: n = {Number::Signed, v.ulVal, 0, 0}; return S_OK;
    case VT_INT: n = {Number::Signed, v.intVal, 0, 0}; return S_OK;
    case VT_UINT: n = {Number::Signed, v.uintVal, 0, 0}; return S_OK;
    case VT_I8: n = {Number::Signed, v.llVal, 0, 0}; return S_OK;
    case VT_UI8: n = {Number::Unsigned, 0, v.ullVal, 0}; return S_OK;
    // True is -1 whatever nonzero value boolVal holds, so VT_BOOL to VT_I4 gives -1.
    case VT_BOOL: n = {Number::Signed, v.boolVal ? -1 : 0, 0, 0}; return S_OK;
    case VT_R4: n = {Number::Real, 0, 0, v.fltVal}; return S_OK;
    case VT_R8: n = {Number::Real, 0, 0, v.dblVal}; return S_OK;
    case VT_DATE: n = {Number::Real, 0, 0, v.date}; return S_OK;
    case VT_CY: n = {Number::Currency, v.cyVal.int64, 0, 0}; return S_OK;
    default: return DISP_E_TYPEMISMATCH;
    }
}

// The reading of a text depends on the target: words for VT_BOOL, date forms for VT_DATE, INF and
// NAN for the floating types, and a decimal number for whatever is left. The special forms are
// tried first and fall through to the number.
HRESULT NumberOfText(const VARIANT& v, VARTYPE target, Number& n) noexcept
{
    const std::u16string_view text(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal));
    if (target == VT_BOOL)
    {
        std::u16string t(text);
        while (!t.empty() && iswspace(t.back()))
            t.pop_back();
        std::size_t i = 0;
        while (i < t.size() && iswspace(t[i]))
            ++i;
        t.erase(0, i);
        if (_wcsicmp(t.c_str(), u"True") == 0 || _wcsicmp(t.c_str(), u"#TRUE#") == 0)
        {
            n = {Number::Signed, -1, 0, 0};
            return S_OK;
        }
        if (_wcsicmp(t.c_str(), u"False") == 0 || _wcsicmp(t.c_str(), u"#FALSE#") == 0)
        {
            n = {Number::Signed, 0, 0, 0};
            return S_OK;
        }
    }
    if (target == VT_DATE)
    {
        DATE d;
        if (TextToDate(text, d))
        {
            n = {Number::Real, 0, 0, d};
            return S_OK;
        }
        // else: a number text is a DATE serial number
    }
    if (target == VT_R4 || target == VT_R8 || target == VT_DATE)
    {
        std::u16string t(text);
        std::size_t i = 0;
        while (i < t.size() && iswspace(t[i]))
            ++i;
        std::size_t e = t.size();
        while (e > i && iswspace(t[e - 1]))
            --e;
        const std::u16string core = t.substr(i, e - i);
        const WCHAR* c = core.c_str();
        const bool negative = *c == u'-';
        if (*c == u'-' || *c == u'+')
            ++c;
        if (_wcsicmp(c, u"INF") == 0 && target != VT_DATE)
        {
            n = {Number::Real, 0, 0, negative ? -HUGE_VAL : HUGE_VAL};
            return S_OK;
        }
        if (_wcsicmp(c, u"NAN") == 0 && target != VT_DATE)
        {
            n = {Number::Real, 0, 0, std::numeric_limits<double>::quiet_NaN()};
            return S_OK;
        }
    }
    DecimalText dec;
    if (!ParseDecimalText(text, dec))
        return DISP_E_TYPEMISMATCH;
    if (target == VT_CY)
    {
        ULONGLONG magnitude;
        if (!DecimalToScaledMagnitude(dec, 4, magnitude))
            return DISP_E_OVERFLOW;
        // The magnitude is the amount times 10000, so "-1.5" arrives as 15000. The negative side
        // reaches one further than the positive: 2^63 is allowed with a minus and refused without.
        if (dec.negative ? magnitude > 0x8000000000000000ull : magnitude > 0x7FFFFFFFFFFFFFFFull)
            return DISP_E_OVERFLOW;
        n.kind = Number::Currency;
        n.i = dec.negative ? static_cast<LONGLONG>(ULONGLONG(0) - magnitude) : static_cast<LONGLONG>(magnitude);
        return S_OK;
    }
    if (target == VT_R4 || target == VT_R8 || target == VT_DATE)
    {
        double d;
        if (!DecimalToDouble(dec, d))
            return DISP_E_OVERFLOW;
        n = {Number::Real, 0, 0, d};
        return S_OK;
    }
    if (target == VT_BOOL)
    {
        double d;
        if (!DecimalToDouble(dec, d))
            d = 1; // beyond the double range: certainly not zero
        n = {Number::Real, 0, 0, d};
        return S_OK;
    }
    // Integer targets: exact, rounded half to even.
    ULONGLONG magnitude;
    if (!DecimalToScaledMagnitude(dec, 0, magnitude))
        return DISP_E_OVERFLOW;
    // Positive values travel as Unsigned so that the upper half of VT_UI8 survives; negative ones
    // must fit a LONGLONG. The range of the actual target is checked later, in ToInteger.
    if (!dec.negative)
        n = {Number::Unsigned, 0, magnitude, 0};
    else if (magnitude > 0x8000000000000000ull)
        return DISP_E_OVERFLOW;
    else
        n = {Number::Signed, static_cast<LONGLONG>(ULONGLONG(0) - magnitude), 0, 0};
    return S_OK;
}

// Integer value of a number with range [lo, hi] (hi as unsigned for UI8).
HRESULT ToInteger(const Number& n, LONGLONG lo, ULONGLONG hi, bool& negative, ULONGLONG& magnitude) noexcept
{
    // Splits the value into sign and magnitude first, so that a single range test at the end
    // serves the full span from the smallest LONGLONG to the largest ULONGLONG.
    switch (n.kind)
    {
    case Number::Signed:
        negative = n.i < 0;
        // Negating in unsigned arithmetic also works for the smallest LONGLONG, whose magnitude
        // 2^63 no LONGLONG can hold.
        magnitude = negative ? ULONGLONG(0) - static_cast<ULONGLONG>(n.i) : static_cast<ULONGLONG>(n.i);
        break;
    case Number::Unsigned:
        negative = false;
        magnitude = n.u;
        break;
    case Number::Currency:
    {
        // Round the scaled value half to even to whole units.
        const LONGLONG whole = n.i / 10000;
        const LONGLONG rest = n.i % 10000;
        LONGLONG r = whole;
        const LONGLONG absRest = rest < 0 ? -rest : rest;
        // Halves go to the even neighbour. 25000 (2.5) has whole 2 and stays 2; 35000 (3.5) has
        // the odd whole 3 and becomes 4; -35000 truncates to -3 with rest -5000 and becomes -4.
        if (absRest > 5000 || (absRest == 5000 && (whole & 1)))
            r += rest < 0 ? -1 : 1;
        negative = r < 0;
        magnitude = negative ? ULONGLONG(0) - static_cast<ULONGLONG>(r) : static_cast<ULONGLONG>(r);
        break;
    }
    case Number::Real:
    {
        // NaN needs its own test, as both range comparisons below are false for it.
        if (std::isnan(n.d))
            return DISP_E_OVERFLOW;
        const double r = RoundHalfEven(n.d);
        // Must come before the cast, since converting an out-of-range double to an integer is
        // undefined in C++. The lower bound itself is allowed, 2^64 is not. Infinities end here
        // too.
        if (r >= 18446744073709551616.0 || r < -9223372036854775808.0)
            return DISP_E_OVERFLOW;
        negative = r < 0;
        magnitude = static_cast<ULONGLONG>(negative ? -r : r);
        break;
    }
    }
    if (negative)
    {
        // The unsigned negation of lo gives its magnitude: with lo -128 the limit is 128, so -128
        // passes and -129 fails. With lo 0, negative values end in DISP_E_OVERFLOW.
        if (lo >= 0 || magnitude > ULONGLONG(0) - static_cast<ULONGLONG>(lo))
            return magnitude == 0 ? S_OK : DISP_E_OVERFLOW;
    }
    else if (magnitude > hi)
        return DISP_E_OVERFLOW;
    return S_OK;
}

double ToDouble(const Number& n) noexcept
{
    switch (n.kind)
    {
    case Number::Signed: return static_cast<double>(n.i);
    case Number::Unsigned: return static_cast<double>(n.u);
    case Number::Currency: return static_cast<double>(n.i) / 10000.0;
    case Number::Real: return n.d;
    }
    return 0;
}

// `out` stays VT_EMPTY until the last step, so after a failure there is nothing to release and a
// half-set value is not taken for a valid one.
HRESULT NumberToVariant(const Number& n, VARTYPE vt, VARIANT& out) noexcept
{
    SetEmpty(out);
    bool neg = false;
    ULONGLONG mag = 0;
    auto integer = [&](LONGLONG lo, ULONGLONG hi) { return ToInteger(n, lo, hi, neg, mag); };
    auto signedValue = [&]() { return neg ? static_cast<LONGLONG>(ULONGLONG(0) - mag) : static_cast<LONGLONG>(mag); };
    HRESULT hr = S_OK;
    switch (vt)
    {
    case VT_I1:
        if (SUCCEEDED(hr = integer(-128, 127)))
            out.cVal = static_cast<CHAR>(signedValue());
        break;
    case VT_UI1:
        if (SUCCEEDED(hr = integer(0, 255)))
            out.bVal = static_cast<BYTE>(mag);
        break;
    case VT_I2:
        if (SUCCEEDED(hr = integer(-32768, 32767)))
            out.iVal = static_cast<SHORT>(signedValue());
        break;
    case VT_UI2:
        if (SUCCEEDED(hr = integer(0, 65535)))
            out.uiVal = static_cast<USHORT>(mag);
        break;
    case VT_I4:
    case VT_INT:
        if (SUCCEEDED(hr = integer(-2147483648LL, 2147483647ULL)))
            out.lVal = static_cast<LONG>(signedValue());
        break;
    case VT_UI4:
    case VT_UINT:
        if (SUCCEEDED(hr = integer(0, 4294967295ULL)))
            out.ulVal = static_cast<ULONG>(mag);
        break;
    case VT_I8:
        if (SUCCEEDED(hr = integer(std::numeric_limits<LONGLONG>::min(), 0x7FFFFFFFFFFFFFFFULL)))
            out.llVal = signedValue();
        break;
    case VT_UI8:
        if (SUCCEEDED(hr = integer(0, ~ULONGLONG(0))))
            out.ullVal = mag;
        break;
    // Tested on the raw value, without rounding: 0.3 is true although it would round to the
    // integer 0. NaN counts as true too, since it compares unequal to 0.
    case VT_BOOL:
        switch (n.kind)
        {
        case Number::Signed: out.boolVal = n.i != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
        case Number::Unsigned: out.boolVal = n.u != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
        case Number::Currency: out.boolVal = n.i != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
        case Number::Real: out.boolVal = n.d != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
        }
        break;
    case VT_R4:
    {
        const double d = ToDouble(n);
        // Limits finite values alone, so that infinities and NaN pass on into the float.
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX)
            return DISP_E_OVERFLOW;
        out.fltVal = static_cast<float>(d);
        break;
    }
    case VT_R8:
        out.dblVal = ToDouble(n);
        break;
    case VT_DATE:
    {
        const double d = ToDouble(n);
        // Written as a negated test so that NaN fails as well. The upper bound is exclusive, so
        // 2958465.75 still passes.
        if (!(d >= -657434.0 && d < 2958466.0))
            return DISP_E_OVERFLOW;
        out.date = d;
        break;
    }
    case VT_CY:
        if (n.kind == Number::Currency)
            out.cyVal.int64 = n.i;
        else if (n.kind == Number::Real)
        {
            const double scaled = RoundHalfEven(n.d * 10000.0);
            // The upper bound is exclusive because 2^63 is one more than a LONGLONG holds. The
            // negated form also refuses NaN, so the cast after it is defined for whatever passes.
            if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0))
                return DISP_E_OVERFLOW;
            out.cyVal.int64 = static_cast<LONGLONG>(scaled);
        }
        else
        {
            // The limits are those of a LONGLONG divided by 10000, so the product below cannot
            // overflow: 922337203685477 * 10000 is 9223372036854770000, under 2^63 - 1.
            if (FAILED(hr = integer(std::numeric_limits<LONGLONG>::min() / 10000, 922337203685477ULL)))
                return hr;
            out.cyVal.int64 = signedValue() * 10000;
        }
        break;
    default:
        return DISP_E_TYPEMISMATCH;
    }
    if (FAILED(hr))
        return hr;
    out.vt = vt;
    return S_OK;
}

HRESULT ScalarToText(const VARIANT& v, VARIANT& out) noexcept
{
    std::u16string text;
    try
    {
        switch (v.vt)
        {
        // The text stays empty, so VT_EMPTY becomes an empty string and not a null one.
        case VT_EMPTY: break;
        case VT_I1: text = FormatWide(u"%d", static_cast<int>(v.cVal)); break;
        case VT_UI1: text = FormatWide(u"%u", static_cast<unsigned>(v.bVal)); break;
        case VT_I2: text = FormatWide(u"%d", static_cast<int>(v.iVal)); break;
        case VT_UI2: text = FormatWide(u"%u", static_cast<unsigned>(v.uiVal)); break;
        case VT_I4: text = FormatWide(u"%d", v.lVal); break;
        case VT_INT: text = FormatWide(u"%d", v.intVal); break;
        case VT_UI4: text = FormatWide(u"%u", v.ulVal); break;
        case VT_UINT: text = FormatWide(u"%u", v.uintVal); break;
        case VT_I8: text = FormatWide(u"%I64d", v.llVal); break;
        case VT_UI8: text = FormatWide(u"%I64u", v.ullVal); break;
        case VT_R4: text = FloatToText(v.fltVal); break;
        case VT_R8: text = DoubleToText(v.dblVal); break;
        case VT_CY: text = CurrencyToText(v.cyVal.int64); break;
        case VT_BOOL: text = v.boolVal ? u"True" : u"False"; break;
        case VT_DATE:
            text = DateToText(v.date);
            if (text.empty())
                return DISP_E_OVERFLOW;
            break;
        default: return DISP_E_TYPEMISMATCH;
        }
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    SetEmpty(out);
    out.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!out.bstrVal)
        return E_OUTOFMEMORY;
    out.vt = VT_BSTR;
    return S_OK;
}

// `out` is wiped before `src` is read, so the two must be different variants; VariantChangeType
// passes a local one. On success `out` owns its value. The order of the tests matters: equal types
// first, then the types with special rules, and numbers and texts last.
HRESULT Convert(const VARIANT& src, VARTYPE vt, VARIANT& out) noexcept
{
    SetEmpty(out);
    // VariantCopy clears its destination, so `out` needs the valid VT_EMPTY set above. This also
    // settles VT_NULL to VT_NULL and VT_ERROR to VT_ERROR before the refusals below.
    if (src.vt == vt)
        return VariantCopy(&out, &src);
    if (vt == VT_EMPTY)
        return S_OK;
    if (vt == VT_NULL)
    {
        if (src.vt != VT_EMPTY)
            return DISP_E_TYPEMISMATCH;
        out.vt = VT_NULL;
        return S_OK;
    }
    if (src.vt == VT_NULL || src.vt == VT_ERROR || vt == VT_ERROR)
        return DISP_E_TYPEMISMATCH;
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH)
    {
        if (src.vt != VT_UNKNOWN && src.vt != VT_DISPATCH)
            return DISP_E_TYPEMISMATCH;
        IUnknown* p = src.punkVal;
        void* result = nullptr;
        // A null interface pointer converts to a null one of the new type. Otherwise
        // QueryInterface supplies a new reference, which `out` then owns.
        if (p)
        {
            const HRESULT hr =
                p->QueryInterface(vt == VT_UNKNOWN ? uuidof<IUnknown>() : uuidof<IDispatch>(), &result);
            // An object without IDispatch is reported as a type mismatch; other errors go through
            // unchanged.
            if (FAILED(hr))
                return vt == VT_DISPATCH && hr == E_NOINTERFACE ? DISP_E_TYPEMISMATCH : hr;
        }
        out.vt = vt;
        out.punkVal = static_cast<IUnknown*>(result);
        return S_OK;
    }
    if (src.vt == VT_UNKNOWN || src.vt == VT_DISPATCH)
        return DISP_E_TYPEMISMATCH; // no value properties
    if (vt == VT_BSTR)
        return ScalarToText(src, out);
    Number n;
    const HRESULT hr = src.vt == VT_BSTR ? NumberOfText(src, vt, n) : NumberOfScalar(src, n);
    if (FAILED(hr))
        return hr;
    return NumberToVariant(n, vt, out);
}
} // namespace

void VariantInit(VARIANTARG* v) noexcept
{
    if (v)
        SetEmpty(*v);
}

// By-reference variants are just emptied: their vt carries VT_BYREF and matches none of the owning
// types, so the value pointed to stays alive. A variant with an unknown type is left as it is, so
// fresh memory has to pass through VariantInit first.
HRESULT VariantClear(VARIANTARG* v) noexcept
{
    if (!v)
        return E_INVALIDARG;
    if (!IsValidType(v->vt))
        return DISP_E_BADVARTYPE;
    if (v->vt == VT_BSTR)
        SysFreeString(v->bstrVal);
    else if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal)
        v->punkVal->Release();
    SetEmpty(*v);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dst, const VARIANTARG* src) noexcept
{
    if (!dst || !src)
        return E_INVALIDARG;
    if (dst == src)
        return S_OK;
    if (!IsValidType(src->vt))
        return DISP_E_BADVARTYPE;
    // The duplicate is completed in a local variant before dst is cleared. A failed allocation
    // therefore leaves dst unchanged, and an interface held by both is not released to zero in
    // between. For a by-reference source the pointer itself is copied.
    VARIANT copy;
    std::memcpy(&copy, src, sizeof copy);
    if (src->vt == VT_BSTR && src->bstrVal)
    {
        // Copies by byte length, which keeps embedded zeros and an odd trailing byte.
        copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(src->bstrVal), SysStringByteLen(src->bstrVal));
        if (!copy.bstrVal)
            return E_OUTOFMEMORY;
    }
    else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal)
        src->punkVal->AddRef();
    const HRESULT hr = VariantClear(dst);
    if (FAILED(hr))
    {
        VariantClear(&copy);
        return hr;
    }
    std::memcpy(dst, &copy, sizeof copy);
    return S_OK;
}

namespace
{
// Replaces `dst` with an owned copy of `src`: copies first, then clears
// `dst`; on a failure of either step nothing leaks.
HRESULT CopyOver(VARIANT* dst, const VARIANT* src) noexcept
{
    VARIANT tmp;
    VariantInit(&tmp);
    HRESULT hr = VariantCopy(&tmp, src);
    if (FAILED(hr))
        return hr;
    hr = VariantClear(dst);
    if (FAILED(hr))
    {
        VariantClear(&tmp);
        return hr;
    }
    *dst = tmp;
    // The plain assignment has moved ownership to dst, so tmp must not be cleared any more.
    return S_OK;
}
} // namespace

HRESULT VariantCopyInd(VARIANT* dst, const VARIANTARG* src) noexcept
{
    if (!dst || !src)
        return E_INVALIDARG;
    if (!(src->vt & VT_BYREF))
        return VariantCopy(dst, src);
    if (!IsValidType(src->vt))
        return DISP_E_BADVARTYPE;
    if (!src->byref)
        return E_INVALIDARG;
    const VARTYPE base = src->vt & VT_TYPEMASK;
    if (base == VT_VARIANT)
    {
        const VARIANT* inner = src->pvarVal;
        if (inner->vt & VT_BYREF)
            return E_INVALIDARG; // one level only
        return CopyOver(dst, inner);
    }
    VARIANT value;
    SetEmpty(value);
    value.vt = base;
    switch (base)
    {
    // Types of one size share a case, as they occupy the same bytes of the union and value.vt says
    // how to read them. VT_DECIMAL has no case and ends in the default.
    case VT_I1: case VT_UI1: value.bVal = *static_cast<const BYTE*>(src->byref); break;
    case VT_I2: case VT_UI2: case VT_BOOL: value.iVal = *static_cast<const SHORT*>(src->byref); break;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: case VT_R4:
        std::memcpy(&value.lVal, src->byref, 4);
        break;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE:
        std::memcpy(&value.llVal, src->byref, 8);
        break;
    case VT_BSTR: value.bstrVal = *src->pbstrVal; break;
    case VT_UNKNOWN: case VT_DISPATCH: value.punkVal = *src->ppunkVal; break;
    default: return DISP_E_BADVARTYPE;
    }
    // `value` borrows; VariantCopy makes the owned copy.
    return CopyOver(dst, &value);
}

// `flags` has no effect. `dst` changes only after the conversion has succeeded, so a failed call
// keeps its old value, and it may be the same variant as `src`.
HRESULT VariantChangeType(VARIANTARG* dst, const VARIANTARG* src, USHORT flags, VARTYPE vt) noexcept
{
    (void)flags;
    if (!dst || !src)
        return E_INVALIDARG;
    if (!IsValidType(src->vt) || !IsValidType(vt) || (vt & VT_BYREF) || vt == VT_DECIMAL || src->vt == VT_DECIMAL)
        return DISP_E_BADVARTYPE;
    // A by-reference source is converted from a copy of its target.
    VARIANT direct;
    VariantInit(&direct);
    const VARIANT* from = src;
    if (src->vt & VT_BYREF)
    {
        const HRESULT hr = VariantCopyInd(&direct, src);
        if (FAILED(hr))
            return hr;
        from = &direct;
    }
    VARIANT result;
    const HRESULT hr = Convert(*from, vt, result);
    // Frees the copy made for a by-reference source; otherwise `direct` is still VT_EMPTY and this
    // releases nothing.
    VariantClear(&direct);
    if (FAILED(hr))
        return hr;
    const HRESULT cleared = VariantClear(dst); // frees src too when dst == src, after the conversion read it
    if (FAILED(cleared))
    {
        VariantClear(&result);
        return cleared;
    }
    *dst = result;
    return S_OK;
}

HRESULT VariantChangeTypeEx(VARIANTARG* dst, const VARIANTARG* src, LCID lcid, USHORT flags, VARTYPE vt) noexcept
{
    (void)lcid;
    // `lcid` has no effect on the result.
    return VariantChangeType(dst, src, flags, vt);
}
