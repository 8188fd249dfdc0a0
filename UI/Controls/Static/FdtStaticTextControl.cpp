#include "UI/Controls/Static/FdtStaticTextControl.h"

#include "UI/Controls/Base/ControlXml.h"

#include "Common/GlobalUtilities.h"

CFdtStaticTextControl::CFdtStaticTextControl(int controlId, IApplicationView* hostView, IUIController* controller)
    : CFdtControlBase(controlId, hostView, controller, false)
{
    m_controlWidth = 400;
    m_controlHeight = 20;
}

CFdtStaticTextControl::~CFdtStaticTextControl()
{
    if (m_hWnd != nullptr)
        DestroyWindow();
    if (m_font != nullptr)
        ::DeleteObject(m_font);
}

void CFdtStaticTextControl::Create()
{
    const RECT rect{0, 0, m_controlWidth, m_controlHeight};
    CWindowImpl::Create(GetHostWindow(), rect, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | SS_LEFT, 0, nullptr);
    if (m_hWnd == nullptr)
        return;
    LOGFONTW logFont{};
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(logFont), &logFont);
    if (m_font != nullptr)
        ::DeleteObject(m_font);
    m_font = ::CreateFontIndirectW(&logFont);
    SetFont(m_font, TRUE);
}

void CFdtStaticTextControl::Destroy()
{
    if (m_hWnd != nullptr)
        DestroyWindow();
}

void CFdtStaticTextControl::SetLabel(const _bstr_t& label) { CFdtControlBase::SetWindowText(m_hWnd, label); }

_bstr_t CFdtStaticTextControl::GetControlType() { return _bstr_t(u"FdtStaticTextControl"); }

void CFdtStaticTextControl::Update(IXMLDOMNodePtr element)
{
    if (ControlXml::Exists(element, u"./@label"))
        SetLabel(CGlobalUtilities::GetValue(element, u"./@label", u""));
}

void CFdtStaticTextControl::UpdateEnabledState() {}

SIZE CFdtStaticTextControl::GetSize() { return GetWindowsSize({m_hWnd}); }

POINT CFdtStaticTextControl::GetPosition() { return GetWindowsPosition({m_hWnd}); }

void CFdtStaticTextControl::MoveTo(int x, int y) { MoveWindowsTo({m_hWnd}, x, y); }
