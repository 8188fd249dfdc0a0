// Internal: the button control's state model (see Button.cpp).
#pragma once

#include "Platform/Windows/Controls/CommonControl.h"

namespace kr70::controls
{

// "BUTTON": push buttons, check boxes, radio buttons and group boxes.
// Lives on: its window's thread.
class Button final : public CommonControl
{
public:
    explicit Button(HWND hwnd);

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Dump(Kr70ControlDump& dump) const override;

private:
    DWORD Kind() const;
    bool Checkable() const;
    void Click();
    void UncheckGroupSiblings();
    void Paint();

    UINT m_check = BST_UNCHECKED;
    bool m_pushed = false;
    HFONT m_font = nullptr;
};

} // namespace kr70::controls
