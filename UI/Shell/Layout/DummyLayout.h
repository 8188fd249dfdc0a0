// Leaves every control where the control factory put it and only measures
// the rectangle that holds them all, for the view's scroll size.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Shell/Layout/ILayoutManager.h"

#include "Platform/WinTypes.h"

#include <vector>

class CDummyLayout : public ILayoutManager
{
public:
    void AddItem(ILayoutItem* item) override;
    void Arrange() override;
    void SetView(IApplicationViewLayout* view) override;

private:
    void Measure(ILayoutItem& item);

    std::vector<ILayoutItem*> m_items; // the view's controls, not owned
    LONG m_width = 0;
    LONG m_height = 0;
    IApplicationViewLayout* m_view = nullptr; // not owned
};
