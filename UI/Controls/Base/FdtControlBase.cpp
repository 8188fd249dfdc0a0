/*
 * Keeps the state and geometry that parameter controls share and turns their value flags into one
 * state icon. The Apply methods copy attributes of the control data into flags or windows;
 * EvaluateState then ranks the flags, sets icon and tooltip and tells the host view about a
 * changed state. The flag setters do not refresh the icon, so a caller runs EvaluateState after
 * them. A user change goes to the controller through DispatchUserChange, which stores a returned
 * error as the semantic error for the next evaluation. Row geometry has to be set before
 * CreateLabelAndIcon, which reads it.
 */
#include "UI/Controls/Base/FdtControlBase.h"

#include "UI/Controls/Base/ControlData.h"
#include "UI/Controls/Base/ControlRow.h"
#include "UI/Contracts/IApplicationView.h"
#include "UI/Contracts/ITextResource.h"
#include "UI/Contracts/IUIController.h"
#include "UI/Contracts/SharedIcons.h"
#include "UI/Contracts/Events/UIEventBase.h"

#include "Common/GlobalUtilities.h"

#include "Platform/WinGdi.h"
#include "Platform/WinUser.h"

#include <vector>

CFdtControlBase::CFdtControlBase(int controlId, IApplicationView* hostView, IUIController* controller,
                                 bool iconTooltips)
    : m_hostView(hostView), m_controller(controller), m_controlId(controlId), m_iconTooltips(iconTooltips)
{
}

CFdtControlBase::~CFdtControlBase() = default;

int CFdtControlBase::GetControlId() { return m_controlId; }

_bstr_t CFdtControlBase::GetTag() { return _bstr_t(m_tag); }

void CFdtControlBase::SetViewId(int viewId) { m_viewId = viewId; }

void CFdtControlBase::Update(IXMLDOMNodePtr /*element*/) {}

int CFdtControlBase::GetState() { return m_state; }

bool CFdtControlBase::IsEnabled()
{
    // The layout's own disabled mark (m_disabledByLayout) takes no part in this answer.
    return m_enabled && m_controller != nullptr && m_controller->IsEditingAllowed();
}

void CFdtControlBase::SetIcon(HWND window, HICON icon)
{
    if (::IsWindow(window))
        ::SendMessageW(window, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
}

void CFdtControlBase::SetTag(const _bstr_t& tag) { m_tag = tag; }

void CFdtControlBase::SetSemanticError(const _bstr_t& text)
{
    // The flag is kept apart from the text, so an error with an empty message still counts as an
    // error.
    m_hasSemanticError = true;
    m_semanticError = text;
}

void CFdtControlBase::ClearSemanticError()
{
    m_hasSemanticError = false;
    m_semanticError = u"";
}

bool CFdtControlBase::HasSemanticError() const { return m_hasSemanticError; }

_bstr_t CFdtControlBase::GetSemanticError() const { return m_semanticError; }

void CFdtControlBase::SetModified(bool modified) { m_modified = modified; }

void CFdtControlBase::SetAvailable(bool available) { m_available = available; }

bool CFdtControlBase::IsAvailable() const { return m_available; }

void CFdtControlBase::SetDisabledByLayout(bool disabled) { m_disabledByLayout = disabled; }

void CFdtControlBase::SetControlWidth(int width) { m_controlWidth = width; }

void CFdtControlBase::SetControlHeight(int height) { m_controlHeight = height; }

void CFdtControlBase::SetLabelLines(unsigned int lines)
{
    // SetRowGeometry puts the label height back to 32, so this call has to come after it and
    // before CreateLabelAndIcon. For 0 or 1 lines the height stays as it is.
    m_labelLines = lines;
    if (lines <= 1)
        return;
    // Without a host view the handle is null, and GetDC then gives the screen's device context to
    // measure with.
    const HWND host = GetHostWindow();
    HDC dc = ::GetDC(host);
    if (dc == nullptr)
        return;
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, u"(", 1, &extent);
    ::ReleaseDC(host, dc);
    // With a character cell 16 pixels high, 3 lines give a label height of 48.
    m_labelHeight = extent.cy * static_cast<int>(lines);
}

_bstr_t CFdtControlBase::GetStateToolTipText(int state)
{
    LONG textId = 0;
    switch (state)
    {
    case StateModified:
        textId = 30;
        break;
    case StateRefreshing:
        textId = 29;
        break;
    case StateNotAvailable:
        textId = 28;
        break;
    // The error state ends here too: its tooltip is the error message itself, which EvaluateState
    // supplies.
    default:
        return _bstr_t(u"");
    }
    ITextResource* texts = m_controller != nullptr ? m_controller->GetTextResource() : nullptr;
    if (texts == nullptr)
        return _bstr_t(u"");
    return texts->GetText(textId);
}

