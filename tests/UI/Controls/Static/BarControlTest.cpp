// The bar control: its range and value from the control data, and the ladder
// it draws (read back from the window system's drawing log).
#include "UI/Controls/EditControlsFixture.h"

#include "UI/Controls/Static/FdtBarControl.h"

#include "Platform/WinGdi.h"

#include <memory>

namespace
{

using namespace edit_controls_test;

// Drives a bar control with ControlData XML and compares its getters and drawn lines with the
// share of the range that the value stands for. A test makes a control, calls Update, then calls
// Paint and splits the resulting log by colour: Scale marks the ladder lines, Lit the bright ones.
// Expected lit counts are fractions of the scale lines found in the same log, so the tests do not
// fix the spacing of the ladder. Drawing order matters too, since the first and last entries of
// these lists serve as the bottom or top line.
constexpr COLORREF Scale = RGB(0, 125, 0);
constexpr COLORREF Lit = RGB(0, 255, 0);

class BarControlTest : public EditControlsTest
{
protected:
    // The control gets the addresses of the fixture's view and controller. Tests hold the result
    // in a local variable, so it is destroyed before TearDown destroys the host window.
    std::unique_ptr<CFdtBarControl> Make()
    {
        auto control = std::make_unique<CFdtBarControl>(40, &view, &controller);
        control->Create();
        return control;
    }
    // The drawing of one paint of the bar (on its off-screen bitmap).
    std::vector<Kr70DrawRecord> Paint(const CFdtBarControl& control)
    {
        // The ladder is drawn off screen and logged under the null window, while the final copy is
        // logged under the bar's own window. Both logs are emptied first, otherwise a second Paint
        // in the same test would also count the lines of the first.
        Kr70ClearDrawLog(nullptr);
        Kr70ClearDrawLog(control.GetBarWindow());
        ::InvalidateRect(control.GetBarWindow(), nullptr, TRUE);
        ::UpdateWindow(control.GetBarWindow());
        return Kr70GetDrawLog(nullptr);
    }
    // Keeps the drawing order, which callers depend on: scale lines run from top to bottom, lit
    // lines from the bottom upwards. The row is the top of the record's rectangle, so a smaller
    // number is higher on the bar.
    static std::vector<LONG> Lines(const std::vector<Kr70DrawRecord>& log, COLORREF color)
    {
        std::vector<LONG> rows;
        for (const Kr70DrawRecord& record : log)
        {
            if (record.op == "LineTo" && record.color == color)
                rows.push_back(record.rect.top);
        }
        return rows;
    }
    // Takes the first TextOut record; an empty result means that the paint wrote no such text.
    static std::u16string TextOf(const std::vector<Kr70DrawRecord>& log)
    {
        for (const Kr70DrawRecord& record : log)
        {
            if (record.op == "TextOut")
                return record.text;
        }
        return u"";
    }
};

TEST_F(BarControlTest, HalfTheScaleIsLitForAValueInTheMiddle)
{
    auto control = Make();
    EXPECT_EQ(control->GetControlType(), _bstr_t(u"FdtBarControl"));
    EXPECT_EQ(control->GetSize().cx, 150);
    EXPECT_EQ(control->GetSize().cy, 150);
    control->Update(Element(u"<ControlData value='50' unit='bar'/>"));
    const std::vector<Kr70DrawRecord> log = Paint(*control);
    const std::vector<LONG> scale = Lines(log, Scale);
    const std::vector<LONG> lit = Lines(log, Lit);
    // With very few lines the tolerance of one line below would accept almost any share, so a
    // minimum number is required first.
    ASSERT_GT(scale.size(), 10u);
    // The data names no range, so 50 is expected to be the middle of the default one. The
    // tolerance covers an odd number of lines: of 31 scale lines, 15 or 16 may be lit.
    EXPECT_NEAR(static_cast<double>(lit.size()), scale.size() / 2.0, 1.0);
    EXPECT_EQ(lit.front(), scale.back()) << "lighting starts at the lowest line";
    EXPECT_EQ(TextOf(log), u"50 bar");
    const std::vector<Kr70DrawRecord> onWindow = Kr70GetDrawLog(control->GetBarWindow());
    ASSERT_FALSE(onWindow.empty());
    // The copy has to be the last operation on the window, after the off-screen picture is
    // finished.
    EXPECT_EQ(onWindow.back().op, "BitBlt");
    EXPECT_FALSE(control->HasSemanticError());
}

TEST_F(BarControlTest, UpdateTable)
{
    struct Case
    {
        const char* name;
        std::u16string xml;
        double value;
        std::u16string text;
        bool outOfRange;
        bool enabled;
    };
    // The first row shows rounding and text apart: 12.345 becomes 12.35, and the text spells out
    // the double nearest to it. In the fourth row the value falls back to the minimum 5, while the
    // text stays as it was sent.
    const Case cases[] = {
        {"rounded to two decimals", u"<ControlData value='12.345'/>", 12.35, u"12.3499999999999996", false, true},
        {"above the range", u"<ControlData value='150'/>", 150, u"150", true, true},
        {"below a minimum", u"<ControlData min='20' value='10'/>", 10, u"10", true, true},
        {"bad value stays at the minimum", u"<ControlData min='5' value='high'/>", 5, u"high", false, true},
        {"only 0 disables", u"<ControlData value='1' enabled='false'/>", 1, u"1", false, true},
        {"disabled", u"<ControlData value='1' enabled='0'/>", 1, u"1", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new control for each row keeps a range or a disabled state, such as min 20, from
        // reaching the next row.
        auto control = Make();
        control->Update(Element(c.xml));
        EXPECT_DOUBLE_EQ(control->GetValue(), c.value);
        EXPECT_EQ(Text(control->GetValueText()), c.text);
        EXPECT_EQ(control->HasSemanticError(), c.outOfRange);
        EXPECT_EQ(Text(control->GetSemanticError()), c.outOfRange ? u"Process value is out of range." : u"");
        EXPECT_EQ(::IsWindowEnabled(control->GetBarWindow()) != FALSE, c.enabled);
    }
}

// A range text that does not convert ends the update there, silently.
TEST_F(BarControlTest, BadRangeTextEndsTheUpdateSilently)
{
    // A minimum of 0.5 is expected to end the update just as the letter x does.
    for (const char16_t* xml : {u"<ControlData max='x' value='7' unit='mA' enabled='0'/>",
                                u"<ControlData min='0.5' value='7' unit='mA' enabled='0'/>"})
    {
        auto control = Make();
        // Sets a known state first, so that values kept from here can be told from the 7, mA and
        // disabled state that must not be applied.
        control->Update(Element(u"<ControlData value='3' unit='bar'/>"));
        EXPECT_NO_THROW(control->Update(Element(xml)));
        EXPECT_DOUBLE_EQ(control->GetValue(), 3);
        EXPECT_EQ(Text(control->GetUnit()), u"bar");
        EXPECT_TRUE(::IsWindowEnabled(control->GetBarWindow()));
    }
}

// Value and range may be any double: beyond the range of int they still light their share
// of the scale (truncating them to int overflowed).
TEST_F(BarControlTest, ValuesAndRangesBeyondTheRangeOfIntLightTheirShare)
{
    struct Case
    {
        const char* name;
        std::u16string xml;
        double share; // of the scale lines lit
    };
    // The share is (value - min) / (max - min). For the second row that is (-1000000000 +
    // 2000000000) / 4000000000 = 0.25, for the third 6000000000 / 12000000000 = 0.5.
    const Case cases[] = {
        {"half of a range of ten billion", u"<ControlData max='10000000000' value='5000000000'/>", 0.5},
        {"a quarter of a range across zero", u"<ControlData min='-2000000000' max='2000000000' value='-1000000000'/>",
         0.25},
        {"a range wider than int", u"<ControlData min='-2000000000' max='10000000000' value='4000000000'/>", 0.5},
        {"the largest doubles", u"<ControlData min='0' max='1e300' value='1e300'/>", 1.0},
        {"a value far above the float range", u"<ControlData max='100' value='1e300'/>", 1.0},
        {"a value far below the range", u"<ControlData max='100' value='-1e300'/>", 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto control = Make();
        control->Update(Element(c.xml));
        const std::vector<Kr70DrawRecord> log = Paint(*control);
        const std::vector<LONG> scale = Lines(log, Scale);
        const std::vector<LONG> lit = Lines(log, Lit);
        ASSERT_GT(scale.size(), 10u);
        // A value above the range lights lines beyond the scale as well, so a full bar has a lower
        // bound but no exact count.
        if (c.share >= 1.0)
            EXPECT_GE(lit.size(), scale.size());
        else
            EXPECT_NEAR(static_cast<double>(lit.size()), scale.size() * c.share, 1.0);
        for (LONG row : lit)
            EXPECT_GE(row, 0) << "never above the window's top edge";
    }
}

TEST_F(BarControlTest, ValuesAboveTheRangeLightLinesAboveTheScaleAndAnEmptyRangeEndsAtTheTop)
{
    auto control = Make();
    control->Update(Element(u"<ControlData value='150'/>"));
    std::vector<Kr70DrawRecord> log = Paint(*control);
    const std::vector<LONG> scale = Lines(log, Scale);
    const std::vector<LONG> lit = Lines(log, Lit);
    ASSERT_FALSE(lit.empty());
    // The last lit line is the highest one, and it must lie above the topmost scale line.
    EXPECT_LT(lit.back(), scale.front());
    EXPECT_GE(lit.back(), 0);

    // With minimum and maximum both 0 the range has no width, so a share cannot be calculated by
    // dividing by it. The value 50 then lies above that empty range, and the lit lines have to end
    // at the window's edge instead.
    control->Update(Element(u"<ControlData max='0' value='0'/>"));
    control->SetMaximum(0);
    control->SetValue(50);
    log = Paint(*control);
    EXPECT_LE(Lines(log, Lit).size(), 60u) << "the lit lines stop at the window's top edge";
}

} // namespace
