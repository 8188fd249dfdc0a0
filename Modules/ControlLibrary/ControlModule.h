// The module of a control library (KR70OnlineUI, KR70OfflineUI: one source,
// the library's own values from its LibraryTraits.h, the module class named
// by KR70_CONTROL_MODULE there): its lock count (controls and locked class
// factories), its object map with the one class CUICtrl, its resources and
// its registration.
//
// Registration writes, in this order: the application id (REGISTRY 101), the
// control class with both ProgIDs and its control keys (REGISTRY 103, with
// MODULE = the library's file path, APPID and OLEMISC), the type library
// record, then the proxy record of the library's own interface IUICtrl.
// Unregistration removes the class and the type library record, then the
// application id's script (whose keys are never removed), then the proxy
// record. The first failing step ends either sequence and its HRESULT is
// returned. No proxy/stub code exists: the platform keeps every object in its
// creator's apartment, so the proxy is only recorded.
//
// Resources: the control's composite dialog (104), the module name (string
// 100) and the toolbox bitmap (102), registered when the module is built.
//
// Lives on: the one module object of the library (a static object created
// when the library is loaded); the lock count is interlocked, registration
// may run on any thread.
#pragma once

#include "ControlLibrary/Resources.h"
#include "LibraryTraits.h"

#include "Platform/AtlModule.h"

class KR70_MODULE_LOCAL KR70_CONTROL_MODULE : public CAtlDllModuleT<KR70_CONTROL_MODULE>
{
public:
    KR70_CONTROL_MODULE();
    ~KR70_CONTROL_MODULE() override;

    DECLARE_REGISTRY_APPID_SCRIPT(IDR_APPID_SCRIPT, LibraryTraits::AppId)
    DECLARE_TYPELIB(LibraryTraits::LibraryId, 1, 0, LibraryTraits::TypeLibraryName)

    // The exports' work; see the class comment.
    HRESULT RegisterLibrary();
    HRESULT UnregisterLibrary();
};

// The module object of this library.
KR70_MODULE_LOCAL KR70_CONTROL_MODULE& ControlModule();
