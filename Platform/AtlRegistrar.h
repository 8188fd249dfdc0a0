// The registrar: applies registry scripts to the registry (WinReg.h).
//
// Script syntax (the usual one of COM registration scripts):
//
//   HKCR
//   {
//       NoRemove AppID
//       {
//           '%APPID%' = s 'TarvonixKR70'
//       }
//       Kr70.Thing.1 = s 'Thing Class'
//       {
//           CLSID = s '{...}'
//       }
//       NoRemove CLSID
//       {
//           ForceRemove {...} = s 'Thing Class'
//           {
//               InprocServer32 = s '%MODULE%'
//               {
//                   val ThreadingModel = s 'Apartment'
//               }
//               val AppID = s '%APPID%'
//           }
//       }
//   }
//
// - Roots: HKCR, HKCU, HKLM (or HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE).
// - A key: [NoRemove | ForceRemove | Delete] name [= type value] [{ body }].
//   A body holds keys and named values: val name = type value.
// - Types: s (text, REG_SZ) and d (number, REG_DWORD: decimal or 0x hex,
//   quoted or not). Other types are refused.
// - Names and values are bare words or quoted with '...' ('' is a quote).
//   Braces, '=' and the keywords are tokens only when they stand alone.
// - %NAME% is replaced by the replacement NAME (case-insensitive); %% is a
//   percent sign. Replacements are inserted as plain text after the script is
//   split into tokens, so a value (a file path, say) cannot change the script.
//   An unknown replacement is an error.
//
// Registration: keys are created and values written; ForceRemove keys are
// removed with everything below them first and written anew; Delete keys are
// removed (with everything below) and not written.
// Removal: ForceRemove keys are removed with everything below them. NoRemove
// keys are kept; the script's keys and named values below them are removed.
// Any other key has its listed sub-keys and named values removed, and is then
// removed itself when no sub-key is left (sub-keys written by others keep it,
// without the values of the script). Missing keys and values are skipped.
//
// A script is parsed completely before anything is written; a malformed one
// gives DISP_E_EXCEPTION and changes nothing. The changes of one script are
// saved together: when a step fails (HRESULT_FROM_WIN32 of the registry
// error) every change of the script is undone.
//
// Thread-safe (the registry serialises scripts); a CRegObject itself belongs
// to one thread.
#pragma once

#include "Platform/WinTypes.h"

#include <string>
#include <utility>
#include <vector>

class CRegObject
{
public:
    CRegObject();
    ~CRegObject();
    CRegObject(const CRegObject&) = delete;
    CRegObject& operator=(const CRegObject&) = delete;

    // A second replacement of the same name replaces the first.
    HRESULT AddReplacement(LPCOLESTR key, LPCOLESTR item);
    HRESULT ClearReplacements();

    HRESULT StringRegister(LPCOLESTR script);
    HRESULT StringUnregister(LPCOLESTR script);

private:
    HRESULT Apply(LPCOLESTR script, bool registering);

    std::vector<std::pair<std::u16string, std::u16string>> replacements_;
};
