// The online parameterization control: the COM object that the FDT frame
// creates for the DTM's online parameterization function. The shared
// identity and the ActiveX core come from CUICtrlImpl; this class adds the
// library's class id, its registry script, the online edit model (a member,
// constructed after the bases and destroyed first) and the print request
// message that the edit model posts to the control window.
//
// Lives on: the frame's apartment thread.
#pragma once

#include "Contracts/UiKinds.h"
#include "KR70OnlineUI/Resources.h"
#include "UICtrlIds.h"

#include "UI/Shell/Online/EditModel.h"
#include "UI/Shell/Core/UICtrlImpl.h"

#include "Platform/AtlModule.h"

class KR70_MODULE_LOCAL CUICtrl : public CUICtrlImpl<CUICtrl, IUICtrl, &CLSID_UICtrl>
{
public:
    enum
    {
        IDD = 104
    };

    CUICtrl() = default;
    CUICtrl(const CUICtrl&) = delete;
    CUICtrl& operator=(const CUICtrl&) = delete;

    // Script 103 with MODULE, APPID and OLEMISC.
    static HRESULT UpdateRegistry(BOOL bRegister) noexcept;

    // Queued delivery on, the ProgID kOnlineControlProgId, the member edit model.
    HRESULT FinalConstruct();

    // UIM_PRINT_REQUEST: the edit model's print request, run after the event that asked for it.
    BOOL ProcessControlMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);

    CEditModel& EditModel() { return m_editModel; }

private:
    CEditModel m_editModel;
};
