// Late-bound calls by DISPID that raise _com_error.
#include "Platform/ComDef.h"

#include <vector>

namespace
{

// Raises the failure of a call, with the exception information the object gave.
[[noreturn]] void RaiseFailure(HRESULT hr, EXCEPINFO& info)
{
    // Only this result says that the object filled in the EXCEPINFO; other failures are raised
    // with their code alone.
    if (hr == DISP_E_EXCEPTION)
    {
        // An object may postpone filling the structure, so this call has to come before the fields
        // are read.
        if (info.pfnDeferredFillIn)
            info.pfnDeferredFillIn(&info);
        // A failing scode wins over wCode. With only wCode 5 the raised result is 0x80040205; with
        // neither, it stays DISP_E_EXCEPTION.
        if (info.scode != 0 && FAILED(info.scode))
            hr = info.scode;
        else if (info.wCode != 0)
            hr = _com_error::WCodeToHRESULT(info.wCode);
        ICreateErrorInfo* create = nullptr;
        IErrorInfo* error = nullptr;
        if (SUCCEEDED(CreateErrorInfo(&create)))
        {
            create->SetDescription(info.bstrDescription);
            create->SetSource(info.bstrSource);
            create->SetHelpFile(info.bstrHelpFile);
            create->SetHelpContext(info.dwHelpContext);
            // Gives a separate reference to the reading interface, so the creating one can be
            // released. If this or the creation fails, error stays null.
            create->QueryInterface(uuidof<IErrorInfo>(), reinterpret_cast<void**>(&error));
            create->Release();
        }
        // The strings belong to the caller of Invoke and must be freed before the raise, which
        // does not return.
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
        _com_raise_error(hr, error); // the exception takes over `error`
    }
    _com_issue_error(hr);
}

} // namespace

_variant_t Kr70DispatchInvoke(IDispatch* target, DISPID member, WORD flags,
                              std::initializer_list<_variant_t> arguments)
{
    if (!target)
        _com_issue_error(E_POINTER);
    // Reverse order: the last argument first.
    std::vector<VARIANTARG> args;
    args.reserve(arguments.size());
    for (auto it = arguments.end(); it != arguments.begin();)
    {
        --it;
        // VARIANTARG is a plain structure, so destroying the vector clears nothing and the
        // contents are not freed twice.
        args.push_back(static_cast<const VARIANT&>(*it)); // shallow: the list keeps ownership
    }
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    params.rgvarg = args.empty() ? nullptr : args.data();
    params.cArgs = static_cast<UINT>(args.size());
    // A property put must name its new value. The value comes last in the argument list, so after
    // the reversal it sits at index 0, where named arguments belong: (index, value) is passed as
    // [value, index].
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
    {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    _variant_t result;
    EXCEPINFO info{};
    UINT argError = 0;
    // A put has no result, so Invoke gets a null pointer and the caller gets the untouched
    // variant.
    const bool wantsResult = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) == 0;
    const HRESULT hr = target->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                      wantsResult ? &result.GetVARIANT() : nullptr, &info, &argError);
    if (FAILED(hr))
        RaiseFailure(hr, info);
    return result;
}

_variant_t Kr70DispatchMethod(IDispatch* target, DISPID member, std::initializer_list<_variant_t> arguments)
{
    return Kr70DispatchInvoke(target, member, DISPATCH_METHOD, arguments);
}

void Kr70DispatchPut(IDispatch* target, DISPID member, const _variant_t& value)
{
    Kr70DispatchInvoke(target, member, DISPATCH_PROPERTYPUT, {value});
}

_variant_t Kr70DispatchGet(IDispatch* target, DISPID member)
{
    return Kr70DispatchInvoke(target, member, DISPATCH_PROPERTYGET, {});
}
