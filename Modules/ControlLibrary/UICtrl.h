// The parameterization control of a control library: the COM object that the
// FDT frame creates for the DTM's online or offline parameterization function
// (one source; the library's own values come from its LibraryTraits.h). The
// shared identity and the ActiveX core come from CUICtrlImpl; this class adds
// the library's class id, its registry script, the library's edit model (a
// member, constructed after the bases and destroyed first) and, in the
// library whose edit model posts it, the print request message.
//
// Lives on: the frame's apartment thread.
#pragma once

#include "ControlLibrary/Resources.h"
#include "LibraryTraits.h"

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

    // Queued delivery on, the library's ProgID, the member edit model.
    HRESULT FinalConstruct();

    // UIM_PRINT_REQUEST (where the library posts it): the edit model's print
    // request, run after the event that asked for it; nothing else.
    BOOL ProcessControlMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);

    LibraryTraits::EditModel& EditModel() { return m_editModel; }

private:
    LibraryTraits::EditModel m_editModel;
};
