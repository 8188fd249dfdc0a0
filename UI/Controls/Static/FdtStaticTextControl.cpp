#include "UI/Controls/Static/FdtStaticTextControl.h"

#include "UI/Controls/Base/ControlXml.h"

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
    if (ControlXml::Exists(element, u"./@label"))
        SetLabel(CGlobalUtilities::GetValue(element, u"./@label", u""));
}
