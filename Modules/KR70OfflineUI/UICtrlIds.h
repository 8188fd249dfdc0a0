// The identity of the offline control library: the class id of its control,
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
KR70_INTERFACE_ID(IUICtrl, "5F61F615-6445-4A37-AD46-5821878CAFD6")

inline constexpr CLSID CLSID_UICtrl = MakeGuid("7A1B62F8-D828-42B8-BC34-0B12E632B32B");
inline constexpr GUID LIBID_KR70OfflineUILib = MakeGuid("9850DD56-BC60-4A7B-8996-EEC0AF15D99C");
inline constexpr OLECHAR KR70OfflineUIAppId[] = u"{FB37C78C-244E-4BAD-8784-3673CC04746B}";
