/*
 * Writes and removes a module's registry entries by running registrar scripts. The two record
 * methods each build a table of replacement pairs, ended by a null key, and pass it with their
 * script to UpdateRegistryFromScript. That method defines MODULE first, then the extra pairs, and
 * only then runs the script in the direction bRegister selects. Its registrar is local to the
 * call, so no replacement carries over to the next one.
 */
#include "Platform/AtlModule.h"

#include "Platform/Com/ComText.h"

#include <climits>
#include <cstdlib>

#include <dlfcn.h>

HRESULT CAtlModule::GetModulePath(std::u16string& path) const
{
    Dl_info info{};
    // dladdr finds the loaded object that contains the address m_anchor, and returns 0 when it
    // fails.
    if (::dladdr(m_anchor, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return E_FAIL;
    std::string file = info.dli_fname;
    // With a null buffer realpath allocates the result, hence the free. If it fails, the name
    // reported by the loader is kept.
    if (char* full = ::realpath(info.dli_fname, nullptr))
    {
        file = full;
        std::free(full);
    }
    auto text = kr70::com::FromUtf8(file);
    if (!text)
        return E_FAIL;
    path = std::move(*text);
    return S_OK;
}

HRESULT CAtlModule::AddCommonRGSReplacements(CRegObject& registrar)
{
    std::u16string path;
    if (const HRESULT hr = GetModulePath(path); FAILED(hr))
        return hr;
    return registrar.AddReplacement(u"MODULE", path.c_str());
}

HRESULT CAtlModule::UpdateRegistryFromScript(LPCOLESTR script, BOOL bRegister, const _ATL_REGMAP_ENTRY* extra)
{
    if (!script)
        return E_INVALIDARG;
    CRegObject registrar;
    if (const HRESULT hr = AddCommonRGSReplacements(registrar); FAILED(hr))
        return hr;
    // A null szData becomes empty text. The first failure returns before the script has run.
    for (; extra && extra->szKey; ++extra)
        if (const HRESULT hr = registrar.AddReplacement(extra->szKey, extra->szData ? extra->szData : u""); FAILED(hr))
            return hr;
    return bRegister ? registrar.StringRegister(script) : registrar.StringUnregister(script);
}

namespace
{
std::u16string GuidText(REFGUID guid)
{
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters; the 39th is the terminator, left
    // out of the string.
    OLECHAR text[39];
    StringFromGUID2(guid, text, 39);
    return std::u16string(text, 38);
}
} // namespace

HRESULT CAtlModule::RegisterTypeLibRecord(const Kr70TypeLibInfo& info, BOOL bRegister)
{
    if (!info.libid)
        return E_INVALIDARG;
    // The library key goes when its last version record goes.
    static constexpr OLECHAR Script[] = uR"(HKCR
{
    NoRemove TypeLib
    {
        '%LIBID%'
        {
            ForceRemove '%VERSION%' = s '%NAME%'
            {
                '0'
                {
                    linux = s '%MODULE%'
                }
                FLAGS = s '0'
            }
        }
    }
})";
    const std::string version = std::to_string(info.major) + "." + std::to_string(info.minor);
    const std::u16string version16(version.begin(), version.end());
    const std::u16string libid = GuidText(*info.libid);
    // The entries only point into the strings above, which must therefore live until the script
    // has run.
    const _ATL_REGMAP_ENTRY extra[] = {{u"LIBID", libid.c_str()},
                                       {u"VERSION", version16.c_str()},
                                       {u"NAME", info.name ? info.name : u""},
                                       {nullptr, nullptr}};
    return UpdateRegistryFromScript(Script, bRegister, extra);
}

HRESULT CAtlModule::RegisterProxyStubRecord(REFIID iid, LPCOLESTR interfaceName, BOOL bRegister)
{
    // A merged proxy serves its interfaces under the class id of its first interface.
    static constexpr OLECHAR Script[] = uR"(HKCR
{
    NoRemove Interface
    {
        ForceRemove '%IID%' = s '%NAME%'
        {
            ProxyStubClsid32 = s '%IID%'
        }
    }
})";
    const std::u16string iidText = GuidText(iid);
    const _ATL_REGMAP_ENTRY extra[] = {
        {u"IID", iidText.c_str()}, {u"NAME", interfaceName ? interfaceName : u""}, {nullptr, nullptr}};
    return UpdateRegistryFromScript(Script, bRegister, extra);
}
