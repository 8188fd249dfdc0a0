/*
 * Turns a layout name into a new manager that already knows its view, so the caller only has to
 * store it.
 */
#include "UI/Shell/Layout/LayoutManagerFactory.h"

#include "UI/Shell/Layout/DummyLayout.h"
#include "UI/Shell/Layout/SingleColumnLayout.h"

#include <memory>

CLayoutManagerFactory& CLayoutManagerFactory::GetInstance()
{
    static CLayoutManagerFactory instance;
    return instance;
}

ILayoutManager* CLayoutManagerFactory::CreateLayoutManager(const _bstr_t& name, IApplicationViewLayout* view)
{
    // Held here until the return, so an exception from SetView would not leak the new manager.
    std::unique_ptr<ILayoutManager> manager;
    if (name == _bstr_t(u"SingleColumnLayout"))
        manager = std::make_unique<CSingleColumnLayout>();
    else if (name == _bstr_t(u"DummyLayout"))
        manager = std::make_unique<CDummyLayout>();
    else
        return nullptr;
    manager->SetView(view);
    return manager.release();
}
