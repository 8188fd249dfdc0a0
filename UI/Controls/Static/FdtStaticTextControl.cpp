/*
 * Specialises the shared text line with left alignment and the GUI font's own weight; control data
 * that arrives later goes through the same SetLabel as a direct call.
 */
#include "UI/Controls/Static/FdtStaticTextControl.h"

#include "UI/Controls/Base/ControlData.h"

#include "Common/GlobalUtilities.h"

CFdtStaticTextControl::CFdtStaticTextControl(int controlId, IApplicationView* hostView, IUIController* controller)
    : CFdtTextLineControl(controlId, hostView, controller, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | SS_LEFT, 0)
{
}

CFdtStaticTextControl::~CFdtStaticTextControl()
{
    Destroy();
}

void CFdtStaticTextControl::SetLabel(const _bstr_t& label) { CFdtControlBase::SetWindowText(m_hWnd, label); }

_bstr_t CFdtStaticTextControl::GetControlType() { return _bstr_t(u"FdtStaticTextControl"); }

void CFdtStaticTextControl::Update(IXMLDOMNodePtr element)
{
    // Data without a label leaves the text on screen unchanged.
    const CControlData data(element);
    if (data.Has(u"label"))
        SetLabel(data.Read(u"label"));
}
