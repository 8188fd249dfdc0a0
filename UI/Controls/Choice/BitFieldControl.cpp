/*
 * Shows an unsigned value as a column of check boxes and turns clicks back into a new value.
 * Update loads the value, validator and flags from the control data, then refreshes the checks,
 * the enabled state and the icon. A click arrives in OnMaskClicked, which changes m_value and
 * sends the event. Both paths finish by validating again for the state icon, unless the event's
 * handler deleted the control.
 */
#include "UI/Controls/Choice/BitFieldControl.h"

#include "UI/Controls/Base/BlockEvents.h"
#include "UI/Controls/Base/ControlRow.h"
#include "UI/Controls/Base/ControlData.h"
#include "UI/Controls/Choice/DefaultItemWidth.h"
#include "UI/Controls/Base/DefaultLabelWidth.h"
#include "UI/Controls/Validators/IValidator.h"
#include "UI/Controls/Validators/ValidatorFactory.h"
#include "UI/Contracts/Events/ValueEvent.h"
#include "UI/Contracts/IUIController.h"
#include "UI/Contracts/SharedIcons.h"

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"

#include <memory>

namespace
{

constexpr DWORD CheckBoxStyle = 0x52010003; // WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP | BS_AUTOCHECKBOX


} // namespace

CBitFieldControl::CBitFieldControl(int controlId, IApplicationView* view, IUIController* controller,
                                   bool iconTooltips, bool readsRefreshing)
    : CFdtControlBase(controlId, view, controller, iconTooltips), m_readsRefreshing(readsRefreshing)
{
    SetRowGeometry(DefaultLabelWidth, DefaultItemWidth, 16);
}

CBitFieldControl::~CBitFieldControl()
{
    // Normally gone with the view's window already; a control deleted alone (the factory
    // dropping a partly built one) takes them along.
    ControlRow::DestroyIfWindow(m_label);
    ControlRow::DestroyIfWindow(m_icon);
}

void CBitFieldControl::Create()
{
    using namespace ControlRow;
    HWND parent = GetHostWindow();
    const int boxX = CreateLabelAndIcon(parent, m_label, m_icon);
    int y = 0;
    for (int i = 0; i < GetEntryCount(); ++i)
    {
        // The boxes share one left edge and are stacked downwards: with a height of 16 and a gap
        // of 10 their tops are at 0, 26 and 52.
        CreateCheckBox(i, parent, RECT{boxX, y, boxX + m_controlWidth, y + m_controlHeight}, CheckBoxStyle);
        SetDefaultFont(GetCheckBoxWindow(i));
        y += m_controlHeight + m_gapBetweenBoxes;
    }
}

void CBitFieldControl::Destroy()
{
}

void CBitFieldControl::SetLabel(const _bstr_t& text)
{
    SetWindowText(m_label, text);
}

void CBitFieldControl::Update(IXMLDOMNodePtr element)
{
    // OnMaskClicked sends no event while this flag is set.
    CBlockEvents block(m_eventsBlocked);
    // Set before UpdateStateIcon at the end, which must judge the new value by the new validator.
    SetValidator(CValidatorFactory::GetInstance().CreateControlValidator(element, m_controller));
    const CControlData data(element);
    ApplyTooltip(data, m_label);
    ApplyLabel(data, m_label);
    if (m_readsRefreshing)
        ApplyRefreshing(data);

    // Only an explicit "0" makes the value unavailable; a missing attribute counts as available.
    // The old bits are cleared so that no stale value stays on show.
    bool available = true;
    if (data.Carries(u"available") && data.Equals(u"available", u"0"))
    {
        available = false;
        m_value = 0;
        RefreshChecks();
    }
    SetAvailable(available);

    // Data without a value leaves m_value and the checks as they were.
    if (available && data.Carries(u"value"))
    {
        const _bstr_t value = data.Read(u"value");
        m_value = CConversions::to_ulong(static_cast<const WCHAR*>(value), 10);
        RefreshChecks();
    }

    if (data.Carries(u"inconsistentFlag"))
        SetSemanticError(data.Read(u"inconsistentFlag"));
    else
        ClearSemanticError();

    ApplyEnabled(data);
    // Has to follow SetAvailable and ApplyEnabled, since it combines both results.
    UpdateEnabledState();

    // A missing attribute clears the modified state too.
    SetModified(data.Carries(u"modified") && data.Equals(u"modified", u"1"));
    UpdateStateIcon();
}

