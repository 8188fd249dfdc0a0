/*
 * Paints a static window as a colour gradient with its text on top. OnPaint draws the bands first
 * and then the text with a transparent background, so that the gradient shows between the letters.
 * The bold font is made from the window's font at the first paint and kept until the destructor,
 * so a later font change does not alter the drawn text.
 */
#include "UI/Controls/Static/GradientStaticT.h"

CGradientStaticT::CGradientStaticT()
    : m_startColor(::GetSysColor(COLOR_ACTIVECAPTION)), m_endColor(::GetSysColor(COLOR_BTNFACE)),
      m_textColor(::GetSysColor(COLOR_CAPTIONTEXT))
{
}

CGradientStaticT::~CGradientStaticT()
{
    // TRUE puts the former window procedure back even if another subclass was installed after this
    // one.
    if (m_hWnd != nullptr)
        UnsubclassWindow(TRUE);
    if (m_boldFont != nullptr)
        ::DeleteObject(m_boldFont);
}

LRESULT CGradientStaticT::OnPaint(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/, BOOL& /*handled*/)
{
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    if (dc == nullptr)
        return 0;
    RECT client{};
    GetClientRect(&client);
    DrawGradient(dc, client, m_startColor, m_endColor);
    ::SetTextColor(dc, m_textColor);
    ::SetBkMode(dc, TRANSPARENT);
    if (m_boldFont == nullptr)
    {
        ::GetObjectW(GetFont(), sizeof(m_logFont), &m_logFont);
        m_logFont.lfWeight = FW_BOLD;
        m_boldFont = ::CreateFontIndirectW(&m_logFont);
    }
    WCHAR text[1024] = {};
    // Longer text is cut to 1023 characters, which leaves room for the terminating null.
    GetWindowText(text, 1024);
    HGDIOBJ previous = ::SelectObject(dc, m_boldFont);
    client.left += m_textMargin;
    ::DrawTextW(dc, text, -1, &client, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    ::SelectObject(dc, previous);
    ::EndPaint(m_hWnd, &paint);
    return 0;
}

void CGradientStaticT::DrawGradient(HDC dc, const RECT& rect, COLORREF c1, COLORREF c2)
{
    const int width = rect.right - rect.left;
    // The step stays fractional: a width of 400 gives about 1.57, so bands start at 0, 1, 3, 4.
    // Below 255 pixels some bands are empty.
    const float step = static_cast<float>(static_cast<double>(width) / 255.0);
    // Each band is filled through the background colour, so the caller's is saved here and
    // restored after the loop.
    const COLORREF previousBackground = ::GetBkColor(dc);
    for (int i = 0; i < 255; ++i)
    {
        RECT band{rect.left + static_cast<int>(static_cast<float>(i) * step), rect.top,
                  rect.left + static_cast<int>(static_cast<float>(i + 1) * step), rect.bottom};
        auto channel = [i](BYTE from, BYTE to) {
            // From 32 to 140 at i = 127 this is 108 * 127 / 255 + 32, about 85.8, cut to 85.
            return static_cast<BYTE>((static_cast<double>(to) - static_cast<double>(from)) * i / 255.0 +
                                     static_cast<double>(from));
        };
        const COLORREF color = RGB(channel(GetRValue(c1), GetRValue(c2)), channel(GetGValue(c1), GetGValue(c2)),
                                   channel(GetBValue(c1), GetBValue(c2)));
        ::SetBkColor(dc, color);
        ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &band, nullptr, 0, nullptr);
    }
    ::SetBkColor(dc, previousBackground);
}
