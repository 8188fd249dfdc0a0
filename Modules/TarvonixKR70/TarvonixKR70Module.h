// The module of the DTM library: its lock count (objects and locked class
// factories), its object map with the one class CDTMCore, its registration
// and the helpers behind the four COM exports (TarvonixKR70.cpp).
//
// Registration writes, in this order: the application id (REGISTRY 101), the
// class with both ProgIDs (REGISTRY 102, with MODULE = the library's file
// path and APPID), the type library record, then the proxy record of the
// library's own interface IDTMCore. Unregistration removes them in the same
// order (class and type library, application id, proxy record). The first
// failing step ends either sequence and its HRESULT is returned.
//
// There is no proxy/stub code in this library: the platform keeps every
// object in its creator's apartment, so the proxy of IDTMCore is only
// recorded in the registry, and neither DllGetClassObject nor DllCanUnloadNow
// has a proxy/stub to ask first.
//
// The module object also does the library's start-up: it installs the
// creator of the DTM information document (the framework's seam to the
// documents library) and the library's device-model factory
// (KR70DeviceModelFactory.h) for the DTM objects; the factory is removed
// again when the module goes.
//
// Lives on: the one module object of the library (a static object created
// when the library is loaded); the lock count is interlocked, registration
// may run on any thread.
#pragma once

#include "KR70DeviceModelFactory.h"
#include "TarvonixKR70/Resources.h"
#include "Dtm/CoreImpl/DTMCoreIds.h"

#include "Platform/AtlModule.h"

class KR70_MODULE_LOCAL CTarvonixKR70Module : public CAtlDllModuleT<CTarvonixKR70Module>
{
public:
    CTarvonixKR70Module();
    ~CTarvonixKR70Module() override;

    DECLARE_REGISTRY_APPID_SCRIPT(IDR_TARVONIXKR70, TarvonixKR70AppId)
    DECLARE_TYPELIB(LIBID_TarvonixKR70Lib, 1, 0, u"TarvonixKR70 1.0 Type Library")

    // The exports' work; see the class comment.
    HRESULT RegisterLibrary();
    HRESULT UnregisterLibrary();

private:
    CKR70DeviceModelFactory m_factory;
};

// The module object of this library.
KR70_MODULE_LOCAL CTarvonixKR70Module& TarvonixKR70Module();
