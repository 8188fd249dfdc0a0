/*
 * Wraps a native push button whose state is read from XML attributes and whose click leaves as a
 * command event. Create makes the window with the size set in the constructor, and until then
 * m_hWnd is null. Update stores the enabled flag and hands over to UpdateEnabledState, which
 * brings the window in line with IsEnabled.
 */
#include "UI/Controls/FdtButtonControl.h"

#include "UI/Controls/ControlXml.h"
#include "UI/Shell/CommandEvent.h"
#include "UI/Shell/IUIController.h"

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"

#include "Platform/WinGdi.h"

CFdtButtonControl::CFdtButtonControl(int controlId, IApplicationView* hostView, IUIController* controller)
    : CFdtControlBase(controlId, hostView, controller, false)
{
    m_controlWidth = 180;
    m_controlHeight = 28;
}

CFdtButtonControl::~CFdtButtonControl()
{
    // The window must go before this object does, because its window procedure calls into the
    // CWindowImpl part.
    if (m_hWnd != nullptr)
        DestroyWindow();
}

void CFdtButtonControl::Create()
{
    const RECT rect{0, 0, m_controlWidth, m_controlHeight};
    CWindowImpl::Create(GetHostWindow(), rect, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP | BS_PUSHBUTTON,
                        0, nullptr);
    // A new button draws in the system font until it is given another; a stock font needs no
    // deletion.
    if (m_hWnd != nullptr)
        SetFont(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
}

void CFdtButtonControl::Destroy()
{
    if (m_hWnd != nullptr)
        DestroyWindow();
}

void CFdtButtonControl::SetLabel(const _bstr_t& label) { CFdtControlBase::SetWindowText(m_hWnd, label); }

_bstr_t CFdtButtonControl::GetControlType() { return _bstr_t(u"FdtButtonControl"); }

void CFdtButtonControl::Update(IXMLDOMNodePtr element)
{
    ApplyTooltip(element, m_hWnd);
    // An element without the attribute enables the button again, even after an earlier update
    // disabled it, whereas a missing label leaves the text as it is.
    if (ControlXml::Exists(element, u"./@enabled"))
        m_enabled = CConversions::to_bool(CGlobalUtilities::GetValue(element, u"./@enabled", u""));
    else
        m_enabled = true;
    if (ControlXml::Exists(element, u"./@label"))
        SetLabel(CGlobalUtilities::GetValue(element, u"./@label", u""));
    UpdateEnabledState();
}

void CFdtButtonControl::UpdateEnabledState()
{
    if (m_hWnd != nullptr)
        EnableWindow(IsEnabled() ? TRUE : FALSE);
}

SIZE CFdtButtonControl::GetSize() { return GetWindowsSize({m_hWnd}); }

POINT CFdtButtonControl::GetPosition() { return GetWindowsPosition({m_hWnd}); }

void CFdtButtonControl::MoveTo(int x, int y) { MoveWindowsTo({m_hWnd}, x, y); }

LRESULT CFdtButtonControl::OnClicked(WORD /*notifyCode*/, WORD /*id*/, HWND /*control*/, BOOL& /*handled*/)
{
    if (m_controller == nullptr)
        return 0;
    // Nothing may unwind through the window procedure; the edit model
    // reports its own failures.
    try
    {
        // The event lives on the stack, so it is valid only until DispatchEvent returns.
        CCommandEventImpl event(UIEventCommand, m_viewId, m_controlId, m_tag);
        m_controller->DispatchEvent(&event);
    }
    catch (...)
    {
    }
    return 0;
}
