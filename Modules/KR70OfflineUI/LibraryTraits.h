// What the offline control library sets apart from the online one when both
// are built from the shared sources in Modules/ControlLibrary: its edit model,
// its ProgID, its module name and resources, the ids of its type library and
// application id, and its item width of the bit enumeration and option
// controls. Its window has no entry of its own: the offline print request is
// sent directly, never posted.
#pragma once

#include "UICtrlIds.h"

#include "Contracts/UiKinds.h"
#include "UI/Offline/OfflineEditModel.h"
#include "UI/Shell/Core/ControlResources.h"

// The library's module class (one static object; see ControlModule.h).
#define KR70_CONTROL_MODULE CKR70OfflineUIModule

struct LibraryTraits
{
    using EditModel = COfflineEditModel;
    static constexpr const OLECHAR* ProgId = kOfflineControlProgId;
    static constexpr const OLECHAR* ModuleName = u"KR70OfflineUI";
    static constexpr const OLECHAR* TypeLibraryName = u"KR70OfflineUI 1.0 Type Library";
    static constexpr ControlLibrary Library = ControlLibrary::Offline;
    static constexpr const GUID& LibraryId = LIBID_KR70OfflineUILib;
    static constexpr const OLECHAR* AppId = KR70OfflineUIAppId;
    static constexpr int ItemWidth = 160;
    // No print request is posted.
    static constexpr UINT PrintRequestMessage = 0;
};
