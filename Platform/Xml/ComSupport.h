// Helpers shared by the COM objects of the XML facility: error information,
// out-parameter texts and variants, and the IDispatch half of the dual
// interfaces (every method answers E_NOTIMPL: nothing binds late).
//
// The XML objects count their references themselves (atomically) instead of
// using the template library's object root: a node wrapper's lifetime is tied
// to the libxml2 tree it wraps (see XmlTree), and they are created by the
// document, not through class factories.
#pragma once

#include "Platform/OleAuto.h"
#include "Platform/Unknwn.h"

#include <new>
#include <string>
#include <string_view>

namespace kr70::xml
{
// Sets the calling thread's error information (description in UTF-8, the
// interface id as its GUID) and returns `hr`.
HRESULT ReportError(HRESULT hr, std::string_view description, const IID& iid) noexcept;

// Out-texts: a new BSTR in *out (S_OK), E_POINTER for a null out, E_OUTOFMEMORY.
HRESULT ReturnText(std::string_view utf8, BSTR* out) noexcept;
HRESULT ReturnText(std::u16string_view text, BSTR* out) noexcept;
HRESULT ReturnTextVariant(std::string_view utf8, VARIANT* out) noexcept;

// The text form of a VARIANT (VariantChangeType to VT_BSTR) in UTF-8.
HRESULT VariantToUtf8(const VARIANT& value, std::string& out) noexcept;
// A BSTR argument in UTF-8 (null is "").
std::string ArgText(const OLECHAR* text);

// Runs the body of a COM method: allocation failures answer E_OUTOFMEMORY and
// any other exception E_FAIL, so that nothing unwinds through the interface.
template <class Body>
HRESULT Guarded(Body&& body) noexcept
{
    try
    {
        return body();
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    catch (...)
    {
        return E_FAIL;
    }
}
} // namespace kr70::xml

// The seven IDispatch methods, for the class bodies of the XML objects.
#define KR70_XML_DISPATCH_NOT_IMPLEMENTED                                                                              \
    HRESULT GetTypeInfoCount(UINT* count) override                                                                     \
    {                                                                                                                  \
        if (count)                                                                                                     \
            *count = 0;                                                                                                \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override                                                         \
    {                                                                                                                  \
        if (info)                                                                                                      \
            *info = nullptr;                                                                                           \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }                       \
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, tagVARIANT*, EXCEPINFO*, UINT*) override                   \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }
