// Internal: the tab control's state model (see TabControl.cpp).
#pragma once

#include "Platform/Windows/Controls/CommonControl.h"

#include <string>
#include <vector>

namespace kr70::controls
{

// WC_TABCONTROLW: tabs with texts, images and values, one of them current.
// Lives on: its window's thread.
class TabControl final : public CommonControl
{
public:
    explicit TabControl(HWND hwnd);

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Dump(Kr70ControlDump& dump) const override;

private:
    struct Tab
    {
        std::u16string text;
        int image = -1;
        LPARAM param = 0;
        DWORD state = 0;
    };
    struct Layout
    {
        std::vector<RECT> rects;
        int rows = 1;
    };

    DWORD Style() const;
    SIZE TabSize(const Tab& tab) const;
    Layout Arrange() const;
    int HitTest(POINT pt) const;
    // The fields of the item its mask names (the state bits of its state mask).
    static void TakeItem(Tab& tab, const TCITEMW& item);
    LRESULT Insert(int index, const TCITEMW* item);
    BOOL GetItem(int index, TCITEMW* item) const;
    BOOL SetItem(int index, const TCITEMW* item);
    BOOL Delete(int index);
    void AdjustRect(BOOL larger, RECT* rect) const;
    // A person's pick: TCN_SELCHANGING, the change, TCN_SELCHANGE.
    void UserSelect(int index);

    std::vector<Tab> m_tabs;
    int m_current = -1;
    HFONT m_font = nullptr;
    HIMAGELIST m_images = nullptr;
    SIZE m_fixedSize{0, 0};
};

} // namespace kr70::controls
