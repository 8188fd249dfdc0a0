// A process value as a vertical bar: a black panel with a ladder of dark
// green scale lines, the lines up to the value lit bright green, and the
// value with its unit written below. Read-only; raises no events. No layout
// element creates it.
//
// The window is a superclass of "STATIC" that this class paints through an
// off-screen bitmap (drawn there, then copied to the window).
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Controls/Base/ControlWindow.h"
#include "UI/Controls/Base/FdtControlBase.h"

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

class CFdtBarControl : public CControlWindowOwner, public CFdtControlBase
{
public:
    CFdtBarControl(int controlId, IApplicationView* view, IUIController* controller);
    ~CFdtBarControl() override;

    // IFdtControl
    void Create() override;
    void Destroy() override;
    // Replaces the value text (shown at the next paint).
    void SetLabel(const _bstr_t& text) override;
    _bstr_t GetControlType() override;
    // Range, value, unit and enabled state; a text that does not convert ends the update
    // silently at that step.
    void Update(IXMLDOMNodePtr element) override;
    void UpdateEnabledState() override {}

    // ILayoutItem
    SIZE GetSize() override;
    POINT GetPosition() override;
    void MoveTo(int x, int y) override;

    void SetMaximum(double maximum) { m_maximum = maximum; }
    void SetMinimum(double minimum) { m_minimum = minimum; }
    void SetValue(double value) { m_value = value; }
    double GetValue() const { return m_value; }
    _bstr_t GetValueText() const { return m_valueText; }
    _bstr_t GetUnit() const { return m_unit; }

    HWND GetBarWindow() const noexcept { return m_window.Get(); }

    BEGIN_MSG_MAP(CFdtBarControl)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
    END_MSG_MAP()

    // The message of a value outside the range.
    static constexpr const char16_t* OutOfRangeMessage = u"Process value is out of range.";

private:
    LRESULT OnPaint(UINT message, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    void Draw(HDC dc, const RECT& client);
    void ApplyUpdate(IXMLDOMNodePtr element);

    double m_maximum = 100.0;
    double m_minimum = 0.0;
    double m_value = 0.0;
    _bstr_t m_valueText;
    _bstr_t m_unit;
    CControlWindowHolder<CStaticWindowClass> m_window;
};
