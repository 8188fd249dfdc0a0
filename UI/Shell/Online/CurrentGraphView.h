// The trend view of the loop current (view CurrentTrendViewId, parameter 16): the chart
// of the current over time, between 3.5 and 21.5 mA until the user changes
// the range.
#pragma once

#include "Contracts/UiKinds.h"
#include "UI/Shell/Online/TrendGraphView.h"

inline constexpr UINT IDD_CURRENT_GRAPH_VIEW = 209;

class CCurrentGraphView : public CTrendGraphView<CCurrentGraphView, IDD_CURRENT_GRAPH_VIEW, 16>
{
public:
    using CTrendGraphView::CTrendGraphView;

    // A new value at the time elapsed since the first one.
    void AddValue(double value);

    // Chart setup, also on "Reset": the next value starts the time axis again.
    void SetUpChart();
    void InitializeChart();
    void OnAutoRangeClicked(bool checked);
};
