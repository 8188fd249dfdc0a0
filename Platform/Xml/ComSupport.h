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

#include <atomic>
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

namespace kr70::xml
{
// The COM half of an XML object that answers one DOM interface `I` (also as
// IUnknown and IDispatch) and ISupportErrorInfo: created with one reference,
// it deletes itself (as `Self`, the final class, which befriends this base)
// at the last Release. A class with a private interface id answers it in its
// own QueryInterface before handing over to this one.
template <class Self, class I>
class DomObject : public I, public ISupportErrorInfo
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == uuidof<IUnknown>() || riid == uuidof<IDispatch>() || riid == uuidof<I>())
            *ppv = static_cast<I*>(this);
        else if (riid == uuidof<ISupportErrorInfo>())
            *ppv = static_cast<ISupportErrorInfo*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override
    {
        const ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete static_cast<Self*>(this);
        return left;
    }
    KR70_XML_DISPATCH_NOT_IMPLEMENTED
    HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }

protected:
    DomObject() = default;
    ~DomObject() = default;

private:
    std::atomic<ULONG> m_refs{1};
};
} // namespace kr70::xml
