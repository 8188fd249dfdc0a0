#include "TarvonixKR70Module.h"

#include "DTMCore.h"

#include "Dtm/Documents/DTMInformationDocumentImpl.h"

#include "Platform/AtlCom.h"
#include "Platform/Fdt.h"

namespace
{
BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_DTMCore, CDTMCore)
END_OBJECT_MAP()

constexpr OLECHAR DTMCoreInterfaceName[] = u"IDTMCore";
} // namespace

CTarvonixKR70Module::CTarvonixKR70Module() : CAtlDllModuleT(ObjectMap)
{
    // The DTM library's start-up: the framework creates DTM information
    // documents through the documents library, and the DTM objects get their
    // collaborators from the library's factory.
    InstallDTMInformationDocumentFactory();
    SetDeviceModelFactory(&m_factory);
}

CTarvonixKR70Module::~CTarvonixKR70Module()
{
    if (GetDeviceModelFactory() == &m_factory)
        SetDeviceModelFactory(nullptr);
}

HRESULT CTarvonixKR70Module::RegisterLibrary()
{
    HRESULT hr = DllRegisterServer();
    if (SUCCEEDED(hr))
        hr = RegisterProxyStubRecord(uuidof<IDTMCore>(), DTMCoreInterfaceName, TRUE);
    return hr;
}

HRESULT CTarvonixKR70Module::UnregisterLibrary()
{
    HRESULT hr = DllUnregisterServer();
    if (SUCCEEDED(hr))
        hr = RegisterProxyStubRecord(uuidof<IDTMCore>(), DTMCoreInterfaceName, FALSE);
    return hr;
}
