/*
 * Gives the online library its object map and resources for as long as the module object lives,
 * and extends ATL's registration with the IUICtrl proxy record.
 */
#include "KR70OnlineUIModule.h"

#include "UICtrl.h"

#include "UI/Shell/Core/ControlResources.h"

#include "Platform/AtlCom.h"
#include "Platform/WinResource.h"

namespace
{
BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_UICtrl, CUICtrl)
END_OBJECT_MAP()

constexpr OLECHAR UICtrlInterfaceName[] = u"IUICtrl";
constexpr OLECHAR ModuleName[] = u"KR70OnlineUI";
} // namespace

CKR70OnlineUIModule::CKR70OnlineUIModule() : CAtlDllModuleT(ObjectMap)
{
    CControlResources::Register(GetModuleInstance(), ModuleName, ControlLibrary::Online);
}

CKR70OnlineUIModule::~CKR70OnlineUIModule()
{
    // Passes the same module handle as the constructor, which identifies the entry to remove.
    CControlResources::Unregister(GetModuleInstance());
}

HRESULT CKR70OnlineUIModule::RegisterLibrary()
{
    HRESULT hr = DllRegisterServer();
    if (SUCCEEDED(hr))
        hr = RegisterProxyStubRecord(uuidof<IUICtrl>(), UICtrlInterfaceName, TRUE);
    return hr;
}

HRESULT CKR70OnlineUIModule::UnregisterLibrary()
{
    HRESULT hr = DllUnregisterServer();
    // If the server removal fails, the proxy record stays and the caller receives that error.
    if (SUCCEEDED(hr))
        hr = RegisterProxyStubRecord(uuidof<IUICtrl>(), UICtrlInterfaceName, FALSE);
    return hr;
}
