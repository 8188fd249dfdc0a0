// The trend-chart stand-in: a COM library with one class under the chart's
// class id, answering its dispatch members by DISPID and recording each call
// with its arguments. Built with hidden visibility: only the four COM exports
// are visible. Objects live on the apartment thread that created them.
#include "TrendChart.h"

#include "Platform/AtlCom.h"
#include "Platform/ComDef.h"
#include "Platform/WideText.h"

#include <map>
#include <string>
#include <vector>

namespace
{

// Registered by the ATL registrar, which puts the library's path in place of %MODULE%. The class
// id is written out again here and must stay equal to CLSID_TrendChart, or clients would look up a
// key that was never made.
constexpr OLECHAR ChartScript[] = uR"(HKCR
{
    NoRemove CLSID
    {
        ForceRemove {C9FE01C2-2746-479B-96AB-E0BE9931B018} = s 'Trend chart stand-in'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            'Control'
        }
    }
})";

enum class MemberKind
{
    Method,
    Put,
    Get,
};

// What a call to one DISPID must look like. The argument types stand in the order of the member's
// signature, the reverse of rgvarg; a put lists the type of the value it assigns.
struct Member
{
    MemberKind kind;
    std::vector<VARTYPE> arguments;
};

const std::map<DISPID, Member>& Members()
{
    // Built at the first call and never freed, so pointers to its entries stay valid and no
    // destructor runs when the library unloads.
    static const auto* members = new std::map<DISPID, Member>{
        {59, {MemberKind::Method, {}}},
        {54, {MemberKind::Method, {}}},
        {42, {MemberKind::Put, {VT_BOOL}}},
        {10, {MemberKind::Put, {VT_I4}}},
        {47, {MemberKind::Put, {VT_I4}}},
        {17, {MemberKind::Put, {VT_BSTR}}},
        {DISPID_CAPTION, {MemberKind::Put, {VT_BSTR}}},
        {9, {MemberKind::Put, {VT_BSTR}}},
        {8, {MemberKind::Put, {VT_BSTR}}},
        {39, {MemberKind::Put, {VT_BSTR}}},
        {51, {MemberKind::Get, {}}},
        {60, {MemberKind::Method, {VT_R8, VT_R8, VT_I2}}},
        {61, {MemberKind::Method, {VT_R8, VT_I2}}},
        {53, {MemberKind::Method, {VT_R8, VT_R8, VT_R8, VT_R8}}},
    };
    return *members;
}

// Compares the whole type word, so a combined type such as VT_BYREF | VT_I4 gives "OTHER".
const char* TypeName(VARTYPE vt)
{
    switch (vt)
    {
    case VT_EMPTY: return "EMPTY";
    case VT_I2: return "I2";
    case VT_I4: return "I4";
    case VT_R4: return "R4";
    case VT_R8: return "R8";
    case VT_BSTR: return "BSTR";
    case VT_BOOL: return "BOOL";
    case VT_I1: return "I1";
    case VT_UI1: return "UI1";
    case VT_UI2: return "UI2";
    case VT_UI4: return "UI4";
    case VT_I8: return "I8";
    case VT_UI8: return "UI8";
    case VT_INT: return "INT";
    case VT_UINT: return "UINT";
    case VT_DISPATCH: return "DISPATCH";
    case VT_UNKNOWN: return "UNKNOWN";
    default: return "OTHER";
    }
}

// Writes an argument as its type name and its text form, for example "R8 1.5". A value that has no
// conversion to a string is shown by its type name alone, so that recording it cannot make the
// call fail.
std::u16string Describe(const VARIANT& value)
{
    std::u16string text = Utf8ToWide(TypeName(value.vt));
    VARIANT asText;
    VariantInit(&asText);
    if (SUCCEEDED(VariantChangeType(&asText, &value, 0, VT_BSTR)))
    {
        text += u' ';
        if (asText.bstrVal)
            text += asText.bstrVal;
        VariantClear(&asText);
    }
    return text;
}

