/*
 * Runs a push button through a separate window holder, fills it from control data and turns its
 * click into a command event. Until Create has run, the holder's handle is null. Both Update and a
 * direct call to UpdateEnabledState end in EnableWindow, which does nothing without a window.
 */
#include "UI/Controls/Static/FdtButtonControl.h"

#include "UI/Controls/Base/ControlData.h"
#include "UI/Contracts/Events/CommandEvent.h"
#include "UI/Contracts/IUIController.h"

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
    // Done while the object is still whole, as the window's messages go through this class's map.
    m_button.Destroy();
}

void CFdtButtonControl::Create()
{
    const RECT rect{0, 0, m_controlWidth, m_controlHeight};
    HWND button = m_button.Create(this, GetHostWindow(), rect, u"",
                                  WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP | BS_PUSHBUTTON, 0);
    // A new button keeps the system font until it gets this message; the stock font needs no
    // deletion.
    if (button != nullptr)
        ::SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
}

void CFdtButtonControl::Destroy()
{
    m_button.Destroy();
}

void CFdtButtonControl::SetLabel(const _bstr_t& label) { CFdtControlBase::SetWindowText(m_button.Get(), label); }

_bstr_t CFdtButtonControl::GetControlType() { return _bstr_t(u"FdtButtonControl"); }

void CFdtButtonControl::Update(IXMLDOMNodePtr element)
{
    const CControlData data(element);
    ApplyTooltip(data, m_button.Get());
    // A missing attribute means enabled, so it undoes an earlier disabling; a missing label keeps
    // the current text.
    if (data.Has(u"enabled"))
        m_enabled = CConversions::to_bool(data.Read(u"enabled"));
    else
        m_enabled = true;
    if (data.Has(u"label"))
        SetLabel(data.Read(u"label"));
    // Comes last so that IsEnabled is asked only after m_enabled has its new value.
    UpdateEnabledState();
}

void CFdtButtonControl::UpdateEnabledState()
{
    EnableWindow(IsEnabled() ? TRUE : FALSE);
}

BOOL CFdtButtonControl::EnableWindow(BOOL enable)
{
    HWND button = m_button.Get();
    // The global scope is needed because the member of the same name hides the Windows function.
    // That function returns nonzero if the window was disabled before, so FALSE means either
    // enabled before or no window.
    return button != nullptr ? ::EnableWindow(button, enable) : FALSE;
}

SIZE CFdtButtonControl::GetSize() { return GetWindowsSize({m_button.Get()}); }

POINT CFdtButtonControl::GetPosition() { return GetWindowsPosition({m_button.Get()}); }

void CFdtButtonControl::MoveTo(int x, int y) { MoveWindowsTo({m_button.Get()}, x, y); }

LRESULT CFdtButtonControl::OnClicked(WORD /*notifyCode*/, WORD /*id*/, HWND /*control*/, BOOL& /*handled*/)
{
    if (m_controller == nullptr)
        return 0;
    // The event's error is not consulted, so nothing of the control is touched after the
    // dispatch (whose handler may delete it). An exception stops at the button's window,
    // which logs it.
    CCommandEventImpl event(UIEventCommand, m_viewId, m_controlId, m_tag);
    m_controller->DispatchEvent(&event);
    return 0;
}
