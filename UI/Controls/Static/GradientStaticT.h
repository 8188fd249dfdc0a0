// A static window painted with a horizontal colour gradient and its text in
// bold on top. It subclasses an existing static window: every message but
// WM_PAINT goes on to the window's own procedure, so text, font and enabling
// behave as the static control's.
//
// Lives on: the thread of the window it subclasses. The window must be gone
// (or given back) before the object is destroyed.
#pragma once

#include "Platform/AtlWin.h"
#include "Platform/WinGdi.h"

class CGradientStaticT : public CWindowImpl<CGradientStaticT>
{
public:
    BEGIN_MSG_MAP(CGradientStaticT)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
    END_MSG_MAP()

    CGradientStaticT();
    ~CGradientStaticT() override;
    CGradientStaticT(const CGradientStaticT&) = delete;
    CGradientStaticT& operator=(const CGradientStaticT&) = delete;

    void SetStartColor(COLORREF color) { m_startColor = color; }
    void SetEndColor(COLORREF color) { m_endColor = color; }

    LRESULT OnPaint(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);

    // Fills the rectangle with 255 vertical bands from c1 towards c2 (the last
    // band is 254/255 of the way).
    static void DrawGradient(HDC dc, const RECT& rect, COLORREF c1, COLORREF c2);

private:
    int m_textMargin = 10;
    COLORREF m_startColor;
    COLORREF m_endColor;
    COLORREF m_textColor;
    HFONT m_boldFont = nullptr;
    LOGFONTW m_logFont{};
};
