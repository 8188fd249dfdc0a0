// The push button of an application view ("FdtButtonControl"). It holds no
// value: a click sends a Command event (type 3) with the button's view id,
// control id and tag, and the edit model starts the device method that the
// tag names. The layout element and later control data set its text, tooltip
// and enabled state; the button is greyed while the controller forbids
// editing.
//
// Lives on: the control library's user-interface thread. The hosting view
// reflects the button's notifications back to it.
#pragma once

#include "UI/Controls/FdtControlBase.h"

#include "Platform/AtlWin.h"

class CFdtButtonControl : public CWindowImpl<CFdtButtonControl>, public CFdtControlBase
{
public:
    DECLARE_WND_SUPERCLASS(nullptr, u"Button")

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

    LRESULT OnClicked(WORD notifyCode, WORD id, HWND control, BOOL& handled);
};
