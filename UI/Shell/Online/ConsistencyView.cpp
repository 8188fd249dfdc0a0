/*
 * Shows a line of text above a progress bar, both created as children when the dialog is
 * initialised. OnInitDialog and OnSize place them through Arrange, and OnDestroy clears both
 * handles, which the setters test before use.
 */
#include "UI/Shell/Online/ConsistencyView.h"

#include "Platform/CommCtrl.h"
#include "Platform/WinGdi.h"
#include "UI/Shell/Views/GenericApplicationView.h"

HWND CConsistencyView::Create(HWND parent)
{
    return CreateIndirect(&CGenericApplicationView::GetDialogTemplate(), parent);
}

void CConsistencyView::SetText(const _bstr_t& text)
{
    // An empty _bstr_t can yield a null pointer; it is replaced by an empty string, which clears
    // the text.
    if (m_statusText != nullptr)
        ::SetWindowTextW(m_statusText, static_cast<const WCHAR*>(text) != nullptr ? static_cast<const WCHAR*>(text) : u"");
}

void CConsistencyView::SetProgress(int position)
{
    if (m_progressBar != nullptr)
        ::SendMessageW(m_progressBar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

LRESULT CConsistencyView::OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    const LRESULT result = Base::OnInitDialog(message, wParam, lParam, handled);
    // Created with no size, because Arrange at the end gives both children their place.
    m_statusText = ::CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, m_hWnd, nullptr,
                                     nullptr, nullptr);
    if (m_statusText != nullptr)
        ::SendMessageW(m_statusText, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    m_progressBar = ::CreateWindowExW(0, PROGRESS_CLASSW, u"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, m_hWnd, nullptr,
                                      nullptr, nullptr);
    if (m_progressBar != nullptr)
    {
        ::SendMessageW(m_progressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        ::SendMessageW(m_progressBar, PBM_SETPOS, 0, 0);
    }
    Arrange();
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    ::UpdateWindow(m_hWnd);
    return result;
}

LRESULT CConsistencyView::OnSize(UINT, WPARAM, LPARAM, BOOL& handled)
{
    // WM_SIZE can arrive before the children exist, and Arrange needs both.
    if (m_statusText != nullptr && m_progressBar != nullptr)
        Arrange();
    // Left unhandled so that the base's message map sees the size change too.
    handled = FALSE;
    return 0;
}

LRESULT CConsistencyView::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    if (m_statusText != nullptr)
        ::DestroyWindow(m_statusText);
    if (m_progressBar != nullptr)
        ::DestroyWindow(m_progressBar);
    // With the handles null, a later SetText or SetProgress does nothing.
    m_statusText = nullptr;
    m_progressBar = nullptr;
    handled = FALSE; // the view base tears down its tooltip too
    return 0;
}

void CConsistencyView::Arrange()
{
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    // In a client area of 300 by 200 both children start at 20 and are 260 wide; the bar's top is
    // (200 - 20) / 2 = 90 and the text sits at 70.
    const int left = client.left + 20;
    const int width = client.right - 20 - left;
    const int barTop = (client.top + client.bottom - 20) / 2;
    ::MoveWindow(m_progressBar, left, barTop, width, 20, TRUE);
    ::MoveWindow(m_statusText, left, barTop - 20, width, 20, TRUE);
}
