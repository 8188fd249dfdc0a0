/*
 * Carries text and errors between the XML code, which works in UTF-8, and its COM callers, who
 * expect BSTR, VARIANT and the thread's error object.
 */
#include "Platform/Xml/ComSupport.h"

#include "Platform/Xml/XmlText.h"

namespace kr70::xml
{
HRESULT ReportError(HRESULT hr, std::string_view description, const IID& iid) noexcept
{
    // Whatever fails in here, the caller still gets its own `hr` back; the error object is only an
    // extra.
    try
    {
        ICreateErrorInfo* create = nullptr;
        if (FAILED(CreateErrorInfo(&create)) || !create)
            return hr;
        std::u16string text = ToUtf16(description);
        std::u16string source = u"XML";
        create->SetDescription(text.data());
        create->SetSource(source.data());
        create->SetGUID(iid);
        // SetErrorInfo wants IErrorInfo, so the creating interface is queried for it.
        IErrorInfo* info = nullptr;
        if (SUCCEEDED(create->QueryInterface(uuidof<IErrorInfo>(), reinterpret_cast<void**>(&info))) && info)
        {
            SetErrorInfo(0, info);
            info->Release();
        }
        create->Release();
    }
    catch (...)
    {
    }
    return hr;
}

HRESULT ReturnText(std::string_view utf8, BSTR* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = AllocBstr(utf8);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT ReturnText(std::u16string_view text, BSTR* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = AllocBstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT ReturnTextVariant(std::string_view utf8, VARIANT* out) noexcept
{
    if (!out)
        return E_POINTER;
    // Done before the allocation, so that a failure leaves the caller an empty variant it can
    // clear.
    VariantInit(out);
    BSTR text = AllocBstr(utf8);
    if (!text)
        return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    out->bstrVal = text;
    return S_OK;
}

HRESULT VariantToUtf8(const VARIANT& value, std::string& out) noexcept
{
    try
    {
        if (value.vt == VT_BSTR)
        {
            out = ToUtf8(value.bstrVal);
            return S_OK;
        }
        // VariantChangeType clears its target first, which therefore has to be initialised.
        // VARIANT_NOVALUEPROP keeps it from asking an object for its default property.
        VARIANT text;
        VariantInit(&text);
        const HRESULT hr = VariantChangeType(&text, &value, VARIANT_NOVALUEPROP, VT_BSTR);
        if (FAILED(hr))
            return hr;
        out = ToUtf8(text.bstrVal);
        VariantClear(&text);
        return S_OK;
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
}

std::string ArgText(const OLECHAR* text) { return ToUtf8(text); }
} // namespace kr70::xml
