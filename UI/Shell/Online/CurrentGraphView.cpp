/*
 * Sets up the chart of the loop current and feeds it values stamped with the elapsed time.
 * InitializeChart sets the limits before SetUpChart, which ends by applying them.
 */
#include "UI/Shell/Online/CurrentGraphView.h"

void CCurrentGraphView::InitializeChart()
{
    m_stopwatch.Start();
    SetRangeMinimum(3.5);
    SetRangeMaximum(21.5);
    SetUpChart();
}

void CCurrentGraphView::SetUpChart()
{
    Call(TrendChartMember::Clear);
    Put(TrendChartMember::Legend, _variant_t(false));
    Put(TrendChartMember::Colour, _variant_t(static_cast<LONG>(65280)));
    Put(TrendChartMember::TrendName, _variant_t(u"Current"));
    Put(TrendChartMember::ValueAxisCaption, _variant_t(u"Current [mA]"));
    Put(TrendChartMember::TimeAxisCaption, _variant_t(u"Time"));
    Put(TrendChartMember::LabelFormat, _variant_t(u"%.0f"));
    Put(TrendChartMember::LineWidth, _variant_t(static_cast<LONG>(3)));
    ApplyRange(1.0);
    m_started = false;
}

void CCurrentGraphView::AddValue(double value)
{
    AddValueAtElapsedTime(value, false);
}

void CCurrentGraphView::OnAutoRangeClicked(bool checked)
{
    m_autoRange = checked;
    double elapsed = 0;
    // Without an elapsed time there is no time span to apply; the check mark is kept in
    // m_autoRange either way, and the edits are locked while it is set.
    if (m_stopwatch.GetElapsedSeconds(elapsed))
        ApplyRange(elapsed);
    SetEditsReadOnly(m_hWnd, m_autoRange);
}
