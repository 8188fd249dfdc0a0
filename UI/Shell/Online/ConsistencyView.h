// The view the online control shows while the DTM checks the device's
// identity and reads a consistent copy of its parameters: a status text above
// a progress bar, centred in the view. Registered under view id ConsistencyViewId.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Shell/Views/ApplicationViewBase.h"

inline constexpr UINT IDD_CONSISTENCY_VIEW = 106;

class CConsistencyView : public CApplicationViewBase<CConsistencyView, IDD_CONSISTENCY_VIEW>
{
public:
    using Base = CApplicationViewBase<CConsistencyView, IDD_CONSISTENCY_VIEW>;

    // Creates the window from template 106 as a child of `parent`.
    HWND Create(HWND parent);

    void SetText(const _bstr_t& text);
    void SetProgress(int position);

    HWND GetStatusText() const { return m_statusText; }
    HWND GetProgressBar() const { return m_progressBar; }

    BEGIN_MSG_MAP(CConsistencyView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        CHAIN_MSG_MAP(Base)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnSize(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnDestroy(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    void Arrange();

    HWND m_statusText = nullptr;
    HWND m_progressBar = nullptr;
};
