// The offline parameterization control: the COM object that the FDT frame
// creates for the DTM's offline parameterization function. The shared
// identity and the ActiveX core come from CUICtrlImpl; this class adds the
// library's class id, its registry script and the offline edit model (a
// member, constructed after the bases and destroyed first). Its window has
// no entry of its own: the offline print request is not posted.
//
// Lives on: the frame's apartment thread.
#pragma once

#include "Contracts/UiKinds.h"
#include "KR70OfflineUI/Resources.h"
#include "UICtrlIds.h"

#include "UI/Offline/EditModel.h"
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

    // Queued delivery on, the ProgID kOfflineControlProgId, the member edit model.
    HRESULT FinalConstruct();

    CEditModel& EditModel() { return m_editModel; }

private:
    CEditModel m_editModel;
};