_bstr_t CFdtControlBase::GetWindowText(HWND window)
{
    if (!::IsWindow(window))
        return _bstr_t(u"");
    const int length = ::GetWindowTextLengthW(window);
    // One character more than the text length, for the terminating zero that GetWindowTextW
    // writes.
    std::vector<WCHAR> buffer(static_cast<std::size_t>(length) + 1, 0);
    ::GetWindowTextW(window, buffer.data(), length + 1);
    return _bstr_t(buffer.data());
}

void CFdtControlBase::SetWindowText(HWND window, const _bstr_t& text)
{
    // An empty _bstr_t may hold a null pointer, so an empty text is passed as a real empty string.
    if (::IsWindow(window))
        ::SetWindowTextW(window, text.length() == 0 ? u"" : static_cast<const WCHAR*>(text));
}

void CFdtControlBase::UnionWindowRect(RECT& rect, HWND window)
{
    if (!::IsWindow(window))
        return;
    RECT windowRect{};
    ::GetWindowRect(window, &windowRect);
    // Four zeros mean that no window has been added yet. A plain union would not need this for an
    // empty rectangle, but the first window is then taken over exactly as it is. Example: zeros
    // and (100, 50, 200, 74) give that rectangle; adding (210, 50, 250, 74) gives (100, 50, 250,
    // 74).
    if (rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0)
    {
        rect = windowRect;
        return;
    }
    RECT united{};
    ::UnionRect(&united, &rect, &windowRect);
    rect = united;
}

