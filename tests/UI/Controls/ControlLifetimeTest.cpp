// Every edit control kind takes all of its windows along when it is deleted
// alone (the factory dropping a partly built control), and leaves the view's
// windows to the view when the view goes first.
#include "UI/Controls/EditControlsFixture.h"

#include "UI/Controls/Static/FdtBarControl.h"
#include "UI/Controls/Choice/FdtBitEnumControl.h"
#include "UI/Controls/Choice/FdtBitEnumeratedControl.h"
#include "UI/Controls/Choice/FdtComboBoxControl.h"
#include "UI/Controls/Edit/FdtDatePickerControl.h"
#include "UI/Controls/Edit/FdtNumericControl.h"
#include "UI/Controls/Choice/FdtOptionControl.h"
#include "UI/Controls/Edit/FdtPackedAsciiControl.h"
#include "UI/Controls/Edit/FdtTextControl.h"

#include <functional>
#include <memory>

namespace
{

using namespace edit_controls_test;

using Maker = std::function<std::unique_ptr<IFdtControl>(IApplicationView*, IUIController*)>;

// Puts every edit control kind in the table through the same two orders of destruction. Kinds
// pairs a trace name with a maker that returns the control before its windows exist, and the tests
// call Create themselves. One test deletes each control while the view lives on and counts the
// windows left over; the other destroys the view's window first and then uses and deletes the
// controls. A new control kind is covered by both tests once it has a row here.
std::vector<std::pair<const char*, Maker>> Kinds()
{
    return {
        {"text", [](IApplicationView* v, IUIController* c) { return std::make_unique<CFdtTextControl>(1, v, c, true); }},
        {"packed ASCII",
         [](IApplicationView* v, IUIController* c) { return std::make_unique<CFdtPackedAsciiControl>(1, v, c, true); }},
        {"numeric",
         [](IApplicationView* v, IUIController* c) { return std::make_unique<CFdtNumericControl>(1, v, c, true); }},
        {"combo box",
         [](IApplicationView* v, IUIController* c) { return std::make_unique<CFdtComboBoxControl>(1, v, c, true); }},
        {"bit enumerated",
         [](IApplicationView* v, IUIController* c) {
             auto control = std::make_unique<CFdtBitEnumeratedControl>(1, v, c, true);
             // The entry is set before the test calls Create, so the control also has an
             // enumerator to look after when it is deleted.
             control->SetEnumerators(std::vector<CBitEnumerator>{CBitEnumerator(_bstr_t(u"a"), 1)});
             return control;
         }},
        {"bit enumeration",
         [](IApplicationView* v, IUIController* c) {
             auto control = std::make_unique<CFdtBitEnumControl>(1, v, c, true);
             control->SetBits(std::vector<CBitItem>{CBitItem(_bstr_t(u"b"), 2)});
             return control;
         }},
        {"option",
         [](IApplicationView* v, IUIController* c) {
             auto control = std::make_unique<CFdtOptionControl>(1, v, c, true);
             CChoiceCollection choices;
             choices.Add(CChoice(_bstr_t(u"x"), _bstr_t(u"1"), 0));
             control->SetChoices(choices);
             return control;
         }},
        {"date picker",
         [](IApplicationView* v, IUIController* c) { return std::make_unique<CFdtDatePickerControl>(1, v, c, true); }},
        {"bar", [](IApplicationView* v, IUIController* c) { return std::make_unique<CFdtBarControl>(1, v, c); }},
    };
}

class ControlLifetimeTest : public EditControlsTest
{
protected:
    // Counts from the view's window and not through the control, so the count still works once the
    // control is gone.
    std::size_t ChildCount() { return Kr70FindWindows(view.m_hWnd, Kr70WindowQuery{}).size(); }
};

TEST_F(ControlLifetimeTest, DeletedAloneTakesItsWindowsAlong)
{
    for (const auto& [name, make] : Kinds())
    {
        SCOPED_TRACE(name);
        std::unique_ptr<IFdtControl> control = make(&view, &controller);
        control->Create();
        // Without this check a control that created no windows at all would pass the test.
        EXPECT_GT(ChildCount(), 0u);
        control.reset();
        // The view is still alive, so a window left behind would be counted here. Zero also gives
        // the next kind an empty view to start from.
        EXPECT_EQ(ChildCount(), 0u);
    }
}

TEST_F(ControlLifetimeTest, ViewWindowGoingFirstLeavesTheControlsSafeToDelete)
{
    std::vector<std::unique_ptr<IFdtControl>> controls;
    for (const auto& [name, make] : Kinds())
    {
        // All kinds live in the same view at once, so a single DestroyWindow hits every one of
        // them.
        controls.push_back(make(&view, &controller));
        controls.back()->Create();
    }
    // Windows destroys child windows together with their parent, so the controls are left with
    // windows that no longer exist.
    view.DestroyWindow();
    for (auto& control : controls)
    {
        control->UpdateEnabledState();
        // Destroy is called explicitly and the destructor runs afterwards, so the cleanup must
        // bear being reached twice without any windows.
        control->Destroy();
        EXPECT_EQ(control->GetState(), 0);
        control.reset();
    }
}

} // namespace
