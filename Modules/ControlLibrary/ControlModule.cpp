/*
 * Builds and registers one control library, taking the values that differ between libraries from
 * LibraryTraits at compile time.
 */
#include "ControlModule.h"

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
} // namespace

KR70_CONTROL_MODULE::KR70_CONTROL_MODULE() : CAtlDllModuleT(ObjectMap)
{
    // An ItemWidth of 0 means no override: the offline traits give 160, which replaces the shared
    // default, while the online traits give 0 and leave it untouched.
    if constexpr (LibraryTraits::ItemWidth != 0)
        DefaultItemWidth = LibraryTraits::ItemWidth;
    CControlResources::Register(GetModuleInstance(), LibraryTraits::ModuleName, LibraryTraits::Library);
}

KR70_CONTROL_MODULE::~KR70_CONTROL_MODULE()
{
    CControlResources::Unregister(GetModuleInstance());
}

HRESULT KR70_CONTROL_MODULE::RegisterLibrary()
{
    HRESULT hr = DllRegisterServer();
    // The proxy record is written only after the server registration succeeded, so hr keeps the
    // first error.
    if (SUCCEEDED(hr))
        hr = RegisterProxyStubRecord(uuidof<IUICtrl>(), UICtrlInterfaceName, TRUE);
    return hr;
}

HRESULT KR70_CONTROL_MODULE::UnregisterLibrary()
{
    HRESULT hr = DllUnregisterServer();
    if (SUCCEEDED(hr))
        hr = RegisterProxyStubRecord(uuidof<IUICtrl>(), UICtrlInterfaceName, FALSE);
    return hr;
}
