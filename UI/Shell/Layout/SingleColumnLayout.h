// Stacks the controls of a view in one column, 8 pixels apart and 22 pixels
// from the left edge; consecutive items with a non-zero group type share a
// row, 22 pixels apart.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Shell/Layout/ILayoutManager.h"

#include "Platform/WinTypes.h"

#include <vector>

class CSingleColumnLayout : public ILayoutManager
{
public:
    void AddItem(ILayoutItem* item) override;
    void Arrange() override;
    void SetView(IApplicationViewLayout* view) override;

private:
    std::vector<ILayoutItem*> m_items; // the view's controls, not owned
    LONG m_width = 0;
    LONG m_height = 12;
    IApplicationViewLayout* m_view = nullptr; // not owned
};
