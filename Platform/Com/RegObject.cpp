/*
 * Runs registry scripts for registration and unregistration, with a list of named replacements
 * that is handed to the script parser. Replacements have to be added before the script is run and
 * stay in place for later scripts until they are cleared. Both directions share Apply, which
 * parses first and then makes the changes in one registry update scope.
 */
#include "Platform/AtlRegistrar.h"

#include "Platform/Com/ComText.h"
#include "Platform/Com/Registry.h"
#include "Platform/Com/RegistryScript.h"

#include <cstdio>
#include <new>

using kr70::com::EqualNoCase;
using kr70::com::Registry;
using kr70::com::RegistryScript;
using kr70::com::TextLength;

CRegObject::CRegObject() = default;
CRegObject::~CRegObject() = default;

HRESULT CRegObject::AddReplacement(LPCOLESTR key, LPCOLESTR item)
{
    if (!key || !item || !*key)
        return E_INVALIDARG;
    try
    {
        const std::u16string name(key, TextLength(key));
        // Names match without regard to case; adding a name again overwrites its value and keeps
        // the first spelling.
        for (auto& [existing, value] : replacements_)
            if (EqualNoCase(existing, name))
            {
                value.assign(item, TextLength(item));
                return S_OK;
            }
        replacements_.emplace_back(name, std::u16string(item, TextLength(item)));
        return S_OK;
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
}

HRESULT CRegObject::ClearReplacements()
{
    replacements_.clear();
    return S_OK;
}

HRESULT CRegObject::StringRegister(LPCOLESTR script) { return Apply(script, true); }

HRESULT CRegObject::StringUnregister(LPCOLESTR script) { return Apply(script, false); }

HRESULT CRegObject::Apply(LPCOLESTR script, bool registering)
{
    if (!script)
        return E_INVALIDARG;
    try
    {
        RegistryScript parsed;
        std::string error;
        if (const HRESULT hr = parsed.Parse(std::u16string_view(script, TextLength(script)), replacements_, &error);
            FAILED(hr))
        {
            std::fprintf(stderr, "kr70 registrar: registry script rejected: %s\n", error.c_str());
            return hr;
        }
        // Opened only after the parse has succeeded, so a rejected script never takes the registry
        // lock or touches a key.
        Registry::UpdateScope scope(Registry::Instance());
        const HRESULT hr = parsed.Apply(registering);
        if (FAILED(hr))
        {
            // Needed before returning, because the scope's destructor would otherwise save the
            // part of the script already applied.
            scope.Rollback();
            return hr;
        }
        const LSTATUS saved = scope.Commit();
        return saved == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<std::uint32_t>(saved));
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
}
