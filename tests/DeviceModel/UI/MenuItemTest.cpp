// Menu items: bounds of the child and entry lists, the user-group bits, the
// entry search and the ownership of a whole tree.
#include "DeviceModel/UI/MenuItemBase.h"
#include "DeviceModel/UI/MenuUpdater.h"

#include <gtest/gtest.h>

// A single child and a single entry leave index 0 as the one valid index of each list. The loop
// asks below it (-1), just past the end (1) and further out (2), and expects null each time.
TEST(MenuItem, ListsAnswerNullOutsideTheirBounds)
{
    CMenuItemBase menu(50001, nullptr, _bstr_t(u"{process_variables}"), true);
    menu.AddChild(new CMenuItemBase(50002, &menu, _bstr_t(u"child"), true));
    menu.AddEntry(new MenuEntry{});
    for (LONG index : {-1L, 1L, 2L})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(nullptr, menu.GetChild(index));
        EXPECT_EQ(nullptr, menu.GetEntry(index));
    }
    ASSERT_NE(nullptr, menu.GetChild(0));
    EXPECT_EQ(&menu, menu.GetChild(0)->GetParent());
    EXPECT_EQ(50002, menu.GetChild(0)->GetId());
    EXPECT_NE(nullptr, menu.GetEntry(0));
}

TEST(MenuItem, AttributesOnlyGrowAndFindEntryTakesTheFirstMatchOfAnyKind)
{
    CMenuItemBase menu(50001, nullptr, _bstr_t(u""), true);
    menu.SetAttribute(8);
    // The call answers with 4, the bit just passed, while the stored set grows to 8 | 4 = 12.
    EXPECT_EQ(4, menu.SetAttribute(4));
    EXPECT_EQ(12, menu.GetAttributes());
    // Setting a bit twice changes nothing; adding instead of or-ing would give 16.
    menu.SetAttribute(4);
    EXPECT_EQ(12, menu.GetAttributes());

    auto* method = new MenuEntry{};
    method->kind = MenuEntry_Method;
    method->text = _bstr_t(u"menu_zero");
    auto* parameter = new MenuEntry{};
    parameter->kind = MenuEntry_Parameter;
    parameter->parameterId = 0;
    auto* other = new MenuEntry{};
    other->kind = MenuEntry_Parameter;
    other->parameterId = 15;
    menu.AddEntry(method);
    menu.AddEntry(parameter);
    menu.AddEntry(other);
    // The method entry was given no parameterId, so its zero matches first, ahead of the parameter
    // entry added after it.
    EXPECT_EQ(method, menu.FindEntry(0));
    EXPECT_EQ(other, menu.FindEntry(15));
    EXPECT_EQ(nullptr, menu.FindEntry(16));
}

TEST(MenuItem, ARootMenuFreesItsWholeTreeOnce)
{
    // The sanitizer build reports a leak or a double free.
    auto* root = new CMenuItemBase(49999, nullptr, _bstr_t(u""), true);
    IMenuItem* parent = root;
    // Each new child becomes the next parent, so the tree is a chain five levels deep below the
    // root.
    for (LONG id = 50001; id < 50006; ++id)
    {
        auto* child = new CMenuItemBase(id, parent, _bstr_t(u"{x}"), true);
        parent->AddChild(child);
        child->AddEntry(new MenuEntry{});
        child->AddEntry(new MenuEntry{true, MenuEntry_IndexedParameter, 42000, _bstr_t(u""), true, {{1, 0}, {15, 1}}});
        parent = child;
    }
    EXPECT_EQ(2, parent->GetEntryCount());
    // Only the root is deleted, through its interface; children and entries must go with it.
    delete static_cast<IMenuItem*>(root);

    CMenuUpdater updater(nullptr, nullptr);
    updater.Update();
    updater.Refresh();
}
