// What every parameter control shares: the value attributes of control data,
// the state evaluation with its icons and tooltips, the enabled rule, label
// lines, the event protocol and the placement of a row of windows. Driven
// through a small control made of four static windows, as the text family
// builds its row.
#include "UI/Controls/ControlsTestDoubles.h"

#include "UI/Controls/Base/BlockEvents.h"
#include "UI/Controls/Base/ControlData.h"
#include "UI/Controls/Base/DefaultLabelWidth.h"
#include "UI/Controls/Base/FdtControlBase.h"
#include "UI/Contracts/Events/CommandEvent.h"
#include "UI/Contracts/SharedIcons.h"

#include "Platform/CommCtrl.h"
#include "Platform/WinUser.h"

#include <gtest/gtest.h>

namespace
{
using namespace uicontrols_test;

// A row of label, state icon, value and unit windows (the text family's shape).
class RowControl : public CFdtControlBase
{
public:
    // The fixed id 41 comes back in the view's "state 41" call, which
    // TheViewHearsOfStateChangesOnly looks for.
    RowControl(IApplicationView* view, IUIController* controller, bool iconTooltips)
        : CFdtControlBase(41, view, controller, iconTooltips)
    {
        // Create lays the row out from these numbers: the value starts at 160 + 16 + 10 = 186, the
        // unit at 186 + 150 + 10 = 346, and the row ends at 416. The placement test expects
        // exactly these sums, so a change here has to be made there too.
        m_labelWidth = 160;
        m_labelHeight = 32;
        m_controlGap = 10;
        m_controlWidth = 150;
        m_controlHeight = 24;
        m_unitGap = 10;
        m_unitWidth = 70;
        m_unitHeight = 24;
    }
    // Destroy has to be called at this level: once the base destructor runs, a virtual call no
    // longer reaches this class's override and the windows would stay behind.
    ~RowControl() override { Destroy(); }

    void Create() override
    {
        const HWND host = GetHostWindow();
        label = Make(u"label", host, {0, 0, m_labelWidth, m_labelHeight});
        // The icon follows the label without a gap; m_controlGap comes after its 16 pixels.
        icon = Make(u"", host, {m_labelWidth, 0, m_labelWidth + 16, 16}, SS_ICON);
        const int valueLeft = m_labelWidth + 16 + m_controlGap;
        value = Make(u"", host, {valueLeft, 0, valueLeft + m_controlWidth, m_controlHeight});
        const int unitLeft = valueLeft + m_controlWidth + m_unitGap;
        unit = Make(u"", host, {unitLeft, 0, unitLeft + m_unitWidth, m_unitHeight});
    }
    void Destroy() override
    {
        // The loop runs over the addresses of the handles so that each can be set back to null,
        // which makes a second Destroy harmless. IsWindow is asked because a child window goes
        // when its parent is destroyed, and the handle kept here would then be stale.
        for (HWND* window : {&label, &icon, &value, &unit})
        {
            if (*window != nullptr && IsWindow(*window))
                DestroyWindow(*window);
            *window = nullptr;
        }
    }
    void SetLabel(const _bstr_t& text) override { SetWindowText(label, text); }
    _bstr_t GetControlType() override { return u"RowControl"; }
    void Update(IXMLDOMNodePtr element) override
    {
        // Sets updating for the length of this method and clears it on every way out, exceptions
        // included.
        CBlockEvents block(updating);
        const CControlData data(element);
        ApplyModified(data);
        ApplyAvailable(data);
        ApplyRefreshing(data);
        ApplySemanticError(data);
        ApplyLabel(data, label);
        ApplyUnit(data, unit);
        ApplyTooltip(data, value);
        // Has to come last: the state is worked out from the flags and the error text that the
        // Apply calls above have just stored. Evaluated earlier, the icon would lag one update
        // behind.
        Evaluate();
    }
    void UpdateEnabledState() override {}
    // Size, position and move are handed the same four windows, so the row is treated as one
    // block. Before Create the handles are null, and size and position then come out as 0.
    SIZE GetSize() override { return GetWindowsSize({label, icon, value, unit}); }
    POINT GetPosition() override { return GetWindowsPosition({label, icon, value, unit}); }
    void MoveTo(int x, int y) override { MoveWindowsTo({label, icon, value, unit}, x, y); }

