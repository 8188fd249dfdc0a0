// The edit model of the online parameterization control, in its first form:
// the Close button, the branding, the toolbar, the DTM state, the layout of
// the whole user interface with its first view, the views asked for by the
// navigation, the Close, navigation-tree and print actions, the deferred
// print request and the release path. Reading values from the device, the
// consistency and identity check, the cyclic refresh, the value
// write-through, the device methods and the trend views come with the
// complete online model.
//
// Lives on: the control's apartment thread.
#pragma once

#include "UI/Shell/EditModelCommon.h"

#include "Platform/WinUser.h"

// The print request that the model posts to the control window, so that it
// runs after the event that asked for it.
constexpr UINT UIM_PRINT_REQUEST = 0x9020;

class CEditModel : public CEditModelCommon
{
public:
    static constexpr int CloseButtonId = 100;

    CEditModel() : CEditModelCommon(2, 3) {}
    ~CEditModel() override = default;

    void Start() override;
    void Stop() override;
    bool HandleEvent(CUIEventBase* event) override;
    bool IsEditingAllowed() override;
    void UpdateUI(LONG notificationId, const _bstr_t& text) override;

    bool OnAction(CActionEvent& event) override;

    // A tick of the cyclic refresh (the timer view's): requests fresh values
    // of the refreshed parameters of the current view.
    void OnCyclicTimer() {}

    // True while the DTM's state is "Online".
    bool IsOnline() const { return m_isOnline; }

private:
    void BuildUserInterface();
    void SetUpActionArea();
    void ReadDtmState();
    void SetDtmState(const _bstr_t& state);

    bool m_isOnline = false;
};
