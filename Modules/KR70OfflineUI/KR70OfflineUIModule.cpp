/*
 * Ties the offline library's start, end and registration together: the constructor hands ATL the
 * object map and publishes width and resources, the destructor withdraws the resources.
 */
#include "KR70OfflineUIModule.h"

#include "UICtrl.h"

#include "UI/Controls/Choice/DefaultItemWidth.h"
#include "UI/Shell/Core/ControlResources.h"

#include "Platform/AtlCom.h"
#include "Platform/WinResource.h"

namespace
{
BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_UICtrl, CUICtrl)
END_OBJECT_MAP()

constexpr OLECHAR UICtrlInterfaceName[] = u"IUICtrl";
constexpr OLECHAR ModuleName[] = u"KR70OfflineUI";
// The offline library's item width of the bit enumeration and option controls.
constexpr int OfflineItemWidth = 160;
} // namespace

CKR70OfflineUIModule::CKR70OfflineUIModule() : CAtlDllModuleT(ObjectMap)
{
    // Set while the module object is built, so the 160 is in place before a class factory can
    // create a control.
    DefaultItemWidth = OfflineItemWidth;
    CControlResources::Register(GetModuleInstance(), ModuleName, ControlLibrary::Offline);
}

CKR70OfflineUIModule::~CKR70OfflineUIModule()
{
    CControlResources::Unregister(GetModuleInstance());
}

HRESULT CKR70OfflineUIModule::RegisterLibrary()
{
    // Inside the class this name finds the inherited ATL member; the exported function of the same
    // name calls RegisterLibrary and would recurse.
    HRESULT hr = DllRegisterServer();
    if (SUCCEEDED(hr))
        hr = RegisterProxyStubRecord(uuidof<IUICtrl>(), UICtrlInterfaceName, TRUE);
    return hr;
}

HRESULT CKR70OfflineUIModule::UnregisterLibrary()
{
    HRESULT hr = DllUnregisterServer();
    if (SUCCEEDED(hr))
        hr = RegisterProxyStubRecord(uuidof<IUICtrl>(), UICtrlInterfaceName, FALSE);
    return hr;
}
