/*
 * Shows choices as a drop list whose rows stand in the order of m_choices, so a row number is also
 * an index into that collection. Update carries control data into the list, the selection and the
 * state display; OnSelChange carries a user's pick out as an event. Both paths share
 * m_eventsBlocked, which keeps changes made by the program from being reported as the user's.
 */
#include "UI/Controls/Choice/FdtComboBoxControl.h"

#include "UI/Controls/Base/BlockEvents.h"
#include "UI/Controls/Base/ControlRow.h"
#include "UI/Controls/Base/ControlData.h"
#include "UI/Controls/Base/DefaultLabelWidth.h"
#include "UI/Contracts/Events/ComboBoxSetEvent.h"
#include "UI/Contracts/IUIController.h"
#include "UI/Contracts/SharedIcons.h"

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"

#include <memory>

namespace
{

constexpr DWORD ListStyle = 0x52210003; // WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST

} // namespace

CFdtComboBoxControl::CFdtComboBoxControl(int controlId, IApplicationView* view, IUIController* controller,
                                         bool iconTooltips)
    : CFdtRowControl(controlId, view, controller, iconTooltips)
{
    SetRowGeometry(DefaultLabelWidth, 150, 24);
    SetUnitGeometry(50);
}

void CFdtComboBoxControl::Create()
{
    using namespace ControlRow;
    HWND parent = GetHostWindow();
    const int listX = CreateLabelAndIcon(parent, m_label, m_icon);
    const RECT listRect{listX, 0, listX + m_controlWidth, m_controlHeight};
    SetDefaultFont(m_list.Create(this, parent, listRect, u"", ListStyle, ClientEdge));
    m_unit = CreateStatic(parent, listX + m_controlWidth + m_unitGap, 0, m_unitWidth, m_unitHeight, LabelStyle);
}

_bstr_t CFdtComboBoxControl::GetControlType()
{
    return _bstr_t(u"FdtComboBoxControl");
}

void CFdtComboBoxControl::Update(IXMLDOMNodePtr element)
{
    CBlockEvents block(m_eventsBlocked);
    m_refreshing = false;
    HWND list = m_list.Get();

    if (IXMLDOMNodePtr collection = element != nullptr ? element->selectSingleNode(_bstr_t(u".//ChoiceCollection"))
                                                        : nullptr)
    {
        const CChoiceCollection choices = CChoiceCollection::FromXml(collection);
        // The list is refilled just when its content differs, which spares resetting the rows on
        // each update. The comparison ignores the selection, which is settled further down.
        if (choices != m_choices)
            SetChoices(choices);
    }

    const CControlData data(element);
    bool available = true;
    if (!data.IsNull() && data.Equals(u"available", u"0"))
    {
        available = false;
        if (list != nullptr)
            ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    }
    SetAvailable(available);

    // The tag is looked up after a new list has been taken over, so it is matched against the
    // current choices. A tag that none of them has gives -1, which CB_SETCURSEL takes as no
    // selection.
    int index = -1;
    if (!data.IsNull() && data.Has(u"value"))
        index = m_choices.SelectByTagOrClear(data.Read(u"value"));
    if (list != nullptr)
        ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);

    ApplySemanticError(data);
    ApplyTooltip(data, list);
    ApplyUnit(data, m_unit);
    ApplyLabel(data, m_label);
    ApplyRefreshing(data);

    ApplyEnabled(data);
    UpdateEnabledState();
    Show(data.FlagOrTrue(u"visible"));
    ApplyModified(data);
    // The icon comes last so that it is evaluated from the flags applied above.
    UpdateStateIcon();
}

void CFdtComboBoxControl::SetChoices(const CChoiceCollection& choices)
{
    m_choices = choices;
    FillList();
}

void CFdtComboBoxControl::FillList()
{
    HWND list = m_list.Get();
    // Without a window the choices are just stored. Create does not fill the list, so SetChoices
    // has to run after it for the rows to appear.
    if (list == nullptr)
        return;
    ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < m_choices.GetCount(); ++i)
    {
        const _bstr_t caption = m_choices.GetAt(i).GetCaption();
        // A _bstr_t without text converts to a null pointer. An empty row is added then, because
        // skipping it would shift the following rows against m_choices.
        const WCHAR* text = static_cast<const WCHAR*>(caption);
        ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : u""));
    }
}

void CFdtComboBoxControl::SetUnit(const _bstr_t& text)
{
    SetWindowText(m_unit, text);
}

void CFdtComboBoxControl::Show(bool visible)
{
    ControlRow::ShowAll({m_list.Get(), m_label, m_unit, m_icon}, visible);
}

void CFdtComboBoxControl::UpdateStateIcon()
{
    EvaluateState(m_icon);
}

LRESULT CFdtComboBoxControl::OnDestroyMessage(UINT, WPARAM, LPARAM, BOOL&)
{
    return 0;
}

LRESULT CFdtComboBoxControl::OnSelChange(WORD, WORD, HWND, BOOL& bHandled)
{
    if (m_controller != nullptr && !m_eventsBlocked)
    {
        HWND list = m_list.Get();
        // With no window or no selected row the index is -1, and the event then carries the
        // placeholder choice.
        const int index = list != nullptr ? static_cast<int>(::SendMessageW(list, CB_GETCURSEL, 0, 0)) : -1;
        CComboBoxSetEventImpl event(m_viewId, m_controlId, m_tag, m_choices.GetAt(index), index);
        // Once the control is deleted no member may be read, so this return skips the icon update
        // below.
        if (DispatchUserChange(event, LifeToken()) == EUserChange::ControlDeleted)
            return 0; // the handler deleted this control: the notification counts as handled
    }
    if (!m_eventsBlocked)
        UpdateStateIcon();
    // Clearing the flag lets the message map go on to its default reflection handler.
    bHandled = FALSE;
    return 0;
}

LRESULT CFdtComboBoxControl::OnDropDown(WORD, WORD, HWND, BOOL&)
{
    HWND list = m_list.Get();
    if (list == nullptr)
        return 0;
    // With -1 the message gives the height of the selection field, not of a list row. The height
    // set below includes the opened list: a field of 18 pixels gives 18 * 7 = 126.
    const LRESULT itemHeight = ::SendMessageW(list, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
    RECT rect{};
    ::GetWindowRect(list, &rect);
    ::SetWindowPos(list, nullptr, 0, 0, rect.right - rect.left, static_cast<int>(itemHeight) * m_visibleItems,
                   SWP_NOMOVE | SWP_NOZORDER);
    return 0;
}
