// Internal: the status bar's state model (see StatusBar.cpp).
#pragma once

#include "Platform/Windows/Controls/CommonControl.h"

#include <vector>

namespace kr70::controls
{

class StatusBar final : public CommonControl
{
public:
    explicit StatusBar(HWND hwnd);

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Dump(Kr70ControlDump& dump) const override;
    std::vector<Kr70StatusPaneState> State() const;

private:
    struct Pane
    {
        int right = -1;
        std::u16string text;
        UINT type = 0;
        std::u16string tip;
        HICON icon = nullptr;
        int iconId = -1;
    };

    Pane* PaneAt(WPARAM index);
    RECT PaneRect(std::size_t index) const;
    void UpdateTools();
    void RelayToToolTip(UINT message, WPARAM wParam, LPARAM lParam);

    std::vector<Pane> m_panes;
    bool m_simple = false;
    HWND m_toolTip = nullptr; // with SBARS_TOOLTIPS: shows the tips of panes without text
    std::size_t m_toolCount = 0;
};

} // namespace kr70::controls
