// The group heading of an application view ("FdtCaptionControl"): a line of
// bold text followed on the same line by an etched line (CSeparator) to the
// control's right edge. No value, no events.
//
// Lives on: the control library's user-interface thread.
#pragma once

#include "UI/Controls/Static/FdtTextLineControl.h"
#include "UI/Controls/Static/Separator.h"

class CFdtCaptionControl : public CFdtTextLineControl<CFdtCaptionControl>
{
public:
    DECLARE_WND_SUPERCLASS(nullptr, u"Static")

    BEGIN_MSG_MAP(CFdtCaptionControl)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

    CFdtCaptionControl(int controlId, IApplicationView* hostView, IUIController* controller);
    ~CFdtCaptionControl() override;

    // Sets the text, then places the separator after it.
    void SetLabel(const _bstr_t& label) override;
    _bstr_t GetControlType() override;
    // ./@label sets the text; the separator keeps its place.
    void Update(IXMLDOMNodePtr element) override;
    // Moves the caption window, then places the separator again.
    void MoveTo(int x, int y) override;

    HWND GetSeparatorWindow() const { return m_separator.m_hWnd; }

private:
    void PlaceSeparator();

    CSeparator m_separator;
};
