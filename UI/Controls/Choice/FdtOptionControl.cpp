/*
 * Shows choices as a column of radio buttons. The selection lives in m_choices, and buttons are
 * matched to it by tag, not by position. Update sets the selection from control data and refreshes
 * the checks; a click arrives through OnOptionClicked, changes the selection and raises an event.
 * SetChoices has to come before Create, which makes one button per choice, because it makes no
 * buttons itself.
 */
#include "UI/Controls/Choice/FdtOptionControl.h"

#include "UI/Controls/Base/BlockEvents.h"
#include "UI/Controls/Base/ControlRow.h"
#include "UI/Controls/Base/ControlData.h"
#include "UI/Controls/Choice/DefaultItemWidth.h"
#include "UI/Controls/Base/DefaultLabelWidth.h"
#include "UI/Contracts/IUIController.h"
#include "UI/Contracts/Events/OptionSetEvent.h"
#include "UI/Contracts/SharedIcons.h"

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"

namespace
{

constexpr DWORD ButtonStyle = 0x52000009;      // WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | BS_AUTORADIOBUTTON
// WS_GROUP on the first button alone puts the whole column in one group, within which Windows
// unchecks the other buttons on a click and moves by arrow keys.
constexpr DWORD FirstButtonStyle = 0x52030009; // and WS_GROUP | WS_TABSTOP

} // namespace

CFdtOptionControl::CFdtOptionControl(int controlId, IApplicationView* view, IUIController* controller,
                                     bool iconTooltips)
    : CFdtControlBase(controlId, view, controller, iconTooltips)
{
    SetRowGeometry(DefaultLabelWidth, DefaultItemWidth, 16);
}

CFdtOptionControl::~CFdtOptionControl()
{
    // The buttons hold a bare pointer to this control, so they and their windows go while it is
    // still whole.
    m_buttons.clear();
    // Normally gone with the view's window already; a control deleted alone takes them along.
    ControlRow::DestroyIfWindow(m_label);
    ControlRow::DestroyIfWindow(m_icon);
}

void CFdtOptionControl::Create()
{
    using namespace ControlRow;
    HWND parent = GetHostWindow();
    const int buttonX = CreateLabelAndIcon(parent, m_label, m_icon);
    const _bstr_t selectedTag = m_choices.GetSelected().GetTag();
    int y = 0;
    for (int i = 0; i < m_choices.GetCount(); ++i)
    {
        const CChoice& choice = m_choices.GetAt(i);
        auto button = std::make_unique<COptionButton>();
        const _bstr_t caption = choice.GetCaption();
        HWND window = button->Create(parent, RECT{buttonX, y, buttonX + m_controlWidth, y + m_controlHeight},
                                     static_cast<const WCHAR*>(caption) != nullptr ? static_cast<const WCHAR*>(caption)
                                                                                    : u"",
                                     i == 0 ? FirstButtonStyle : ButtonStyle);
        SetDefaultFont(window);
        button->SetOwner(this);
        button->SetTag(choice.GetTag());
        // A button whose window could not be made is still stored, so that m_buttons keeps one
        // entry per choice.
        if (window != nullptr)
            ::SendMessageW(window, BM_SETCHECK, choice.GetTag() == selectedTag ? BST_CHECKED : BST_UNCHECKED, 0);
        m_buttons.push_back(std::move(button));
        // Each button starts one height and one gap below the last: a height of 16 and a gap of 4
        // would give 0, 20 and 40.
        y += m_controlHeight + m_gapBetweenButtons;
    }
}

void CFdtOptionControl::Destroy()
{
}

void CFdtOptionControl::SetLabel(const _bstr_t& text)
{
    SetWindowText(m_label, text);
}

_bstr_t CFdtOptionControl::GetControlType()
{
    return _bstr_t(u"FdtOptionControl");
}

void CFdtOptionControl::Update(IXMLDOMNodePtr element)
{
    CBlockEvents block(m_eventsBlocked);
    const CControlData data(element);
    ApplyTooltip(data, m_label);
    ApplyLabel(data, m_label);
    ApplyAvailable(data);
    ApplySemanticError(data);
    ApplyModified(data);
    ApplyRefreshing(data);
    // Data without a value select the first choice, while a value whose tag is unknown clears the
    // selected index. With no choices at all, GetAt(0) is the placeholder and the lookup finds
    // nothing.
    if (data.Carries(u"value"))
        m_choices.SelectByTagOrClear(data.Read(u"value"));
    else
        m_choices.SelectByTagOrClear(m_choices.GetAt(0).GetTag());
    RefreshChecks();
    ApplyEnabled(data);
    UpdateEnabledState();
    UpdateStateIcon();
}

