// The ids of the DTM library (class, type library, application id), shared by
// the business object and the COM module. The class and type library ids stand
// in DTMCore.rgs as well: both places must agree.
#pragma once

#include "Contracts/UiKinds.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/Unknwn.h"
#include "Platform/WinTypes.h"

inline constexpr CLSID CLSID_DTMCore = MakeGuid("478808A4-9247-45B0-A7FB-077ECB977F71");
inline constexpr GUID LIBID_TarvonixKR70Lib = MakeGuid("F2F92D3D-500B-49B0-B274-6142DD8FE3BE");
// The application id as the registry scripts receive it (APPID replacement).
inline constexpr OLECHAR TarvonixKR70AppId[] = u"{75386987-E88A-4E42-AB23-F7568758F8B6}";

// The DTM's function ids (kFunctionOfflineParameterize ...) are declared with
// the framework interfaces, which the controls share.
