/*
 * Draws the process value over time: a new value first renews the unit in the axis caption, then
 * joins the curve at its elapsed time.
 */
#include "UI/Shell/Online/PVGraphView.h"

void CPVGraphView::InitializeChart()
{
    m_unit = u"";
    SetUpChart();
    SetAutoRange(true);
    m_stopwatch.Start();
}

void CPVGraphView::SetUpChart()
{
    Call(TrendChartMember::Clear);
    Put(TrendChartMember::Legend, _variant_t(false));
    Put(TrendChartMember::Colour, _variant_t(static_cast<LONG>(65280)));
    Put(TrendChartMember::TrendName, _variant_t(u"PV"));
    Put(TrendChartMember::LineWidth, _variant_t(static_cast<LONG>(3)));
    Put(TrendChartMember::LabelFormat, _variant_t(u"%.0f"));
    // Only the caption takes this unit; after InitializeChart, GetUnit stays empty until AddValue
    // stores one.
    SetValueUnit(u"kPa");
    m_started = false;
}

void CPVGraphView::SetValueUnit(const _bstr_t& unit)
{
    Put(DISPID_CAPTION, _variant_t(u"PV"));
    Put(TrendChartMember::ValueAxisCaption, _variant_t(_bstr_t(u"PV [") + unit + _bstr_t(u"]")));
}

void CPVGraphView::AddValue(double value, const _bstr_t& unit)
{
    SetValueUnit(unit);
    m_unit = unit;
    AddValueAtElapsedTime(value, true);
}

void CPVGraphView::SetAutoRange(bool autoRange)
{
    // InitializeChart gets here without a click, so the check box must be set too.
    m_autoRange = autoRange;
    ::CheckDlgButton(m_hWnd, TrendGraphItem::AutoRange, autoRange ? BST_CHECKED : BST_UNCHECKED);
    SetEditsReadOnly(m_hWnd, autoRange);
    double elapsed = 0;
    // When the stopwatch yields no elapsed time, the value count stands in for it.
    ApplyRange(m_stopwatch.GetElapsedSeconds(elapsed) ? elapsed : m_valueCount);
}
