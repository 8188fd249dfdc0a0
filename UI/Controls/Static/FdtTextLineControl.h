// What the caption and the static text share: one line of text on a window
// of a superclass of "Static", in its own copy of the GUI font (bold for the
// caption), 400 by 20 at first. No value, no events, no enabled state; the
// size and place are the window's. T is the derived control, whose message
// map the window uses: its destructor calls Destroy, while that map still
// exists (and before its own members go); this base deletes the font after.
//
// Lives on: the control library's user-interface thread.
#pragma once

#include "UI/Controls/Base/FdtControlBase.h"

#include "Platform/AtlWin.h"
#include "Platform/WinGdi.h"

template <class T>
class CFdtTextLineControl : public CWindowImpl<T>, public CFdtControlBase
{
public:
    ~CFdtTextLineControl() override
    {
        if (m_font != nullptr)
            ::DeleteObject(m_font);
    }

    // The window with the style and font weight the derived control gave.
    void Create() override
    {
        const RECT rect{0, 0, m_controlWidth, m_controlHeight};
        CWindowImpl<T>::Create(GetHostWindow(), rect, nullptr, m_style, 0, nullptr);
        if (this->m_hWnd == nullptr)
            return;
        LOGFONTW logFont{};
        ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(logFont), &logFont);
        if (m_weight != 0)
            logFont.lfWeight = m_weight;
        if (m_font != nullptr)
            ::DeleteObject(m_font);
        m_font = ::CreateFontIndirectW(&logFont);
        this->SetFont(m_font, TRUE);
    }
    void Destroy() override
    {
        if (this->m_hWnd != nullptr)
            this->DestroyWindow();
    }
    void UpdateEnabledState() override {}

    SIZE GetSize() override { return GetWindowsSize({this->m_hWnd}); }
    POINT GetPosition() override { return GetWindowsPosition({this->m_hWnd}); }
    void MoveTo(int x, int y) override { MoveWindowsTo({this->m_hWnd}, x, y); }

protected:
    // `weight` 0 keeps the GUI font's own.
    CFdtTextLineControl(int controlId, IApplicationView* hostView, IUIController* controller, DWORD style, LONG weight)
        : CFdtControlBase(controlId, hostView, controller, false), m_style(style), m_weight(weight)
    {
        m_controlWidth = 400;
        m_controlHeight = 20;
    }

private:
    DWORD m_style;
    LONG m_weight;
    HFONT m_font = nullptr;
};
