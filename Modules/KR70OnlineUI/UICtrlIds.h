// The identity of the online control library: the class id of its control,
// its type library, its application id and its own dual interface IUICtrl.
// Each value is this library's own; the registry scripts carry the same
// texts.
#pragma once

#include "Platform/OleAuto.h"
#include "Platform/Unknwn.h"

// The control's own dual interface: nothing beyond IDispatch.
struct IUICtrl : IDispatch
{
protected:
    ~IUICtrl() = default;
};
KR70_INTERFACE_ID(IUICtrl, "38BDEDC8-8186-4164-87B6-BA816AB829C5")

inline constexpr CLSID CLSID_UICtrl = MakeGuid("EBEDE605-0D89-413B-B8B8-AB9C2640616A");
inline constexpr GUID LIBID_KR70OnlineUILib = MakeGuid("E55831DE-0EA5-4A4C-A4EF-5CE3FAC7A522");
inline constexpr OLECHAR KR70OnlineUIAppId[] = u"{4015C52F-5A79-495A-97BC-880B4947F3D4}";
