/*
 * Draws an etched line, with painting and printing sharing one routine. OnPaint opens the device
 * context and sends it to its own window as WM_PRINT; OnPrint fills the background and draws both
 * strokes into whatever context it is handed.
 */
#include "UI/Controls/Static/Separator.h"

CSeparator::~CSeparator()
{
    // The window has to go while this object still exists, since its messages are routed here.
    if (m_hWnd != nullptr)
        DestroyWindow();
}

LRESULT CSeparator::OnPaint(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/, BOOL& /*handled*/)
{
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    if (dc != nullptr)
        SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(dc), 0);
    ::EndPaint(m_hWnd, &paint);
    return 0;
}

LRESULT CSeparator::OnPrint(UINT /*message*/, WPARAM wParam, LPARAM /*lParam*/, BOOL& /*handled*/)
{
    HDC dc = reinterpret_cast<HDC>(wParam);
    RECT client{};
    GetClientRect(&client);
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));

    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    // Two pixels stay free at each side: a width of 280 gives a length of 276.
    const int x0 = client.left + 2;
    // For a height of 20 the shadow lies on row 9 and the highlight on row 10.
    const int y0 = client.top + (height - 1) / 2;
    const int length = width - 4;

    HPEN shadow = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
    HPEN highlight = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    HGDIOBJ previous = ::SelectObject(dc, shadow);
    ::MoveToEx(dc, x0, y0, nullptr);
    ::LineTo(dc, x0 + length, y0);
    ::SelectObject(dc, highlight);
    ::MoveToEx(dc, x0, y0 + 1, nullptr);
    ::LineTo(dc, x0 + length, y0 + 1);
    ::SelectObject(dc, previous);
    ::DeleteObject(shadow);
    ::DeleteObject(highlight);
    return 0;
}
