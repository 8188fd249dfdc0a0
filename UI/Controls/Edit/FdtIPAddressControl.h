// An IPv4 address parameter in the system's four-field address input, with
// label and state icon. Leaving the input after a change sends the dotted
// address as a TextDataSet event; moving between its own fields sends
// nothing; an address the input cannot show (shown as 0.0.0.0) is not sent
// unless the user changes it, and a change made before the input was
// disabled is dropped. No layout element creates it.
//
// The input is a superclass of "SysIPAddress32" whose messages (its fields'
// notifications among them) go through this class's map. A handler of the
// event may delete the control: nothing of it is touched after the dispatch
// when that happened.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Controls/Base/ControlWindow.h"
#include "UI/Controls/Base/FdtRowControl.h"

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

class CFdtIPAddressControl : public CControlWindowOwner, public CFdtRowControl
{
public:
    CFdtIPAddressControl(int controlId, IApplicationView* view, IUIController* controller, bool iconTooltips);

    // IFdtControl
    void Create() override;
    _bstr_t GetControlType() override;
    void Update(IXMLDOMNodePtr element) override;

    // The input's address as "a.b.c.d" (no leading zeros).
    _bstr_t GetAddressText();
    // Four dot-separated numbers of 0 to 255; anything else sets 0.0.0.0.
    void SetAddressText(const _bstr_t& text);
    void CommitValue();
    void ShowWindows(bool visible);
    void UpdateStateIcon();

    HWND GetInputWindow() const noexcept { return m_input.Get(); }

    BEGIN_MSG_MAP(CFdtIPAddressControl)
        COMMAND_CODE_HANDLER(EN_KILLFOCUS, OnFieldKillFocus)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

private:
    HWND RowInput() const override { return m_input.Get(); }
    void DestroyRowInput() override { m_input.Destroy(); }
    LRESULT OnFieldKillFocus(WORD code, WORD id, HWND window, BOOL& bHandled);

    bool m_updating = false;
    _bstr_t m_committedValue;
    CControlWindowHolder<CIpAddressWindowClass> m_input;
};
