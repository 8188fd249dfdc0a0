/*
 * Turns a window timer into calls of the edit model: Start arms the timer on this view's window,
 * the message map sends its ticks to OnTimer, and Stop disarms it. Create must come before Start,
 * since the timer belongs to the window handle. m_running keeps Stop from killing a timer that was
 * not started.
 */
#include "UI/Shell/Online/TimerView.h"

#include "UI/Shell/Online/OnlineEditModel.h"

const DLGTEMPLATEW& CTimerView::GetDialogTemplate()
{
    // Built on the first call and kept from then on, so the pointer that Create passes on stays
    // valid.
    static const DLGTEMPLATEW dialogTemplate = [] {
        DLGTEMPLATEW t;
        t.style = WS_CHILD | WS_CLIPSIBLINGS | WS_SYSMENU | DS_SHELLFONT;
        t.x = 0;
        t.y = 0;
        t.cx = 187;
        t.cy = 91;
        t.fontName = u"MS Shell Dlg";
        t.pointSize = 8;
        return t;
    }();
    return dialogTemplate;
}

HWND CTimerView::Create(HWND parent)
{
    return CreateIndirect(&GetDialogTemplate(), parent);
}

void CTimerView::Start(int intervalMilliseconds)
{
    if (m_running)
        ::KillTimer(m_hWnd, TimerId);
    ::SetTimer(m_hWnd, TimerId, static_cast<UINT>(intervalMilliseconds), nullptr);
    m_running = true;
}

void CTimerView::Stop()
{
    if (!m_running)
        return;
    ::KillTimer(m_hWnd, TimerId);
    m_running = false;
}

LRESULT CTimerView::OnTimer(UINT, WPARAM, LPARAM, BOOL&)
{
    // Nothing may unwind through the message loop from a tick.
    try
    {
        if (m_editModel != nullptr)
            m_editModel->OnCyclicTimer();
    }
    catch (...)
    {
    }
    return 0;
}
