// The clock of the online control's cyclic refresh: a hidden application view
// that owns window timer 10 and, on every tick, asks the edit model to
// request fresh values of the refreshed parameters of the current view.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Shell/Views/ApplicationViewBase.h"

class COnlineEditModel;

inline constexpr UINT IDD_TIMER_VIEW = 206;

class CTimerView : public CApplicationViewBase<CTimerView, IDD_TIMER_VIEW>
{
public:
    using Base = CApplicationViewBase<CTimerView, IDD_TIMER_VIEW>;
    static constexpr UINT_PTR TimerId = 10;

    explicit CTimerView(COnlineEditModel* editModel) : m_editModel(editModel) {}

    // Template 206: a hidden child dialog of 187 by 91 dialog units, no items.
    static const DLGTEMPLATEW& GetDialogTemplate();
    HWND Create(HWND parent);

    // (Re)starts timer 10 with the interval; a running timer is replaced.
    void Start(int intervalMilliseconds);
    void Stop();
    bool IsRunning() const { return m_running; }

    BEGIN_MSG_MAP(CTimerView)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        CHAIN_MSG_MAP(Base)
    END_MSG_MAP()

private:
    LRESULT OnTimer(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);

    COnlineEditModel* m_editModel;
    bool m_running = false;
};
