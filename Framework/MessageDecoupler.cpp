#include "Framework/MessageDecoupler.h"

#include "Framework/CatchChain.h"

void CMessageDecoupler::Create(IDecoupledMessages* pCallback)
{
    RECT empty{0, 0, 0, 0};
    CWindowImpl<CMessageDecoupler>::Create(nullptr, &empty, nullptr, 0, 0, nullptr);
    m_pCallback = pCallback;
}

BOOL CMessageDecoupler::PostClose()
{
    return ::PostMessageW(m_hWnd, WM_DECOUPLED_CLOSE, 0, 0);
}

BOOL CMessageDecoupler::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                             DWORD dwMsgMapID)
{
    if (dwMsgMapID != 0)
        return FALSE;
    switch (uMsg)
    {
    case WM_DECOUPLED_CLOSE:
        // WM_CLOSE is left to the default processing, which destroys the window.
        ::SendMessageW(hWnd, WM_CLOSE, 0, 0);
        lResult = 1;
        return TRUE;
    case WM_DECOUPLED_MESSAGE:
        // A window procedure is a boundary: no failure may unwind through the
        // frame's message loop.
        try
        {
            if (m_pCallback != nullptr)
                m_pCallback->OnDecoupledMessage(uMsg, wParam, lParam);
        }
        KR70_CATCH_LOG(_bstr_t(u""), u"CMessageDecoupler::ProcessWindowMessage")
        lResult = 1;
        return TRUE;
    case WM_NCDESTROY:
        // The window's last message: what is still queued for it would be
        // dropped at dispatch, with the text its sender handed over.
        DiscardPendingMessages(hWnd);
        return FALSE;
    default:
        return FALSE;
    }
}

void CMessageDecoupler::DiscardPendingMessages(HWND hWnd)
{
    try
    {
        MSG msg{};
        while (::PeekMessageW(&msg, hWnd, WM_DECOUPLED_MESSAGE, WM_DECOUPLED_MESSAGE, PM_REMOVE))
        {
            if (m_pCallback == nullptr)
                continue;
            try
            {
                m_pCallback->OnDiscardedMessage(msg.message, msg.wParam, msg.lParam);
            }
            KR70_CATCH_LOG(_bstr_t(u""), u"CMessageDecoupler::DiscardPendingMessages")
        }
    }
    KR70_CATCH_LOG(_bstr_t(u""), u"CMessageDecoupler::DiscardPendingMessages")
}

void CMessageDecoupler::OnFinalMessage(HWND /*hWnd*/)
{
    if (IDecoupledMessages* pCallback = m_pCallback)
    {
        m_pCallback = nullptr;
        try
        {
            pCallback->AsynchronousReleaseDTM();
        }
        KR70_CATCH_LOG(_bstr_t(u""), u"CMessageDecoupler::OnFinalMessage")
    }
    delete this;
}
