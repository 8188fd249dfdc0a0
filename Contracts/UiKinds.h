// What the DTM and its two parameterization controls agree on besides the
// interfaces of Contracts/FrameworkInterfaces.h: the UI kinds and the memories
// they name, the DTM's function ids, the controls' ProgIDs and the ids of the
// online control's trend views. Declared once here for the DTM library, its
// device model and both control libraries.
#pragma once

#include "Platform/WinTypes.h"

// The UI kind, first argument of most IParameterAccess calls: which control
// asks, and the id of the device model's parameter memory it works on.
// kUiKindNone is no control's kind: no memory has its id.
inline constexpr LONG kUiKindNone = 0;
inline constexpr LONG kUiKindOffline = 1;
inline constexpr LONG kUiKindOnline = 2;

// The device model's parameter memories by id: the data set's values (the
// offline control's) and the device's (the online control's).
inline constexpr ULONG kMemoryOffline = kUiKindOffline;
inline constexpr ULONG kMemoryOnline = kUiKindOnline;

// The DTM's function ids, as its function list and the frame's function-call
// documents name them; each control sends its own as the print request
// (IDTMBaseServices::_SetItem "PrintRequest").
inline constexpr LONG kFunctionOfflineParameterize = 2;
inline constexpr LONG kFunctionOnlineParameterize = 3;
inline constexpr LONG kFunctionAboutDtm = 10;

// The ProgIDs of the DTM's two parameterization controls: each control
// registers and asks with its own, the DTM's function list opens them by it
// and its menu trees and notifications name them. The controls' registry
// scripts carry the same texts.
inline constexpr OLECHAR kOfflineControlProgId[] = u"KR70OfflineUI.UICtrl";
inline constexpr OLECHAR kOnlineControlProgId[] = u"KR70OnlineUI.UICtrl";

// The online control's trend views (the process value's and the loop
// current's chart): the ids of the two menus of the DTM's online tree whose
// navigation entries ask for them.
inline constexpr LONG PVTrendViewId = 50003;
inline constexpr LONG CurrentTrendViewId = 50005;
