// OLE automation: BSTR texts, VARIANT values and their conversions, calendar
// times, the per-thread COM error information and the thread id.
//
// BSTR layout: a 4-byte byte count directly before the characters, then the
// UTF-16 characters and one zero character (so a BSTR is also a C text). A
// BSTR points at the first character. Every function accepts a null BSTR
// where the Windows function does (length 0, freeing nothing).
//
// VARIANT conversions (VariantChangeType) follow the automation rules the
// libraries above observe; texts written for numbers read back to the same
// value (see VariantChangeType below).
#pragma once

#include "Platform/Unknwn.h"
#include "Platform/WinTypes.h"

// ---- BSTR --------------------------------------------------------------------------------------
// Allocation failures (or lengths beyond 2^31 bytes) return null.
BSTR SysAllocString(const OLECHAR* text) noexcept;                 // null text gives null
BSTR SysAllocStringLen(const OLECHAR* text, UINT length) noexcept; // null text: `length` zeroed characters
BSTR SysAllocStringByteLen(const char* bytes, UINT byteCount) noexcept; // null bytes: zero-filled
INT SysReAllocString(BSTR* target, const OLECHAR* text) noexcept;  // TRUE on success; frees the old one
INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) noexcept;
void SysFreeString(BSTR text) noexcept;
UINT SysStringLen(BSTR text) noexcept;     // characters (byte count / 2, rounded down)
UINT SysStringByteLen(BSTR text) noexcept; // bytes without the terminator

// ---- VARIANT -------------------------------------------------------------------------------------
using VARTYPE = USHORT;
using DATE = double; // days since 1899-12-30 00:00; the fraction is the time of day

