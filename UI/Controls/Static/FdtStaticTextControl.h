// A plain line of text in the GUI font ("FdtStaticTextControl"). It shows its
// label; control data may replace the text through ./@label.
//
// Lives on: the control library's user-interface thread.
#pragma once

#include "UI/Controls/Static/FdtTextLineControl.h"

class CFdtStaticTextControl : public CFdtTextLineControl<CFdtStaticTextControl>
{
public:
    DECLARE_WND_SUPERCLASS(nullptr, u"Static")

    BEGIN_MSG_MAP(CFdtStaticTextControl)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

    CFdtStaticTextControl(int controlId, IApplicationView* hostView, IUIController* controller);
    ~CFdtStaticTextControl() override;

    void SetLabel(const _bstr_t& label) override;
    _bstr_t GetControlType() override;
    void Update(IXMLDOMNodePtr element) override;
};
