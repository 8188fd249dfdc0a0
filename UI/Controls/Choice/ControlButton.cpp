#include "UI/Controls/Choice/ControlButton.h"

#include <memory>

HWND CControlButton::Create(HWND parent, const RECT& rect, LPCWSTR text, DWORD style)
{
    return m_window.Create(this, parent, rect, text, style, 0);
}

LRESULT CControlButton::OnDestroyMessage(UINT, WPARAM, LPARAM, BOOL&)
{
    return 0;
}

LRESULT CControlButton::OnClicked(WORD, WORD, HWND window, BOOL& bHandled)
{
    const std::weak_ptr<void> alive = LifeToken();
    OnClick(window);
    if (alive.expired())
        return 0; // the click's event deleted the control and this button with it
    bHandled = FALSE;
    return 0;
}
