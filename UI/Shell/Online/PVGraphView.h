// The trend view of the process value (view PVTrendViewId, parameter 15): the chart
// of the PV over time with its unit in the value axis' caption; automatic
// ranges until the user switches them off.
#pragma once

#include "Contracts/UiKinds.h"
#include "UI/Shell/Online/TrendGraphView.h"

inline constexpr UINT IDD_PV_GRAPH_VIEW = 207;

class CPVGraphView : public CTrendGraphView<CPVGraphView, IDD_PV_GRAPH_VIEW, 15>
{
public:
    using CTrendGraphView::CTrendGraphView;

    // A new value with its unit, at the time elapsed since the first one.
    void AddValue(double value, const _bstr_t& unit);
    void SetAutoRange(bool autoRange);
    void SetValueUnit(const _bstr_t& unit);
    const _bstr_t& GetUnit() const { return m_unit; }

    void SetUpChart();
    void InitializeChart();
    void OnAutoRangeClicked(bool checked) { SetAutoRange(checked); }

private:
    _bstr_t m_unit{u""};
};
