/*
 * Replays the menu table as calls on a menu builder, or hands over finished trees where the
 * builder can share them. Initialize picks the route: a builder that is an ISharedMenuTrees
 * without trees gets the shared ones, and in the remaining cases the static Build makes a root per
 * tree and walks its menus depth first. The walk is strictly nested, so the builder must be left
 * at the same level after each menu as before it. Exceptions from either route end up in
 * Initialize.
 */
#include "DtmSpecific/MenuInitializer.h"

#include "DeviceModel/UI/IMenuBuilder.h"
#include "DeviceModel/UI/IMenuItem.h"
#include "DeviceModel/UI/ISharedMenuTrees.h"
#include "DtmSpecific/InitializerFailure.h"
#include "DtmSpecific/MenuTable.h"
#include "DtmSpecific/SharedDescription.h"
#include "DtmSpecific/TableText.h"
#include "Framework/CatchChain.h"

#include <stdexcept>
#include <string>

namespace
{
using namespace kr70::transmitter;

void Build(IMenuBuilder& builder, const MenuRow& menu)
{
    builder.AddMenu(TableText(menu.label), _bstr_t(u""), true);
    for (std::int32_t bits : menu.attributes)
        builder.SetItemAttribute(bits);
    for (const MenuEntryRow& entry : menu.entries)
    {
        switch (entry.kind)
        {
        case MenuEntryRow::Kind::Parameter:
            builder.AddParameterItem(entry.parameterId, true, entry.readOnly);
            break;
        case MenuEntryRow::Kind::Method:
            builder.AddMethodItem(TableText(entry.text), true);
            break;
        case MenuEntryRow::Kind::Text:
            builder.AddTextItem(TableText(entry.text), true);
            break;
        }
    }
    for (const MenuRow& child : menu.children)
        Build(builder, child);
    // EndMenu closes the menu only after its children are in, and the next sibling is not added
    // yet, so the menu just built is the last child of the returned parent. Checking later would
    // look at another menu.
    IMenuItem* parent = builder.EndMenu();
    if (menu.fixedViewId == 0 || parent == nullptr)
        return;
    // The builder numbers the menus in the order they are added: a control's
    // fixed view id holds only while the menu is added at its place.
    IMenuItem* built = parent->GetChild(parent->GetChildCount() - 1);
    if (built == nullptr || built->GetId() != menu.fixedViewId)
        throw std::logic_error("The menu " + menu.label + " is not numbered " + std::to_string(menu.fixedViewId) +
                               ", the view id its control asks for");
}
} // namespace

void CMenuInitializer::Build(IMenuBuilder& builder)
{
    for (const MenuTree& tree : MenuTrees())
    {
        builder.CreateRoot(_bstr_t(tree.progId), tree.hide);
        // The qualified name is needed: a plain Build here would find the static member, not the
        // recursive function above.
        for (const MenuRow& menu : tree.menus)
            ::Build(builder, menu);
    }
}

void CMenuInitializer::Initialize()
{
    CBaseException failure;
    try
    {
        if (m_pBuilder == nullptr)
            throw std::invalid_argument("The menu trees have no menu builder");
        auto* shared = dynamic_cast<ISharedMenuTrees*>(m_pBuilder);
        if (shared != nullptr && !shared->HasTrees())
        {
            std::shared_ptr<const CMenuTrees> trees;
            try
            {
                trees = CSharedDescription::MenuTrees();
            }
            catch (...)
            {
                // Built below through the builder, which logs what fails.
            }
            if (trees)
            {
                // Returning here keeps the same menus from being added again by the walk below.
                shared->ShareTrees(std::move(trees));
                return;
            }
        }
        Build(*m_pBuilder);
    }
    KR70_CATCH_CAPTURE(failure, u"CMenuInitializer::Initialize")
    LogInitializerFailure(failure);
}
