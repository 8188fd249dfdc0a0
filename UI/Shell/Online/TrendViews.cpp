/*
 * Creates the trend views on request and charts new parameter values into them. Bind comes first:
 * without a controller no view is created, and without both pointers nothing is charted.
 * OnValueChanged filters the parameter ids and guards Chart, which finds the view, refreshes the
 * numeric descriptor, converts its text and passes the number on. The view is looked up through
 * the controller for each value, so no pointer is kept to a view the controller may have deleted.
 */
#include "UI/Shell/Online/TrendViews.h"

#include "Common/Conversions.h"
#include "UI/Contracts/IApplicationView.h"
#include "UI/Contracts/IUIController.h"
#include "UI/Controls/Descriptors/NumericParameterDescriptor.h"
#include "UI/Controls/Descriptors/ParameterDescriptionFactory.h"
#include "UI/Shell/Online/CurrentGraphView.h"
#include "UI/Shell/Online/PVGraphView.h"

#include "Platform/WinInspect.h"

#include <exception>
#include <memory>
#include <string>

namespace
{
// Makes text fit for the log: a UTF-16 unit outside ASCII becomes a question mark, so "5 µA" turns
// into "5 ?A". A null text gives an empty string.
std::string Narrow(const _bstr_t& text)
{
    std::string narrow;
    for (const WCHAR* p = static_cast<const WCHAR*>(text); p != nullptr && *p != 0; ++p)
        narrow.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
    return narrow;
}

void Log(const std::string& entry)
{
    Kr70WindowLog("COnlineEditModel: " + entry);
}
} // namespace

bool CTrendViews::IsTrendView(LONG viewId)
{
    return viewId == PVTrendViewId || viewId == CurrentTrendViewId;
}

void CTrendViews::CreateView(LONG viewId, IParameterAccess* parameterAccess)
{
    if (m_controller == nullptr)
        return;
    // Stays empty when the window cannot be made, and the view object is then deleted with its
    // local pointer. A view that AddView refuses is deleted as well, because release() runs only
    // after it answers true.
    std::unique_ptr<IApplicationView> owned;
    if (viewId == PVTrendViewId)
    {
        auto trend = std::make_unique<CPVGraphView>(m_descriptions, parameterAccess);
        if (trend->Create(m_controller->GetMainWindow()) != nullptr)
        {
            trend->SetController(m_controller);
            // The range setters also write the edit fields, so they have to follow Create.
            trend->SetRangeMinimum(0.0);
            trend->SetRangeMaximum(100.0);
            owned = std::move(trend);
        }
    }
    else
    {
        // Any id other than PVTrendViewId ends up here; the id is not checked, and IsTrendView
        // tells which ids are meant.
        auto trend = std::make_unique<CCurrentGraphView>(m_descriptions, parameterAccess);
        if (trend->Create(m_controller->GetMainWindow()) != nullptr)
        {
            trend->SetController(m_controller);
            owned = std::move(trend);
        }
    }
    // The controller owns a trend view it has taken.
    if (owned != nullptr && m_controller->AddView(viewId, owned.get()))
        owned.release();
}

bool CTrendViews::IsCharted(ULONG parameterId)
{
    return parameterId == CPVGraphView::ParameterId || parameterId == CCurrentGraphView::ParameterId;
}

void CTrendViews::Bind(IUIController* controller, IDirectParameterAccess* descriptions, LONG uiKind)
{
    m_controller = controller;
    m_descriptions = descriptions;
    m_uiKind = uiKind;
}

void CTrendViews::OnValueChanged(ULONG parameterId)
{
    if (!IsCharted(parameterId))
        return;
    // A trend that cannot take the value does not keep it from the controls.
    try
    {
        Chart(parameterId);
    }
    catch (const _com_error& error)
    {
        Log("the trend of parameter " + std::to_string(parameterId) + " skips a value (" +
            std::to_string(error.Error()) + ")");
    }
    catch (const std::exception& error)
    {
        Log("the trend of parameter " + std::to_string(parameterId) + " skips a value (" + error.what() + ")");
    }
}

void CTrendViews::Chart(ULONG parameterId)
{
    if (m_controller == nullptr || m_descriptions == nullptr)
        return;
    // OnValueChanged lets only the two charted parameters through, so whatever is not the process
    // value is the current.
    const LONG viewId = parameterId == CPVGraphView::ParameterId ? PVTrendViewId : CurrentTrendViewId;
    IApplicationView* view = m_controller->GetView(viewId);
    if (view == nullptr)
        return;
    // The cast gives null both for a missing description and for one that is not numeric.
    auto* descriptor = dynamic_cast<CNumericParameterDescriptor*>(
        m_descriptions->GetParameterDescription(m_uiKind, static_cast<LONG>(parameterId)));
    if (descriptor == nullptr)
    {
        Log("parameter " + std::to_string(parameterId) + " has no numeric description; the trend skips it");
        return;
    }
    // Must precede GetValue and GetUnit, which read from this descriptor.
    descriptor->Refresh(m_uiKind);
    double value = 0.0;
    // Conversion has its own handler so that the log can show the text that failed, which the
    // handlers in OnValueChanged do not know.
    try
    {
        value = CConversions::to_double(static_cast<const WCHAR*>(descriptor->GetValue()));
    }
    catch (...)
    {
        Log("the value '" + Narrow(descriptor->GetValue()) + "' of parameter " + std::to_string(parameterId) +
            " is not a number; the trend skips it");
        return;
    }
    if (parameterId == CPVGraphView::ParameterId)
    {
        // A view of another class under this id gives null, and the value is dropped without a log
        // entry.
        if (auto* trend = dynamic_cast<CPVGraphView*>(view))
            trend->AddValue(value, descriptor->GetUnit());
    }
    else if (auto* trend = dynamic_cast<CCurrentGraphView*>(view))
    {
        trend->AddValue(value);
    }
}
