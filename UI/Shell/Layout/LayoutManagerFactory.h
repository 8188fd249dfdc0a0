// Makes the layout manager that a view of the layout description names
// ("SingleColumnLayout" or "DummyLayout", compared exactly).
//
// Lives on: the control's user-interface thread. One instance per control
// library; it has no state.
#pragma once

#include "Platform/ComDef.h"

class ILayoutManager;
class IApplicationViewLayout;

class CLayoutManagerFactory
{
public:
    static CLayoutManagerFactory& GetInstance();

    // A new manager bound to `view` (SetView), owned by the caller; null for a
    // name that no manager has, the empty one included.
    ILayoutManager* CreateLayoutManager(const _bstr_t& name, IApplicationViewLayout* view);
};