enum VARENUM : VARTYPE
{
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

// Currency: a 64-bit integer scaled by 10000 (four decimal places).
union tagCY
{
    LONGLONG int64;
};
using CY = tagCY;

struct tagVARIANT
{
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union
    {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        // By reference (VT_BYREF | type): the variant does not own the target.
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        tagVARIANT* pvarVal;
        void* byref;
    };
};
using VARIANT = tagVARIANT;
using VARIANTARG = tagVARIANT;
using LPVARIANT = VARIANT*;

// Flags of VariantChangeType.
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;    // do not ask objects for their value property
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;      // accepted; booleans are always "True"/"False"
inline constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04; // accepted, no effect (no user locale settings)
inline constexpr USHORT VARIANT_LOCALBOOL = 0x10;      // accepted, no effect

using LCID = DWORD;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_INVARIANT = 0x007F;

void VariantInit(VARIANTARG* v) noexcept; // VT_EMPTY; the old contents are not freed
// Frees what the variant owns (BSTR, interface reference) and leaves VT_EMPTY.
// A variant of an unknown type answers DISP_E_BADVARTYPE and is left as it is.
HRESULT VariantClear(VARIANTARG* v) noexcept;
// dst is cleared first; texts are copied, interfaces AddRef'ed. dst == src is S_OK.
HRESULT VariantCopy(VARIANTARG* dst, const VARIANTARG* src) noexcept;
// Copies and removes one level of VT_BYREF.
HRESULT VariantCopyInd(VARIANT* dst, const VARIANTARG* src) noexcept;

// Converts src to type vt into dst (dst may equal src; dst is cleared only on
// success, so a failed conversion leaves it unchanged).
//   numbers (I1 UI1 I2 UI2 I4 UI4 INT UINT I8 UI8 R4 R8 CY DATE BOOL ERROR<->ERROR only) convert
//   among each other; floating values round half to even to integers; a value
//   outside the target is DISP_E_OVERFLOW. BOOL is -1 (true) or 0.
//   to text: integers in decimal; R8 and DATE numbers as the shortest text that reads
//   back to the same double ("0.1", "1E+21", "1.5E-07"); R4 likewise for floats; CY with up to
//   four decimals ("12.5"); BOOL as "True"/"False"; DATE as "YYYY-MM-DD",
//   "hh:mm:ss" or "YYYY-MM-DD hh:mm:ss" (time-only when the day is 1899-12-30,
//   date-only at midnight); EMPTY as ""; NULL is DISP_E_TYPEMISMATCH.
//   from text: blanks around the value allowed; integer targets accept decimal numbers
//   (with a fraction and exponent, rounded) and "&H"-prefixed hexadecimal;
//   BOOL accepts "True"/"False" (any case), "#TRUE#"/"#FALSE#" and numbers (non-zero is true);
//   DATE accepts the forms written above, "YYYY-MM-DDThh:mm:ss[.fff]", "YYYY/MM/DD",
//   "MM/DD/YYYY" each with an optional time "hh:mm[:ss]" with optional AM/PM;
//   anything else is DISP_E_TYPEMISMATCH.
//   UNKNOWN/DISPATCH: to and from each other by QueryInterface; to anything
//   else DISP_E_TYPEMISMATCH (there are no value properties).
//   EMPTY converts to 0 / "" / false; anything to EMPTY clears.
// Types outside VARENUM: DISP_E_BADVARTYPE.
HRESULT VariantChangeType(VARIANTARG* dst, const VARIANTARG* src, USHORT flags, VARTYPE vt) noexcept;
HRESULT VariantChangeTypeEx(VARIANTARG* dst, const VARIANTARG* src, LCID lcid, USHORT flags,
                            VARTYPE vt) noexcept; // lcid ignored

// ---- Late binding ------------------------------------------------------------------------------
// Arguments of IDispatch::Invoke. `rgvarg` holds them in reverse order: the
// first argument of the member is rgvarg[cArgs - 1], the last rgvarg[0].
// Named arguments come first in rgvarg, their DISPIDs in rgdispidNamedArgs;
// a property put passes its value as the one named argument DISPID_PROPERTYPUT.
struct DISPPARAMS
{
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

// What an object tells about a failure it reports as DISP_E_EXCEPTION. The
// caller frees the texts.
struct EXCEPINFO
{
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_CAPTION = -518;

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
inline constexpr HRESULT DISP_E_NONAMEDARGS = static_cast<HRESULT>(0x80020007u);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);

// ---- Calendar time -----------------------------------------------------------------------------
// DATE <-> calendar fields for years 100 to 9999. VariantTimeToSystemTime
// rounds to the nearest second and sets wMilliseconds to 0 and the day of the
// week; SystemTimeToVariantTime ignores milliseconds and day of the week.
// Both answer FALSE for values outside the range or invalid fields.
INT VariantTimeToSystemTime(DATE time, SYSTEMTIME* out) noexcept;
INT SystemTimeToVariantTime(const SYSTEMTIME* in, DATE* out) noexcept;
// Current time with milliseconds, from the platform clock (Platform/Clock.h, which a
// test may replace): UTC, and the local time of the process's time zone.
void GetSystemTime(SYSTEMTIME* out) noexcept;
void GetLocalTime(SYSTEMTIME* out) noexcept;

// Small id of the calling thread, fixed for its lifetime and never 0; ids
// are not reused while the process runs.
DWORD GetCurrentThreadId() noexcept;

// ---- Error information -----------------------------------------------------------------------
struct IErrorInfo : IUnknown
{
    virtual HRESULT GetGUID(GUID* pGUID) = 0;
    virtual HRESULT GetSource(BSTR* pBstrSource) = 0;           // caller frees
    virtual HRESULT GetDescription(BSTR* pBstrDescription) = 0; // caller frees
    virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;

protected:
    ~IErrorInfo() = default;
};
KR70_INTERFACE_ID(IErrorInfo, "1CF2B120-547D-101B-8E65-08002B2EBA9C")

struct ICreateErrorInfo : IUnknown
{
    virtual HRESULT SetGUID(REFGUID rguid) = 0;
    virtual HRESULT SetSource(LPOLESTR szSource) = 0; // copied; null clears
    virtual HRESULT SetDescription(LPOLESTR szDescription) = 0;
    virtual HRESULT SetHelpFile(LPOLESTR szHelpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD dwHelpContext) = 0;

protected:
    ~ICreateErrorInfo() = default;
};
KR70_INTERFACE_ID(ICreateErrorInfo, "22F03340-547D-101B-8E65-08002B2EBA9C")

struct ISupportErrorInfo : IUnknown
{
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0; // S_OK or S_FALSE

protected:
    ~ISupportErrorInfo() = default;
};
KR70_INTERFACE_ID(ISupportErrorInfo, "DF0B3D60-548F-101B-8E65-08002B2EBA9C")

// A new, empty error object (answers both interfaces above); thread-safe.
HRESULT CreateErrorInfo(ICreateErrorInfo** ppCreateErrorInfo) noexcept;
// The calling thread's error information. SetErrorInfo keeps its own
// reference (null clears); `reserved` must be 0 (else E_INVALIDARG).
// GetErrorInfo hands the object over and clears the slot; S_FALSE with null
// when there is none. A thread's object is released when the thread ends.
HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* perrinfo) noexcept;
HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** pperrinfo) noexcept;
