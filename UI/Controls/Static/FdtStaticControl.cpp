/*
 * Makes a plain static window and lets the gradient member take over its painting. Two objects
 * hold the same handle: this one creates, moves and destroys the window, while m_gradient sees its
 * messages first. Destroy runs in the destructor body, so the window is gone before the gradient
 * member is.
 */
#include "UI/Controls/Static/FdtStaticControl.h"

#include "UI/Contracts/IUIController.h"

#include "Platform/WinGdi.h"

CFdtStaticControl::CFdtStaticControl(int controlId, IApplicationView* hostView, IUIController* controller)
    : CFdtControlBase(controlId, hostView, controller, false)
{
}

CFdtStaticControl::~CFdtStaticControl() { Destroy(); }

void CFdtStaticControl::Create()
{
    m_hWnd = ::CreateWindowExW(0, u"Static", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | SS_LEFT, 0, 0, 400, 20,
                               GetHostWindow(), nullptr, nullptr, nullptr);
    if (m_hWnd == nullptr)
        return;
    // Set before the first paint, because the painter derives its bold font from this one only
    // once.
    SetFont(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    m_gradient.SubclassWindow(m_hWnd);
    m_gradient.SetStartColor(RGB(32, 151, 64));
    m_gradient.SetEndColor(RGB(140, 200, 90));
}

void CFdtStaticControl::Destroy()
{
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);
    // The global DestroyWindow does not touch the member, so it is cleared here; a second Destroy
    // then does nothing.
    m_hWnd = nullptr;
}

void CFdtStaticControl::SetLabel(const _bstr_t& label) { CFdtControlBase::SetWindowText(m_hWnd, label); }

_bstr_t CFdtStaticControl::GetControlType() { return _bstr_t(u"FdtStaticControl"); }

void CFdtStaticControl::UpdateEnabledState()
{
    if (::IsWindow(m_hWnd))
        EnableWindow(m_controller != nullptr && m_controller->IsEditingAllowed() ? TRUE : FALSE);
}

SIZE CFdtStaticControl::GetSize() { return GetWindowsSize({m_hWnd}); }

POINT CFdtStaticControl::GetPosition() { return GetWindowsPosition({m_hWnd}); }

void CFdtStaticControl::MoveTo(int x, int y) { MoveWindowsTo({m_hWnd}, x, y); }