    // The tests set inputInvalid and validationMessage by hand, so a failed validation can be
    // tried without a validator or typed text.
    void Evaluate() { EvaluateState(icon, inputInvalid, validationMessage); }
    // Opens the base class's dispatch to the tests. The result is true if the event came back from
    // the controller with an error.
    bool Report(CUIEventBase& event) { return DispatchUserChange(event); }
    int LabelHeight() const { return m_labelHeight; }
    // Asks the static window for the icon it really shows and translates the handle to its
    // resource number, so the tests check the display and not a stored number.
    int IconId() const
    {
        return Kr70GetIconResourceId(reinterpret_cast<HICON>(SendMessageW(icon, STM_GETICON, 0, 0)));
    }

    HWND label = nullptr;
    HWND icon = nullptr;
    HWND value = nullptr;
    HWND unit = nullptr;
    bool updating = false;
    bool inputInvalid = false;
    _bstr_t validationMessage;

private:
    // The rectangle is in the parent's client coordinates and gives right and bottom edges, while
    // CreateWindowExW wants width and height, hence the subtractions.
    static HWND Make(LPCWSTR text, HWND parent, RECT r, DWORD style = 0)
    {
        return CreateWindowExW(0, u"Static", text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, parent, nullptr, nullptr, nullptr);
    }
};

// Gives each test fake texts, controller and view. The shared icons are acquired before a control
// exists and released in TearDown, after the controls local to the test body are gone.
class FdtControlBaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CSharedIcons::Acquire();
        controller.SetTextResource(&texts);
    }
    void TearDown() override { CSharedIcons::Release(); }

    // Declared before the controller, which is given its address: members are destroyed in reverse
    // order, so the texts outlast the controller.
    FakeTexts texts;
    FakeController controller;
    FakeView view;
};

struct StateCase
{
    // Pasted as it stands into a ControlData element, so it has to be valid XML attribute text.
    const char16_t* attributes;
    bool iconTooltips;
    // The higher number wins when several attributes apply: 1 modified, 2 error, 3 refreshing, 4
    // not available, and 0 if none does.
    int state;
    int icon;
    const char* tooltip; // nullptr: no tooltip on the icon
};

TEST_F(FdtControlBaseTest, ValueAttributesDecideStateIconAndTooltip)
{
    ASSERT_NE(CSharedIcons::GetIcon(34), nullptr) << "the icon library lies beside the test program";
    // The second row sets all four attributes and gets 4. The later rows with tooltips on take the
    // winning attribute away in turn, giving 3, 2 and 1, which proves the ranking step by step.
    // With icon tooltips off, the fixed texts disappear but state and icon stay the same.
    const StateCase cases[] = {
        {u"", true, 0, 34, nullptr},
        {u"available='0' refreshing='1' modified='1' semanticError='x'", true, 4, 29, "Value is not available!"},
        {u"available='false'", true, 0, 34, nullptr}, // only "0" counts
        {u"refreshing='1' modified='1' semanticError='x'", true, 3, 16,
         "This value is read from device periodically!"},
        {u"semanticError='Refused by the device' modified='1'", true, 2, 30, "Refused by the device"},
        {u"semanticError=''", true, 2, 30, nullptr}, // an empty error still counts, without tooltip
        {u"modified='1'", true, 1, 31, "This value is modified!"},
        {u"modified='true'", true, 0, 34, nullptr}, // only "1" counts
        {u"refreshing='true'", true, 0, 34, nullptr},
        {u"modified='1'", false, 1, 31, nullptr},
        {u"available='0'", false, 4, 29, nullptr},
        {u"semanticError='Refused'", false, 2, 30, "Refused"}, // the error text shows regardless
    };
    for (const StateCase& c : cases)
    {
        const std::string context = Utf8(c.attributes) + (c.iconTooltips ? " (icon tooltips)" : "");
        // A new control for each row, so that no flag or error text from the row before can decide
        // the result.
        RowControl control(&view, &controller, c.iconTooltips);
        control.Create();
        control.Update(Element(_bstr_t(u"<ControlData ") + c.attributes + u"/>"));
        EXPECT_EQ(control.GetState(), c.state) << context;
        EXPECT_EQ(control.IconId(), c.icon) << context;
        // Looked up with find because operator[] would insert an empty entry, and a missing
        // tooltip could no longer be told from an empty one.
        const auto tip = view.tooltips.find(control.icon);
        if (c.tooltip == nullptr)
            EXPECT_EQ(tip, view.tooltips.end()) << context;
        else if (tip == view.tooltips.end())
            ADD_FAILURE() << "no tooltip: " << context;
        else
            EXPECT_EQ(tip->second, c.tooltip) << context;
        EXPECT_FALSE(control.updating) << "the event blocker clears the flag";
    }
}

