// Internal: the toolbar's state model (see Toolbar.cpp).
#pragma once

#include "Platform/Windows/Controls/CommonControl.h"

#include <vector>

namespace kr70::controls
{

class Toolbar final : public CommonControl
{
public:
    explicit Toolbar(HWND hwnd);

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Dump(Kr70ControlDump& dump) const override;
    std::vector<Kr70ToolbarButtonState> State() const;
    HWND ToolTipWindow() const { return m_toolTip; }

private:
    int IndexOf(int command) const;
    RECT ButtonRect(std::size_t index) const;
    int ButtonAt(LPARAM lParam) const;
    bool Insert(std::size_t index, const TBBUTTON& button);
    void UpdateTools();
    void RelayToToolTip(UINT message, WPARAM wParam, LPARAM lParam);
    void Click(int index);
    LRESULT AddStrings(WPARAM wParam, LPARAM lParam);

    std::vector<TBBUTTON> m_buttons;
    std::vector<std::u16string> m_strings;
    UINT m_structSize = sizeof(TBBUTTON);
    HIMAGELIST m_images = nullptr;
    HWND m_toolTip = nullptr;
    int m_pressed = -1; // index of the button under a pressed left button
    std::vector<int> m_toolIds; // command ids registered with the tooltip
};

} // namespace kr70::controls