// One object serves both sides: the control drives it through Invoke, while a test reads the calls
// and sets answers through ITrendChartRecord. Both work on the same members without a lock, which
// relies on the object staying in its apartment.
class CTrendChart : public CComObjectRootEx<CComSingleThreadModel>,
                    public CComCoClass<CTrendChart, &CLSID_TrendChart>,
                    public ITrendChartDispatch,
                    public ITrendChartRecord
{
public:
    DECLARE_REGISTRY_SCRIPT(ChartScript)
    DECLARE_NOT_AGGREGATABLE(CTrendChart)

    BEGIN_COM_MAP(CTrendChart)
    COM_INTERFACE_ENTRY(ITrendChartDispatch)
    COM_INTERFACE_ENTRY2(IDispatch, ITrendChartDispatch)
    COM_INTERFACE_ENTRY(ITrendChartRecord)
    END_COM_MAP()

    // IDispatch: by DISPID only.
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }

    // Runs the call, then records it whether it succeeded or not. Call fills the line before it
    // checks the member, so a refusal keeps its arguments: member 60 with a single argument gives
    // "60 method(R8 1.5) -> 0x8002000E". The interface id and locale are ignored.
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info,
                   UINT* argError) override
    {
        try
        {
            std::u16string line = Utf8ToWide(std::to_string(id));
            const HRESULT hr = Call(id, flags, params, result, info, argError, line);
            if (FAILED(hr))
            {
                char code[24];
                std::snprintf(code, sizeof code, " -> 0x%08X", static_cast<unsigned>(hr));
                line += Utf8ToWide(code);
            }
            m_calls.push_back(std::move(line));
            return hr;
        }
        catch (...)
        {
            // No C++ exception may cross the COM boundary; one thrown while the line is built or
            // stored becomes a failure code, and that call is missing from the record.
            return E_OUTOFMEMORY;
        }
    }

    // ITrendChartRecord
    HRESULT GetCalls(BSTR* lines) override
    {
        if (!lines)
            return E_POINTER;
        std::u16string all;
        for (const std::u16string& line : m_calls)
        {
            // A line always begins with its DISPID and so is never empty, which makes this test
            // true from the second line on.
            if (!all.empty())
                all += u'\n';
            all += line;
        }
        *lines = SysAllocStringLen(all.data(), static_cast<UINT>(all.size()));
        return *lines ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT ClearCalls() override
    {
        m_calls.clear();
        return S_OK;
    }
    HRESULT SetPointCapacity(SHORT capacity) override
    {
        m_capacity = capacity;
        return S_OK;
    }
    HRESULT FailMember(DISPID member, HRESULT failure) override
    {
        // Success is never stored in the map, so an entry there always means that the member
        // fails.
        if (failure == S_OK)
            m_failures.erase(member);
        else
            m_failures[member] = failure;
        return S_OK;
    }

private:
    // Describes the call in `line`, then checks it in a fixed order: known member, matching kind,
    // named arguments, count, types and last a failure set by a test. The first check that does
    // not pass decides the code returned.
    HRESULT Call(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info, UINT* argError,
                 std::u16string& line)
    {
        const auto found = Members().find(id);
        const Member* member = found == Members().end() ? nullptr : &found->second;
        const UINT count = params ? params->cArgs : 0;
        const UINT named = params ? params->cNamedArgs : 0;
        // Checked before the arrays are read. A call refused here has no argument text, only its
        // DISPID and the code.
        if (count > 0 && (!params->rgvarg || (named > 0 && !params->rgdispidNamedArgs)))
            return E_INVALIDARG;

        // The arguments in the member's order (rgvarg holds them last first).
        std::u16string shown;
        for (UINT i = 0; i < count; ++i)
        {
            if (i > 0)
                shown += u", ";
            // For member 60 called with x, y and a VT_I2, rgvarg holds the VT_I2 at 0, y at 1 and
            // x at 2; i = 0 therefore reads index 2 and shows x first.
            shown += Describe(params->rgvarg[count - 1 - i]);
        }
        // The wording follows the caller's flags, not the member's kind, so a put to a method is
        // recorded as a put. Flags that combine method and get are written as a method.
        if (flags & DISPATCH_PROPERTYPUT)
            line += u" put(" + shown + u")";
        else if ((flags & DISPATCH_PROPERTYGET) && !(flags & DISPATCH_METHOD))
            line += count ? u" get(" + shown + u")" : u" get";
        else
            line += u" method(" + shown + u")";

        if (!member)
            return DISP_E_MEMBERNOTFOUND;
        switch (member->kind)
        {
        case MemberKind::Method:
            if (!(flags & DISPATCH_METHOD))
                return DISP_E_MEMBERNOTFOUND;
            if (named != 0)
                return DISP_E_NONAMEDARGS;
            break;
        case MemberKind::Put:
            if (!(flags & DISPATCH_PROPERTYPUT))
                return DISP_E_MEMBERNOTFOUND;
            // By the rules of IDispatch, the new value of a property arrives as a named argument
            // with the id DISPID_PROPERTYPUT.
            if (named != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
                return DISP_E_PARAMNOTFOUND;
            break;
        case MemberKind::Get:
            if (!(flags & DISPATCH_PROPERTYGET))
                return DISP_E_MEMBERNOTFOUND;
            break;
        }
        // cArgs includes named arguments, so the value of a put counts as its one argument.
        if (count != member->arguments.size())
            return DISP_E_BADPARAMCOUNT;
        for (UINT i = 0; i < count; ++i)
        {
            VARIANT converted;
            VariantInit(&converted);
            const VARIANT& given = params->rgvarg[count - 1 - i];
            // Only tests whether the conversion works; the converted value is dropped. The record
            // keeps the type as given, so a VT_I4 passed for a VT_R8 still shows as "I4".
            if (FAILED(VariantChangeType(&converted, &given, 0, member->arguments[i])))
            {
                // The position is reported as an index into rgvarg: an x of member 60 that does
                // not convert (i = 0 of 3) gives 2.
                if (argError)
                    *argError = count - 1 - i;
                return DISP_E_TYPEMISMATCH;
            }
            VariantClear(&converted);
        }
        // Looked up only after the checks, so a malformed call to a failing member still gets its
        // own refusal code.
        const auto failure = m_failures.find(id);
        if (failure != m_failures.end())
        {
            if (info)
            {
                *info = EXCEPINFO{};
                // The caller receives the strings of the EXCEPINFO and must free them. The scode
                // carries the test's code, while Invoke itself returns DISP_E_EXCEPTION.
                info->scode = failure->second;
                info->bstrSource = SysAllocString(u"Trend chart stand-in");
                const std::u16string text = u"Trend chart member " + Utf8ToWide(std::to_string(id)) + u" failed";
                info->bstrDescription = SysAllocString(text.c_str());
            }
            return DISP_E_EXCEPTION;
        }
        // A caller may pass no result and still succeeds. Otherwise the VARIANT must be
        // initialised, since its old content is cleared first.
        if (member->kind == MemberKind::Get && result)
        {
            VariantClear(result);
            result->vt = VT_I2;
            result->iVal = m_capacity;
        }
        return S_OK;
    }

    // Grows with each call until ClearCalls empties it.
    std::vector<std::u16string> m_calls;
    std::map<DISPID, HRESULT> m_failures;
    SHORT m_capacity = 1;
};

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_TrendChart, CTrendChart)
END_OBJECT_MAP()

class CTrendChartModule : public CAtlDllModuleT<CTrendChartModule>
{
public:
    CTrendChartModule() : CAtlDllModuleT(ObjectMap) {}
};

// The module object that the four exports below forward to; it finds CTrendChart through the
// object map.
CTrendChartModule _AtlModule;
} // namespace

extern "C" KR70_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}

extern "C" KR70_EXPORT HRESULT DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }

// FALSE leaves type library registration out; the class offers no type information.
extern "C" KR70_EXPORT HRESULT DllRegisterServer() { return _AtlModule.DllRegisterServer(FALSE); }

extern "C" KR70_EXPORT HRESULT DllUnregisterServer() { return _AtlModule.DllUnregisterServer(FALSE); }