TEST_F(FdtControlBaseTest, ValidationFailureRanksBetweenRefreshingAndSemanticError)
{
    RowControl control(&view, &controller, true);
    control.Create();
    control.inputInvalid = true;
    control.validationMessage = u"Numeric value must be within 0 and 9";
    // A failed validation and a semantic error both give state 2, so the tooltip shows which one
    // won: the validation message, although the DTM's error is there as well.
    control.Update(Element(u"<ControlData semanticError='from the DTM' modified='1'/>"));
    EXPECT_EQ(control.GetState(), 2);
    EXPECT_EQ(view.tooltips[control.icon], "Numeric value must be within 0 and 9");

    control.Update(Element(u"<ControlData refreshing='1'/>"));
    EXPECT_EQ(control.GetState(), 3) << "refreshing wins over a failed validation";

    control.inputInvalid = false;
    // With the input valid again, the same attribute now supplies the tooltip. The next update,
    // without it, has to drop the error.
    control.Update(Element(u"<ControlData semanticError='from the DTM'/>"));
    EXPECT_EQ(view.tooltips[control.icon], "from the DTM");
    control.Update(Element(u"<ControlData/>"));
    EXPECT_EQ(control.GetState(), 0) << "control data without semanticError clears the error";
    EXPECT_FALSE(control.HasSemanticError());
}

TEST_F(FdtControlBaseTest, TheViewHearsOfStateChangesOnly)
{
    RowControl control(&view, &controller, false);
    control.Create();
    control.Update(Element(u"<ControlData/>"));
    EXPECT_EQ(view.StateCalls(), 0) << "state 0 is the state after construction";
    control.Update(Element(u"<ControlData modified='1'/>"));
    // Only the label differs and the state stays 1, so the count must not rise. The step from 1 to
    // 4 further down is the second call.
    control.Update(Element(u"<ControlData modified='1' label='Other'/>"));
    EXPECT_EQ(view.StateCalls(), 1);
    bool namesTheControl = false;
    for (const FakeView::Call& call : view.calls)
        namesTheControl = namesTheControl || call.what == "state 41";
    EXPECT_TRUE(namesTheControl);
    control.Update(Element(u"<ControlData available='0'/>"));
    EXPECT_EQ(view.StateCalls(), 2);
}

TEST_F(FdtControlBaseTest, LabelUnitAndTooltipAttributes)
{
    RowControl control(&view, &controller, false);
    control.Create();
    control.Update(Element(u"<ControlData label='Lower range' unit='bar' tooltip='Lower end'/>"));
    EXPECT_EQ(Kr70GetWindowText(control.label), u"Lower range");
    EXPECT_EQ(Kr70GetWindowText(control.unit), u"bar");
    EXPECT_EQ(view.tooltips[control.value], "Lower end");

    // An absent attribute means "leave as it is", an empty one means "clear". The two updates from
    // here on show the difference for label, unit and tooltip.
    control.Update(Element(u"<ControlData/>"));
    EXPECT_EQ(Kr70GetWindowText(control.label), u"Lower range") << "absent label keeps the text";
    EXPECT_EQ(Kr70GetWindowText(control.unit), u"bar");
    EXPECT_EQ(view.tooltips[control.value], "Lower end") << "absent tooltip leaves it";

    control.Update(Element(u"<ControlData label='' unit='' tooltip=''/>"));
    EXPECT_EQ(Kr70GetWindowText(control.label), u"");
    EXPECT_EQ(Kr70GetWindowText(control.unit), u"");
    EXPECT_EQ(view.tooltips.count(control.value), 0u) << "an empty tooltip removes it";
}

