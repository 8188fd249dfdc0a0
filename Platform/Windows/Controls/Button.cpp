// The button control: push buttons notify BN_CLICKED on a click; automatic
// check boxes toggle, automatic three-state boxes cycle, automatic radio
// buttons check themselves and uncheck the automatic radio buttons of their
// WS_GROUP group; group boxes take no input. A disabled button takes no
// click (BM_CLICK included); BM_SETCHECK notifies nothing.
#include "Platform/Windows/Controls/Button.h"

#include "Platform/WinInspect.h"

namespace kr70::controls
{

Button::Button(HWND hwnd) : CommonControl(hwnd) {}

DWORD Button::Kind() const
{
    // Read from the window on each call, so a style changed at run time takes effect with the next
    // message.
    return static_cast<DWORD>(GetWindowLongPtrW(Window(), GWL_STYLE)) & BS_TYPEMASK;
}

bool Button::Checkable() const
{
    switch (Kind())
    {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_AUTORADIOBUTTON: return true;
    default: return false;
    }
}

// The automatic radio buttons between the group's WS_GROUP sibling and the next one.
void Button::UncheckGroupSiblings()
{
    HWND first = Window();
    // Walks back to the sibling that starts the group, or to the first sibling if none has
    // WS_GROUP. When this button has the style itself, the loop does not run.
    while (!(static_cast<DWORD>(GetWindowLongPtrW(first, GWL_STYLE)) & WS_GROUP))
    {
        HWND previous = GetWindow(first, GW_HWNDPREV);
        if (!previous)
            break;
        first = previous;
    }
    for (HWND sibling = first; sibling;)
    {
        // The FindControlOf test keeps out windows of other classes, whose low style bits mean
        // something else and could equal BS_AUTORADIOBUTTON by chance. BM_SETCHECK does not go
        // through Click, so unchecking a sibling cannot start another round.
        if (sibling != Window() && FindControlOf<Button>(sibling) != nullptr &&
            (static_cast<DWORD>(GetWindowLongPtrW(sibling, GWL_STYLE)) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            SendMessageW(sibling, BM_SETCHECK, BST_UNCHECKED, 0);
        sibling = GetWindow(sibling, GW_HWNDNEXT);
        // Tested after the step forward, so the WS_GROUP of the group's own first window does not
        // end the loop. With A (WS_GROUP), B, C, D (WS_GROUP) and a click on C, the walk goes back
        // to A, visits A, B and C, and stops at D.
        if (sibling && (static_cast<DWORD>(GetWindowLongPtrW(sibling, GWL_STYLE)) & WS_GROUP))
            break;
    }
}

// The common end of mouse, space key and BM_CLICK. The new state is stored before the parent hears
// of it, so a BM_GETCHECK sent from its BN_CLICKED handler reads the new value.
void Button::Click()
{
    if (Kind() == BS_GROUPBOX || !IsWindowEnabled(Window()))
        return;
    switch (Kind())
    {
    case BS_AUTOCHECKBOX: m_check = m_check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
    // Cycles 0, 1, 2, 0: unchecked, checked, indeterminate, unchecked.
    case BS_AUTO3STATE: m_check = (m_check + 1) % 3; break;
    case BS_AUTORADIOBUTTON:
        m_check = BST_CHECKED;
        UncheckGroupSiblings();
        break;
    // BS_CHECKBOX, BS_RADIOBUTTON and BS_3STATE keep their state here; the parent changes it with
    // BM_SETCHECK when it wants to.
    default: break;
    }
    InvalidateRect(Window(), nullptr, TRUE);
    // Must stay the last step: the parent may destroy this window while it handles the click. The
    // low word carries the control id, the high word BN_CLICKED.
    if (HWND parent = ParentOf(Window()))
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ControlIdOf(Window())), BN_CLICKED),
                     reinterpret_cast<LPARAM>(Window()));
}

