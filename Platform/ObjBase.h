// The in-process COM runtime: class creation, class ids and their texts.
//
// CoCreateInstance and CoGetClassObject resolve a class id in this order:
//  1. the platform's own classes (Kr70RegisterBuiltinClass; the table of the
//     platform's classes is in Platform/Com/BuiltinClasses.cpp);
//  2. HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32, whose default value is
//     the path of a shared library ('\' is read as '/'). The library is loaded
//     once (and kept in the runtime's module table until CoFreeUnusedLibraries
//     finds it unused), its exported DllGetClassObject gives the class factory,
//     the factory creates the object and is released.
// Results: REGDB_E_CLASSNOTREG when neither knows the class (or the context
// asks for no in-process server), CO_E_DLLNOTFOUND when the library file does
// not exist, CO_E_ERRORINDLL when it exists but cannot be loaded or lacks
// DllGetClassObject, REGDB_E_READREGDB when the registry file is corrupt;
// otherwise whatever the factory answers.
//
// Objects are created on the calling thread whatever their registered
// threading model: there is no marshaling between apartments here.
//
// Thread-safe.
#pragma once

#include "Platform/Apartment.h" // CoInitialize and its kin, as the platform's own header offers them
#include "Platform/Unknwn.h"
#include "Platform/WinTypes.h"

using LPIID = IID*;

// Server contexts. Only in-process servers exist; a context without
// CLSCTX_INPROC_SERVER or CLSCTX_INPROC_HANDLER finds no class.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);
// pServerInfo must be null (no remote servers).
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pServerInfo, REFIID riid, void** ppv);

// Asks every library loaded by the runtime whether it can be unloaded
// (DllCanUnloadNow) and unloads those that answer S_OK.
void CoFreeUnusedLibraries();

// Objects run as soon as they exist: S_OK for any object, E_INVALIDARG for null.
HRESULT OleRun(IUnknown* pUnknown);

// ProgID -> class id: HKEY_CLASSES_ROOT\<ProgID>\CLSID. An unknown ProgID or a
// malformed registered class id gives CO_E_CLASSSTRING.
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
// Class id -> ProgID: HKEY_CLASSES_ROOT\CLSID\{clsid}\ProgID; the text is
// allocated with CoTaskMemAlloc. REGDB_E_CLASSNOTREG when none is registered.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case. Returns the number of
// characters written including the terminator (39), or 0 when cchMax is too small.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
// The same text allocated with CoTaskMemAlloc.
HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
// Accepts the braced form (any case); any other text is looked up as a ProgID.
// Malformed or unknown: CO_E_CLASSSTRING. A null text gives CLSID_NULL.
HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
// Accepts the braced form only; otherwise E_INVALIDARG. A null text gives IID_NULL.
HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid);

// UUIDs: random (version 4) ids and their plain text form.
using UUID = GUID;
using RPC_STATUS = LONG;
using RPC_WSTR = WCHAR*;
constexpr RPC_STATUS RPC_S_OK = 0;
constexpr RPC_STATUS RPC_S_OUT_OF_MEMORY = 14;
constexpr RPC_STATUS RPC_S_INVALID_ARG = 87;
constexpr RPC_STATUS RPC_S_UUID_NO_ADDRESS = 1739;

RPC_STATUS UuidCreate(UUID* Uuid);
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lower case, no braces; free it with RpcStringFreeW.
RPC_STATUS UuidToStringW(const UUID* Uuid, RPC_WSTR* StringUuid);
RPC_STATUS RpcStringFreeW(RPC_WSTR* String);

// The entry points of a COM library, looked up by these names (C linkage).
using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID, REFIID, void**);
using LPFNCANUNLOADNOW = HRESULT (*)();
using LPFNREGISTERSERVER = HRESULT (*)();

// Platform classes, created in-process without registry entries: `getClassObject`
// hands out the class factory for the interface asked. A second registration of
// the same class id replaces the first. E_INVALIDARG for a null function.
using Kr70GetClassObjectFunction = HRESULT (*)(REFIID riid, void** ppv);
HRESULT Kr70RegisterBuiltinClass(REFCLSID clsid, Kr70GetClassObjectFunction getClassObject);
