// What the online control library sets apart from the offline one when both
// are built from the shared sources in Modules/ControlLibrary: its edit model,
// its ProgID, its module name and resources, the ids of its type library and
// application id, and the print request that its edit model posts to the
// control window.
#pragma once

#include "UICtrlIds.h"

#include "Contracts/UiKinds.h"
#include "UI/Shell/Core/ControlResources.h"
#include "UI/Shell/Online/OnlineEditModel.h"

// The library's module class (one static object; see ControlModule.h).
#define KR70_CONTROL_MODULE CKR70OnlineUIModule

struct LibraryTraits
{
    using EditModel = COnlineEditModel;
    static constexpr const OLECHAR* ProgId = kOnlineControlProgId;
    static constexpr const OLECHAR* ModuleName = u"KR70OnlineUI";
    static constexpr const OLECHAR* TypeLibraryName = u"KR70OnlineUI 1.0 Type Library";
    static constexpr ControlLibrary Library = ControlLibrary::Online;
    static constexpr const GUID& LibraryId = LIBID_KR70OnlineUILib;
    static constexpr const OLECHAR* AppId = KR70OnlineUIAppId;
    // The library keeps the shared item width of the bit enumeration and option controls.
    static constexpr int ItemWidth = 0;
    // The print request that the edit model posts to the control window.
    static constexpr UINT PrintRequestMessage = UIM_PRINT_REQUEST;
};
