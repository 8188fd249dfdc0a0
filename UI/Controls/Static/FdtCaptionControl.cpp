/*
 * Shows a bold heading and fills the rest of its line with a separator child window. SetLabel and
 * MoveTo both finish in PlaceSeparator, which measures the text now in the window and works from
 * the current client rectangle. The separator is never shifted or resized: it is destroyed and
 * created again each time.
 */
#include "UI/Controls/Static/FdtCaptionControl.h"

#include "UI/Controls/Base/ControlData.h"

#include <vector>

CFdtCaptionControl::CFdtCaptionControl(int controlId, IApplicationView* hostView, IUIController* controller)
    : CFdtTextLineControl(controlId, hostView, controller, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | SS_ENDELLIPSIS,
                          FW_BOLD)
{
}

CFdtCaptionControl::~CFdtCaptionControl()
{
    Destroy();
}

void CFdtCaptionControl::SetLabel(const _bstr_t& label)
{
    CFdtControlBase::SetWindowText(m_hWnd, label);
    PlaceSeparator();
}

_bstr_t CFdtCaptionControl::GetControlType() { return _bstr_t(u"FdtCaptionControl"); }

void CFdtCaptionControl::Update(IXMLDOMNodePtr element) { ApplyLabel(CControlData(element), m_hWnd); }

void CFdtCaptionControl::MoveTo(int x, int y)
{
    MoveWindowsTo({m_hWnd}, x, y);
    PlaceSeparator();
}

void CFdtCaptionControl::PlaceSeparator()
{
    if (m_separator.m_hWnd != nullptr)
        m_separator.DestroyWindow();
    if (m_hWnd == nullptr)
        return;
    RECT rect{};
    GetClientRect(&rect);

    const _bstr_t text = CFdtControlBase::GetWindowText(m_hWnd);
    int textWidth = 0;
    if (text.length() > 0)
    {
        // The space is measured with the text, so the line starts one space width after the last
        // character.
        const _bstr_t measured = text + _bstr_t(u" ");
        HDC dc = ::GetDC(m_hWnd);
        // A fresh device context holds the system font; without this the width would not match the
        // bold text on screen.
        HGDIOBJ previous = ::SelectObject(dc, GetFont());
        SIZE extent{};
        ::GetTextExtentPoint32W(dc, static_cast<const WCHAR*>(measured), static_cast<int>(measured.length()), &extent);
        ::SelectObject(dc, previous);
        ::ReleaseDC(m_hWnd, dc);
        textWidth = extent.cx;
    }
    // With 120 pixels of text in a client area 400 wide, the separator covers 120 to 400. Empty
    // text gives it the full width.
    rect.left += textWidth;
    m_separator.Create(m_hWnd, rect, nullptr, WS_CHILD | WS_VISIBLE, 0, nullptr);
}