TEST_F(FdtControlBaseTest, EnabledNeedsTheOwnFlagAndTheControllersPermission)
{
    RowControl control(&view, &controller, false);
    EXPECT_TRUE(control.IsEnabled());
    // No Update follows the change: IsEnabled asks the controller at the time of the call and does
    // not keep an earlier answer.
    controller.editingAllowed = false;
    EXPECT_FALSE(control.IsEnabled()) << "e.g. the observer user level";
    RowControl orphan(&view, nullptr, false);
    EXPECT_FALSE(orphan.IsEnabled()) << "no controller, no editing";
    EXPECT_EQ(orphan.GetStateToolTipText(1).length(), 0u);
    EXPECT_EQ(Utf8(control.GetStateToolTipText(4)), "Value is not available!");
    // State 2 has no fixed text because its tooltip is the error message itself.
    EXPECT_EQ(control.GetStateToolTipText(2).length(), 0u);
}

TEST_F(FdtControlBaseTest, LabelLinesAboveOneMultiplyTheTextHeight)
{
    RowControl control(&view, &controller, false);
    // 1 and 0 both leave the height of 32 that the constructor set. From two lines on, the height
    // is computed from the font instead: 3 lines of 16 pixels make 48.
    control.SetLabelLines(1);
    EXPECT_EQ(control.LabelHeight(), 32);
    control.SetLabelLines(0);
    EXPECT_EQ(control.LabelHeight(), 32);
    control.SetLabelLines(3);
    // "(" in a fresh device context's font (16 pixels high) times three.
    EXPECT_EQ(control.LabelHeight(), 48);
    EXPECT_EQ(DefaultLabelWidth, 160);
}

TEST_F(FdtControlBaseTest, AnErrorComingBackWithTheEventBecomesTheSemanticError)
{
    RowControl control(&view, &controller, false);
    control.SetTag(u"14");
    // The controller answers through the event object itself. After the handler returns, the
    // dispatch finds the error there, stores it as the semantic error and reports true.
    controller.onEvent = [](CUIEventBase& event) { event.SetError(u"Value rejected"); };
    CCommandEventImpl refused(3, 7, 41, u"14");
    EXPECT_TRUE(control.Report(refused));
    EXPECT_TRUE(control.HasSemanticError());
    EXPECT_EQ(Utf8(control.GetSemanticError()), "Value rejected");

    controller.onEvent = nullptr;
    // Cleared by hand so that the check after the accepted event sees what that event did and not
    // what the refused one left behind.
    control.ClearSemanticError();
    CCommandEventImpl accepted(3, 7, 41, u"14");
    EXPECT_FALSE(control.Report(accepted));
    EXPECT_FALSE(control.HasSemanticError());

    RowControl orphan(&view, nullptr, false);
    CCommandEventImpl unheard(3, 7, 41, u"14");
    EXPECT_FALSE(orphan.Report(unheard));
    // Two events from the control with a controller; the orphan's event reached nobody.
    EXPECT_EQ(controller.eventTypes.size(), 2u);
}

TEST_F(FdtControlBaseTest, PlacementMovesTheWholeRowInTheHostsCoordinates)
{
    RowControl control(&view, &controller, false);
    EXPECT_EQ(control.GetSize().cx, 0) << "no windows yet";
    EXPECT_EQ(control.GetPosition().x, 0);
    control.Create();
    const SIZE size = control.GetSize();
    // The width runs from the label's left edge to the unit's right edge, gaps included: 416. The
    // height is that of the tallest window, the label with 32.
    EXPECT_EQ(size.cx, 160 + 16 + 10 + 150 + 10 + 70);
    EXPECT_EQ(size.cy, 32);
    EXPECT_EQ(control.GetPosition().x, 0);
    EXPECT_EQ(control.GetPosition().y, 0);

    // The target is the top left corner of the whole row. Each window shifts by the same distance,
    // so the value goes from 186 to 206 and the unit from 346 to 366.
    control.MoveTo(20, 48);
    EXPECT_EQ(control.GetPosition().x, 20);
    EXPECT_EQ(control.GetPosition().y, 48);
    EXPECT_EQ(control.GetSize().cx, size.cx) << "the row keeps its inner arrangement";
    EXPECT_EQ(InParent(control.value).left, 20 + 186);
    EXPECT_EQ(InParent(control.value).top, 48);
    EXPECT_EQ(InParent(control.unit).left, 20 + 346);
    EXPECT_EQ(control.GetGroupType(), 0);
    control.SetGroupType(2);
    EXPECT_EQ(control.GetGroupType(), 2);
}
} // namespace
