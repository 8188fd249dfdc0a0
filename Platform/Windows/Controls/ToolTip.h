// Internal: the tooltip control's state model (see ToolTip.cpp).
#pragma once

#include "Platform/Windows/Controls/CommonControl.h"

#include <vector>

namespace kr70::controls
{

// State behind a tooltip window: the tool list, settings, and the identity of the pending and the
// shown tip. At most one tip is pending or shown at a time.
class ToolTip final : public CommonControl
{
public:
    explicit ToolTip(HWND hwnd);

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Dump(Kr70ControlDump& dump) const override;
    Kr70ToolTipState State() const;

private:
    struct Tool
    {
        HWND owner = nullptr;
        // The tool's window handle with TTF_IDISHWND, otherwise a number chosen by the owner.
        UINT_PTR id = 0;
        UINT flags = 0;
        RECT rect{};
        HINSTANCE instance = nullptr;
        std::u16string text;
        // While true, text is empty and the owner is asked each time the tip is about to show.
        bool callback = false;
        LPARAM lParam = 0;
    };

    static constexpr UINT_PTR kShowTimer = 1;

    bool ReadTool(const TOOLINFOW* info, Tool& out) const;
    std::vector<Tool>::iterator FindTool(HWND owner, UINT_PTR id);
    const Tool* ToolAt(const MSG& msg) const;
    void Relay(const MSG& msg);
    void ShowPending();
    void Pop();
    std::u16string TextOf(const Tool& tool);

    bool m_active = true;
    // -1 until TTM_SETMAXTIPWIDTH sets a width.
    int m_maxWidth = -1;
    UINT m_initialDelay = KR70_TOOLTIP_INITIAL_DELAY;
    std::vector<Tool> m_tools;
    bool m_pending = false;
    HWND m_pendingOwner = nullptr;
    UINT_PTR m_pendingId = 0;
    bool m_shown = false;
    HWND m_shownOwner = nullptr;
    UINT_PTR m_shownId = 0;
    std::u16string m_shownText;
    std::vector<MSG> m_relayed;
};

} // namespace kr70::controls