void Button::Paint()
{
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(Window(), &ps);
    if (!dc)
        return;
    RECT client{};
    GetClientRect(Window(), &client);
    HBRUSH brush = nullptr;
    // The parent may choose the background brush and set text colours on the DC in the same
    // message. The brush is not owned here, so it is not deleted; a null answer falls back to the
    // button face colour.
    if (HWND parent = ParentOf(Window()))
        brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, Kind() == BS_PUSHBUTTON || Kind() == BS_DEFPUSHBUTTON
                                                                  ? WM_CTLCOLORBTN
                                                                  : WM_CTLCOLORSTATIC,
                                                      reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(Window())));
    FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
    RECT text = client;
    if (Checkable())
    {
        // The box or circle: 13 pixels at the left, filled when checked.
        HBRUSH mark = GetSysColorBrush(m_check == BST_CHECKED         ? COLOR_WINDOWTEXT
                                       : m_check == BST_INDETERMINATE ? COLOR_GRAYTEXT
                                                                      : COLOR_WINDOW);
        // Centres the box vertically: a client height of 23 gives top 5, so the box spans 5 to 18
        // and the mark inside it 8 to 15.
        const LONG top = (client.bottom - 13) / 2;
        Rectangle(dc, 0, top, 13, top + 13);
        RECT inside{3, top + 3, 10, top + 10};
        FillRect(dc, &inside, mark);
        text.left = 17;
    }
    HGDIOBJ oldFont = m_font ? SelectObject(dc, m_font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    const std::u16string label = Kr70GetWindowText(Window());
    const UINT format = DT_SINGLELINE | DT_VCENTER | (Checkable() || Kind() == BS_GROUPBOX ? DT_LEFT : DT_CENTER);
    // DT_VCENTER centres within the rectangle, so cutting it to 13 pixels puts a group box's
    // caption at the top edge instead of the middle.
    if (Kind() == BS_GROUPBOX)
        text.bottom = text.top + 13;
    DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &text, format);
    // The caller's font must be out of the DC before EndPaint gives the DC back.
    if (oldFont)
        SelectObject(dc, oldFont);
    EndPaint(Window(), &ps);
}

LRESULT Button::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case BM_GETCHECK: return Checkable() ? m_check : BST_UNCHECKED;
    case BM_SETCHECK:
        // The indeterminate state is taken only by the two three-state kinds; other values and
        // kinds leave m_check as it is, and the answer is still 0.
        if (Checkable() && wParam <= BST_INDETERMINATE &&
            (wParam != BST_INDETERMINATE || Kind() == BS_3STATE || Kind() == BS_AUTO3STATE))
        {
            m_check = static_cast<UINT>(wParam);
            InvalidateRect(Window(), nullptr, TRUE);
        }
        return 0;
    // The check state fills the low two bits and the flags lie above it: checked (1) with focus
    // (8) gives 9.
    case BM_GETSTATE: return m_check | (m_pushed ? BST_PUSHED : 0) | (GetFocus() == Window() ? BST_FOCUS : 0);
    case BM_SETSTATE: m_pushed = wParam != 0; return 0;
    case BM_CLICK: Click(); return 0;
    case WM_GETDLGCODE:
        switch (Kind())
        {
        case BS_GROUPBOX: return DLGC_STATIC;
        case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        default: return DLGC_BUTTON;
        }
    case WM_LBUTTONDOWN:
        if (Kind() != BS_GROUPBOX)
        {
            m_pushed = true;
            // With the capture, WM_LBUTTONUP arrives here even when the button is released outside
            // the window.
            SetCapture(Window());
        }
        return 0;
    case WM_LBUTTONUP:
        if (m_pushed)
        {
            // Cleared before ReleaseCapture and Click, both of which can send further messages, so
            // a nested handler sees the press as finished.
            m_pushed = false;
            ReleaseCapture();
            RECT client{};
            GetClientRect(Window(), &client);
            const POINT at = ParamPoint(lParam);
            // A release outside the client area cancels the click. The right and bottom edges are
            // exclusive.
            if (at.x >= client.left && at.x < client.right && at.y >= client.top && at.y < client.bottom)
                Click();
        }
        return 0;
    case WM_KEYDOWN:
        // Key repeat only sets the same flag again; the click comes once, when the key is
        // released.
        if (wParam == VK_SPACE && Kind() != BS_GROUPBOX)
            m_pushed = true;
        return DefWindowProcW(Window(), message, wParam, lParam);
    case WM_KEYUP:
        if (wParam == VK_SPACE && m_pushed)
        {
            m_pushed = false;
            Click();
            return 0;
        }
        return DefWindowProcW(Window(), message, wParam, lParam);
    case WM_SETFONT:
        // The font stays the sender's: it is stored and selected, not deleted. The low word of
        // lParam asks for a redraw.
        m_font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            InvalidateRect(Window(), nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(m_font);
    case WM_SETTEXT:
    {
        // DefWindowProcW stores the text that Paint later reads back, so the window is invalidated
        // only after it.
        const LRESULT result = DefWindowProcW(Window(), message, wParam, lParam);
        InvalidateRect(Window(), nullptr, TRUE);
        return result;
    }
    case WM_ERASEBKGND: return 1; // WM_PAINT fills the background
    case WM_PAINT: Paint(); return 0;
    default: return DefWindowProcW(Window(), message, wParam, lParam);
    }
}

void Button::Dump(Kr70ControlDump& dump) const
{
    // An unchecked button leaves dump.words untouched.
    if (m_check == BST_CHECKED)
        dump.words = u"checked";
    else if (m_check == BST_INDETERMINATE)
        dump.words = u"indeterminate";
}

} // namespace kr70::controls
