// The trend chart the trend views host: an ActiveX control from outside the
// system, created by class id and reached only through its dispatch
// interface, by dispatch id.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/Unknwn.h"

struct ITrendChart : IDispatch
{
protected:
    ~ITrendChart() = default;
};
KR70_INTERFACE_ID(ITrendChart, "AC90A107-78E8-4ED8-995A-3AE8BB3044A7")
_COM_SMARTPTR_TYPEDEF(ITrendChart, uuidof<ITrendChart>());

// The chart's class id, as the views' dialog templates name it.
inline constexpr char16_t kTrendChartClassId[] = u"{C9FE01C2-2746-479B-96AB-E0BE9931B018}";

// The chart's members the views use.
namespace TrendChartMember
{
inline constexpr DISPID Clear = 59;
inline constexpr DISPID Legend = 42;
inline constexpr DISPID Colour = 10;
inline constexpr DISPID TrendName = 17;
inline constexpr DISPID ValueAxisCaption = 9;
inline constexpr DISPID TimeAxisCaption = 8;
inline constexpr DISPID LabelFormat = 39;
inline constexpr DISPID LineWidth = 47;
inline constexpr DISPID PointCapacity = 51;
inline constexpr DISPID AddPoint = 60;
inline constexpr DISPID AppendValue = 61;
inline constexpr DISPID SetRanges = 53;
inline constexpr DISPID AutoRange = 54;
} // namespace TrendChartMember