void CBitFieldControl::UpdateEnabledState()
{
    if (m_disabledByLayout)
        return;
    // A value that is not available (write-only, as the online model marks it) shows no bits:
    // a click would send its mask alone and clear the device's other bits.
    EnableCheckBoxes(IsEnabled() && IsAvailable());
}

HWND CBitFieldControl::LastCheckBox() const
{
    const int count = GetEntryCount();
    return count > 0 ? GetCheckBoxWindow(count - 1) : nullptr;
}

SIZE CBitFieldControl::GetSize()
{
    // The last box stands for the whole column, because the boxes above it lie between it and the
    // label's row. Without entries it is null.
    return GetWindowsSize({m_label, m_icon, LastCheckBox()});
}

POINT CBitFieldControl::GetPosition()
{
    return GetWindowsPosition({m_label, m_icon, LastCheckBox()});
}

void CBitFieldControl::MoveTo(int x, int y)
{
    // The offset is worked out once, before any window moves, because GetPosition reads the
    // windows themselves. Moving from (10, 20) to (15, 50) shifts each window by 5 and 30, which
    // keeps their spacing.
    const POINT corner = GetPosition();
    const int dx = x - corner.x;
    const int dy = y - corner.y;
    OffsetWindow(m_label, dx, dy);
    OffsetWindow(m_icon, dx, dy);
    for (int i = 0; i < GetEntryCount(); ++i)
        OffsetWindow(GetCheckBoxWindow(i), dx, dy);
}

void CBitFieldControl::EnableCheckBoxes(bool enable)
{
    for (int i = 0; i < GetEntryCount(); ++i)
    {
        if (HWND box = GetCheckBoxWindow(i))
            ::EnableWindow(box, enable ? TRUE : FALSE);
    }
}

void CBitFieldControl::SetValidator(IValidator* validator)
{
    m_validator.Set(validator);
}

bool CBitFieldControl::Validate()
{
    _variant_t value;
    value.vt = VT_I4;
    // The validator gets the value as signed, so one with bit 31 set arrives negative.
    value.lVal = static_cast<LONG>(m_value);
    return m_validator.Validate(value);
}

void CBitFieldControl::RefreshChecks()
{
    for (int i = 0; i < GetEntryCount(); ++i)
    {
        if (HWND box = GetCheckBoxWindow(i))
            ::SendMessageW(box, BM_SETCHECK, IsChecked(i, m_value) ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

void CBitFieldControl::UpdateStateIcon()
{
    const bool valid = Validate();
    EvaluateState(m_icon, !valid, m_validator.GetMessage());
}

void CBitFieldControl::OnMaskClicked(ULONG mask, bool checked)
{
    // Checking mask 2 turns 5 into 7, and unchecking mask 4 then gives 3. A mask of several bits
    // sets or clears them together.
    const ULONG value = checked ? (m_value | mask) : (m_value & ~mask);
    // A click that changes no bit sends no event and only refreshes the icon.
    if (value != m_value)
    {
        m_value = value;
        if (m_controller != nullptr && !m_eventsBlocked)
        {
            const bool valid = Validate();
            // An invalid value is sent as well, marked by the valid flag.
            CBitEnumSetEventImpl event(m_viewId, m_controlId, m_tag, static_cast<LONG>(m_value), valid);
            if (DispatchUserChange(event, LifeToken()) == EUserChange::ControlDeleted)
                return; // the handler deleted this control
        }
    }
    UpdateStateIcon();
}
