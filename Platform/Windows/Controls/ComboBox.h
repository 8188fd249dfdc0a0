// Internal: the drop-list combo box's state model (see ComboBox.cpp).
#pragma once

#include "Platform/Windows/Controls/CommonControl.h"

#include <string>
#include <vector>

namespace kr70::controls
{

// "COMBOBOX" (drop lists): a selection field over a list that opens below it.
// Lives on: its window's thread.
class ComboBox final : public CommonControl
{
public:
    explicit ComboBox(HWND hwnd);

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Dump(Kr70ControlDump& dump) const override;

    // The client point of an item's row in the open list; false for an unknown item.
    bool ItemPoint(int index, POINT& point) const;

private:
    struct Item
    {
        std::u16string text;
        LRESULT data = 0;
    };

    bool Valid(WPARAM index) const;
    void Select(int index); // no notification
    void UserSelect(int index);
    void Command(WORD code) const;
    void Open();
    void Close();
    LRESULT Find(WPARAM start, LPCWSTR text) const;

    std::vector<Item> m_items;
    int m_selection = -1;
    bool m_dropped = false;
    int m_droppedWidth = 0;
    HFONT m_font = nullptr;
};

} // namespace kr70::controls
