// What the two trend views share: a view whose dialog hosts the trend chart
// (item 201) above a "Settings" group with "Reset", "Auto range" and the two
// ends of the value axis; while the view exists it asks the DTM every 2000 ms
// to read its parameter, and the edit model hands it every new value. T is
// the view class (CPVGraphView or CCurrentGraphView), which sets the chart
// up and adds values its own way.
//
// Lives on: the control's user-interface thread.
// Failure behaviour: chart calls raise _com_error (an unbound chart too);
// the window's own handlers stop such an error at the window; a range text
// that does not convert shows "Bad value!".
#pragma once

#include "Common/Conversions.h"
#include "Platform/OleAuto.h"
#include "UI/Controls/Descriptors/ParameterDescriptionFactory.h"
#include "UI/Shell/Views/ApplicationViewBase.h"
#include "UI/Shell/Online/Stopwatch.h"
#include "UI/Shell/Online/TrendChart.h"

namespace TrendGraphItem
{
inline constexpr int Chart = 201;
inline constexpr int Settings = 204;
inline constexpr int Reset = 207;
inline constexpr int AutoRange = 208;
inline constexpr int Minimum = 209;
inline constexpr int Maximum = 211;
inline constexpr int RangeLabel = 212;
} // namespace TrendGraphItem

// The common dialog template of both trend views (207 and 209): the chart
// and the settings group; the layout at WM_SIZE places them.
const DLGTEMPLATEW& TrendGraphDialogTemplate();

// Shared, untemplated steps of the trend views.
class CTrendGraphViewCore
{
public:
    CTrendGraphViewCore(IDirectParameterAccess* descriptors, IParameterAccess* parameterAccess, LONG parameterId)
        : m_descriptors(descriptors), m_parameterAccess(parameterAccess), m_parameterId(parameterId)
    {
        m_stopwatch.Start();
    }

    double GetRangeMinimum() const { return m_valueMinimum; }
    double GetRangeMaximum() const { return m_valueMaximum; }
    bool IsAutoRange() const { return m_autoRange; }

protected:
    void BindChart(HWND dialog);
    void ApplyRange(double newestTime);
    // Adds the value at the time elapsed since the first value (restarting
    // the stopwatch for the first one); without a counter it appends the
    // value without a time (only when the chart has room, if asked to).
    void AddValueAtElapsedTime(double value, bool appendOnlyWithRoom);
    // Asks the DTM to read the view's parameter (EditActionRead).
    void RequestValue();
    void Arrange(HWND dialog);
    // The text of a range edit as a number; false (and "Bad value!" in the
    // edit) when it does not convert, false without change when it is empty.
    bool ReadRangeEdit(HWND dialog, int item, double& value);
    void SetEditsReadOnly(HWND dialog, bool readOnly);
    void Put(DISPID member, const _variant_t& value);
    _variant_t Call(DISPID member, std::initializer_list<_variant_t> arguments = {});
    short PointCapacity();

    IDirectParameterAccess* m_descriptors;
    IParameterAccessPtr m_parameterAccess;
    LONG m_parameterId;
    ITrendChartPtr m_chart;
    double m_valueCount = 0;
    CStopwatch m_stopwatch;
    bool m_started = false;
    double m_valueMinimum = 0;
    double m_valueMaximum = 100;
    bool m_autoRange = false;
};

template <class T, UINT t_nIDD, LONG t_parameterId>
class CTrendGraphView : public CApplicationViewBase<T, t_nIDD>, public CTrendGraphViewCore
{
public:
    using Base = CApplicationViewBase<T, t_nIDD>;
    // The parameter the view charts.
    static constexpr LONG ParameterId = t_parameterId;
    static constexpr UINT_PTR RequestTimerId = 1;
    static constexpr UINT RequestInterval = 2000;

    CTrendGraphView(IDirectParameterAccess* descriptors, IParameterAccess* parameterAccess)
        : CTrendGraphViewCore(descriptors, parameterAccess, t_parameterId)
    {
    }

    HWND Create(HWND parent) { return this->CreateIndirect(&TrendGraphDialogTemplate(), parent); }

    // A trend view keeps asking for values while it exists, also when
    // another view is shown.
    void Activate() override { ::SetTimer(this->m_hWnd, RequestTimerId, RequestInterval, nullptr); }
    void Deactivate() override {}

    void SetRangeMinimum(double value)
    {
        m_valueMinimum = value;
        ::SetDlgItemTextW(this->m_hWnd, TrendGraphItem::Minimum, static_cast<const WCHAR*>(CConversions::to_string(value)));
    }
    void SetRangeMaximum(double value)
    {
        m_valueMaximum = value;
        ::SetDlgItemTextW(this->m_hWnd, TrendGraphItem::Maximum, static_cast<const WCHAR*>(CConversions::to_string(value)));
    }

    BEGIN_MSG_MAP(CTrendGraphView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        MESSAGE_HANDLER(WM_COMMAND, OnCommand)
        CHAIN_MSG_MAP(Base)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled)
    {
        LRESULT result = TRUE;
        try
        {
            m_valueCount = 0;
            m_started = false;
            m_valueMinimum = 0;
            m_valueMaximum = 100;
            m_autoRange = false;
            result = Base::OnInitDialog(message, wParam, lParam, handled);
            BindChart(this->m_hWnd);
            static_cast<T*>(this)->InitializeChart();
        }
        catch (...)
        {
            // An unbound or failing chart leaves the view without a trend.
        }
        Arrange(this->m_hWnd);
        return result;
    }
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        Arrange(this->m_hWnd);
        handled = FALSE;
        return 0;
    }
    LRESULT OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& handled)
    {
        if (wParam != RequestTimerId)
        {
            handled = FALSE;
            return 0;
        }
        try
        {
            RequestValue();
        }
        catch (...)
        {
        }
        return 0;
    }
    LRESULT OnCommand(UINT, WPARAM wParam, LPARAM, BOOL& handled)
    {
        const int item = LOWORD(wParam);
        const int code = HIWORD(wParam);
        try
        {
            if (item == TrendGraphItem::Reset && code == BN_CLICKED)
                static_cast<T*>(this)->SetUpChart();
            else if (item == TrendGraphItem::AutoRange && code == BN_CLICKED)
                static_cast<T*>(this)->OnAutoRangeClicked(
                    ::IsDlgButtonChecked(this->m_hWnd, TrendGraphItem::AutoRange) == BST_CHECKED);
            else if ((item == TrendGraphItem::Minimum || item == TrendGraphItem::Maximum) && code == EN_KILLFOCUS)
                OnRangeEdited(item);
            else
                handled = FALSE;
        }
        catch (...)
        {
        }
        return 0;
    }
    void OnRangeEdited(int item)
    {
        double value = 0;
        if (!ReadRangeEdit(this->m_hWnd, item, value))
            return;
        (item == TrendGraphItem::Minimum ? m_valueMinimum : m_valueMaximum) = value;
        double now = 0;
        if (m_stopwatch.GetElapsedSeconds(now))
            ApplyRange(now);
    }
};