void CFdtOptionControl::UpdateEnabledState()
{
    // Disabling by the layout takes precedence: the buttons are then left as they are, whatever
    // the control data say.
    if (!m_disabledByLayout)
        EnableButtons(IsEnabled());
}

HWND CFdtOptionControl::GetButtonWindow(int index) const
{
    if (index < 0 || index >= GetButtonCount())
        return nullptr;
    return m_buttons[static_cast<std::size_t>(index)]->GetWindow();
}

HWND CFdtOptionControl::LastButton() const
{
    // With no buttons the index is -1, which GetButtonWindow answers with null.
    return GetButtonWindow(GetButtonCount() - 1);
}

SIZE CFdtOptionControl::GetSize()
{
    // The buttons are stacked downwards at one x position, so the last one marks the lower end of
    // the column.
    return GetWindowsSize({m_label, m_icon, LastButton()});
}

POINT CFdtOptionControl::GetPosition()
{
    return GetWindowsPosition({m_label, m_icon, LastButton()});
}

void CFdtOptionControl::MoveTo(int x, int y)
{
    // Every window is shifted by the same distance, which keeps the layout: from corner (10, 20)
    // to (15, 50) each moves by 5 and 30.
    const POINT corner = GetPosition();
    const int dx = x - corner.x;
    const int dy = y - corner.y;
    OffsetWindow(m_label, dx, dy);
    OffsetWindow(m_icon, dx, dy);
    for (int i = 0; i < GetButtonCount(); ++i)
        OffsetWindow(GetButtonWindow(i), dx, dy);
}

void CFdtOptionControl::SetChoices(const CChoiceCollection& choices)
{
    m_choices = choices;
    // A selection that came with the choices is kept; without one the first choice is selected. An
    // empty list stays at -1.
    if (m_choices.GetSelectedIndex() < 0)
        m_choices.SelectByTagOrClear(m_choices.GetAt(0).GetTag());
}

CChoice CFdtOptionControl::GetSelectedChoice() const
{
    return m_choices.GetSelected();
}

void CFdtOptionControl::OnOptionClicked(const _bstr_t& tag)
{
    // Clicking the button that is already selected changes no value, so it raises no event.
    if (tag == m_choices.GetSelected().GetTag())
        return;
    // The selection changes before the dispatch, so that the event carries the new choice and a
    // handler that asks this control gets it too.
    m_choices.SelectByTagOrClear(tag);
    if (m_controller != nullptr && !m_eventsBlocked)
    {
        COptionSetEventImpl event(m_viewId, m_controlId, m_tag, m_choices.GetSelected());
        if (DispatchUserChange(event, LifeToken()) == EUserChange::ControlDeleted)
            return; // the handler deleted this control
    }
    UpdateStateIcon();
}

void CFdtOptionControl::RefreshChecks()
{
    // Each button is set explicitly because BM_SETCHECK does not uncheck the others in the group.
    // It sends no BN_CLICKED either, so a refresh does not come back as a click.
    const _bstr_t selectedTag = m_choices.GetSelected().GetTag();
    for (const auto& button : m_buttons)
    {
        if (HWND window = button->GetWindow())
            ::SendMessageW(window, BM_SETCHECK, button->GetTag() == selectedTag ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

void CFdtOptionControl::EnableButtons(bool enable)
{
    for (const auto& button : m_buttons)
    {
        if (HWND window = button->GetWindow())
            ::EnableWindow(window, enable ? TRUE : FALSE);
    }
}

void CFdtOptionControl::UpdateStateIcon()
{
    // The refreshing flag is read but this control shows no refreshing state.
    const bool refreshing = m_refreshing;
    // The flag is cleared just for the evaluation and put back afterwards, so that the state from
    // the control data is not lost.
    m_refreshing = false;
    EvaluateState(m_icon);
    m_refreshing = refreshing;
}
