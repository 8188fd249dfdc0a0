// The push button of an application view ("FdtButtonControl"). It holds no
// value: a click sends a Command event (type 3) with the button's view id,
// control id and tag, and the edit model starts the device method that the
// tag names. The layout element and later control data set its text, tooltip
// and enabled state; the button is greyed while the controller forbids
// editing.
//
// The button window is a superclass of "BUTTON" whose messages (and the
// notifications the host view reflects to it) go through this class's map. A
// handler of the Command event may delete the control (the edit model
// rebuilding the view): the window then outlives it until its message ends.
//
// Lives on: the control library's user-interface thread. The hosting view
// reflects the button's notifications back to it.
#pragma once

#include "UI/Controls/Base/ControlWindow.h"
#include "UI/Controls/Base/FdtControlBase.h"

class CFdtButtonControl : public CControlWindowOwner, public CFdtControlBase
{
public:
    BEGIN_MSG_MAP(CFdtButtonControl)
        REFLECTED_COMMAND_CODE_HANDLER(BN_CLICKED, OnClicked)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

    CFdtButtonControl(int controlId, IApplicationView* hostView, IUIController* controller);
    ~CFdtButtonControl() override;

    void Create() override;
    void Destroy() override;
    void SetLabel(const _bstr_t& label) override;
    _bstr_t GetControlType() override;
    // Tooltip, ./@enabled (through the text-to-boolean conversion, whose
    // error reaches the caller before label and enabled state are applied),
    // ./@label, then the enabled state.
    void Update(IXMLDOMNodePtr element) override;
    void UpdateEnabledState() override;

    SIZE GetSize() override;
    POINT GetPosition() override;
    void MoveTo(int x, int y) override;

    // The button window (null before Create and once destroyed).
    HWND GetButtonWindow() const noexcept { return m_button.Get(); }
    // Enables or disables the window (the factory's first state from the layout); whether
    // it was disabled before.
    BOOL EnableWindow(BOOL enable);

    LRESULT OnClicked(WORD notifyCode, WORD id, HWND control, BOOL& handled);

private:
    CControlWindowHolder<CButtonWindowClass> m_button;
};