void CFdtControlBase::OffsetWindow(HWND window, int dx, int dy)
{
    if (!::IsWindow(window))
        return;
    // GetWindowRect answers in screen coordinates while MoveWindow expects a child's position in
    // its parent's client area, so both corners are mapped before the offset is added.
    RECT rect{};
    ::GetWindowRect(window, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(window), reinterpret_cast<LPPOINT>(&rect), 2);
    ::MoveWindow(window, rect.left + dx, rect.top + dy, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

void CFdtControlBase::ApplyModified(const CControlData& data) { m_modified = data.Equals(u"modified", u"1"); }

// Tested against "0", where the modified and refreshing flags look for "1": a control counts as
// available unless the data says otherwise.
void CFdtControlBase::ApplyAvailable(const CControlData& data) { m_available = !data.Equals(u"available", u"0"); }

void CFdtControlBase::ApplyRefreshing(const CControlData& data) { m_refreshing = data.Equals(u"refreshing", u"1"); }

void CFdtControlBase::ApplySemanticError(const CControlData& data)
{
    // A missing attribute removes an earlier error, whereas a missing label, unit or tooltip
    // leaves what is shown.
    if (data.Has(u"semanticError"))
        SetSemanticError(data.Read(u"semanticError"));
    else
        ClearSemanticError();
}

void CFdtControlBase::ApplyLabel(const CControlData& data, HWND labelWindow)
{
    if (labelWindow != nullptr && data.Has(u"label"))
        SetWindowText(labelWindow, data.Read(u"label"));
}

void CFdtControlBase::ApplyUnit(const CControlData& data, HWND unitWindow)
{
    if (unitWindow != nullptr && data.Has(u"unit"))
        SetWindowText(unitWindow, data.Read(u"unit"));
}

void CFdtControlBase::ApplyTooltip(const CControlData& data, HWND window)
{
    if (m_hostView == nullptr || !data.Has(u"tooltip"))
        return;
    const _bstr_t tooltip = data.Read(u"tooltip");
    // A tooltip that is present but empty takes the old one away.
    if (tooltip.length() > 0)
        m_hostView->AddTooltip(window, tooltip);
    else
        m_hostView->RemoveTooltip(window);
}

// Stores the flag only; enabling or disabling the windows is left to the caller.
void CFdtControlBase::ApplyEnabled(const CControlData& data) { m_enabled = data.FlagOrTrue(u"enabled"); }

void CFdtControlBase::EvaluateState(HWND iconWindow, bool inputInvalid, const _bstr_t& validationMessage)
{
    int state = StateNormal;
    int icon = IconNormal;
    _bstr_t tooltip(u"");
    // The order of the tests is the ranking. A control that is modified and also has a semantic
    // error shows the error; if it is refreshing as well, it shows that instead.
    if (!m_available)
    {
        state = StateNotAvailable;
        icon = IconNotAvailable;
    }
    else if (m_refreshing)
    {
        state = StateRefreshing;
        icon = IconRefreshing;
    }
    else if (inputInvalid)
    {
        state = StateError;
        icon = IconError;
        tooltip = validationMessage;
    }
    else if (m_hasSemanticError)
    {
        state = StateError;
        icon = IconError;
        tooltip = m_semanticError;
    }
    else if (m_modified)
    {
        state = StateModified;
        icon = IconModified;
    }
    // The fixed state texts appear only when icon tooltips are switched on; error messages are
    // shown either way.
    if (m_iconTooltips && (state == StateModified || state == StateRefreshing || state == StateNotAvailable))
        tooltip = GetStateToolTipText(state);

    SetIcon(iconWindow, CSharedIcons::GetIcon(icon));
    if (m_hostView != nullptr)
    {
        // Removing the tooltip matters when an error ends, as the old message would otherwise stay
        // on the icon.
        if (tooltip.length() == 0)
            m_hostView->RemoveTooltip(iconWindow);
        else
            m_hostView->AddTooltip(iconWindow, tooltip);
    }
    if (state != m_state)
    {
        // The new state is stored before the host view is told, so a GetState call made during
        // UpdateViewState already sees it.
        m_state = state;
        if (m_hostView != nullptr)
            m_hostView->UpdateViewState(m_controlId);
    }
}

bool CFdtControlBase::DispatchUserChange(CUIEventBase& event)
{
    if (m_controller == nullptr)
        return false;
    m_controller->DispatchEvent(&event);
    if (!event.HasError())
        return false;
    // A later success does not clear this error here; ClearSemanticError or the next control data
    // does.
    SetSemanticError(event.GetErrorMessage());
    return true;
}

CFdtControlBase::EUserChange CFdtControlBase::DispatchUserChange(CUIEventBase& event,
                                                                 const std::weak_ptr<void>& life)
{
    if (m_controller == nullptr)
        return EUserChange::Accepted;
    m_controller->DispatchEvent(&event);
    // This test has to come before any member is touched, since SetSemanticError would write into
    // a deleted control. For the same reason the weak_ptr that `life` refers to must live outside
    // the control, for example as a local of the caller.
    if (life.expired())
        return EUserChange::ControlDeleted;
    if (!event.HasError())
        return EUserChange::Accepted;
    SetSemanticError(event.GetErrorMessage());
    return EUserChange::Rejected;
}

void CFdtControlBase::SetRowGeometry(int labelWidth, int controlWidth, int controlHeight)
{
    m_labelWidth = labelWidth;
    m_labelHeight = 32;
    m_iconGap = 0;
    m_controlGap = 10;
    m_controlWidth = controlWidth;
    m_controlHeight = controlHeight;
}

void CFdtControlBase::SetUnitGeometry(int unitWidth)
{
    m_unitGap = 10;
    m_unitWidth = unitWidth;
    m_unitHeight = 24;
}

int CFdtControlBase::CreateLabelAndIcon(HWND parent, HWND& label, HWND& icon)
{
    using namespace ControlRow;
    label = CreateStatic(parent, 0, 0, m_labelWidth, m_labelHeight, LabelStyle);
    // With a label 160 wide and no icon gap the icon starts at 160, and the returned input edge is
    // 160 + IconSize + 10.
    const int iconX = m_labelWidth + m_iconGap;
    icon = CreateStatic(parent, iconX, 0, IconSize, IconSize, IconStyle);
    SetIcon(icon, CSharedIcons::GetIcon(IconNormal));
    return iconX + IconSize + m_controlGap;
}

SIZE CFdtControlBase::GetWindowsSize(std::initializer_list<HWND> windows)
{
    // Starts as four zeros, the "nothing yet" value of UnionWindowRect; if no window exists the
    // size is (0, 0).
    RECT rect{};
    for (HWND window : windows)
        UnionWindowRect(rect, window);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

POINT CFdtControlBase::GetWindowsPosition(std::initializer_list<HWND> windows)
{
    RECT rect{};
    for (HWND window : windows)
        UnionWindowRect(rect, window);
    POINT corner{rect.left, rect.top};
    // With no window to measure, the corner stays (0, 0); converting it from screen coordinates
    // would yield a meaningless offset.
    if (rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0)
        return corner;
    ::ScreenToClient(GetHostWindow(), &corner);
    return corner;
}

void CFdtControlBase::MoveWindowsTo(std::initializer_list<HWND> windows, int x, int y)
{
    // Measured once, before the first window moves, so that the windows all shift by the same
    // amount and keep their distances. Example: a corner at (30, 40) and a target of (50, 45) move
    // each window by (20, 5).
    const POINT corner = GetWindowsPosition(windows);
    for (HWND window : windows)
        OffsetWindow(window, x - corner.x, y - corner.y);
}

HWND CFdtControlBase::GetHostWindow() const { return m_hostView != nullptr ? m_hostView->GetWindow() : nullptr; }
