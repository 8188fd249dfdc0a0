// The button, caption, static text, gradient static and image controls as a
// person and a view meet them: what their windows show, where they stand,
// what they draw, and the events a click sends.
#include "UI/Controls/ControlsTestDoubles.h"

#include "UI/Controls/Base/CustomControlFactory.h"
#include "UI/Controls/Static/FdtButtonControl.h"
#include "UI/Controls/Static/FdtCaptionControl.h"
#include "UI/Controls/Base/FdtControlFactory.h"
#include "UI/Controls/Static/FdtImageControl.h"
#include "UI/Controls/Static/FdtStaticControl.h"
#include "UI/Controls/Static/FdtStaticTextControl.h"
#include "UI/Controls/Static/GradientStaticT.h"
#include "UI/Contracts/Events/ActionEvent.h"
#include "UI/Contracts/Events/CommandEvent.h"

#include "support/TempFolder.h"
#include "tools/Pictures/BmpWriter.h"

#include "Platform/WinGdi.h"
#include "Platform/WinResource.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace
{
using namespace uicontrols_test;

// Creates the controls from layout XML or directly, acts on them with updates, moves, clicks and
// forced repaints, and checks what their windows, the drawing log and the controller report. Make
// goes through the control factory and ties each control to the fixture's view and controller. A
// test that follows events puts a callback into the controller, clicks, and pumps the message
// queue until it is idle before it counts. The image tests derive from the same fixture and add a
// picture file and a bitmap resource. Drawing checks clear the log first, so they see a single
// paint.
class WindowControlsTest : public ::testing::Test
{
protected:
    // The result is null both when the factory creates nothing and when it creates a control of
    // another class. The image tests use the null result to check that a picture was refused.
    template <class Control>
    std::unique_ptr<Control> Make(const _bstr_t& xml)
    {
        IFdtControl* made = CFdtControlFactory::GetInstance().CreateControl(Element(xml), &view, &controller);
        auto* control = dynamic_cast<Control*>(made);
        // A control of the wrong class would otherwise have no owner, because the returned pointer
        // holds just the result of the cast.
        if (made != nullptr && control == nullptr)
            delete made;
        return std::unique_ptr<Control>(control);
    }

    // Paints the window now and answers what it drew.
    static std::vector<Kr70DrawRecord> Paint(HWND window)
    {
        // Records of earlier paints are dropped, so that counts such as the 255 bands belong to
        // one paint.
        Kr70ClearDrawLog(window);
        InvalidateRect(window, nullptr, TRUE);
        // UpdateWindow sends WM_PAINT directly instead of waiting for the message loop, so the log
        // is complete when it is read.
        UpdateWindow(window);
        return Kr70GetDrawLog(window);
    }

    // Controls keep working with this controller and the view while they live. As locals of a test
    // body they are destroyed before the fixture's members.
    FakeController controller;
    FakeView view;
};

// ---- Button -------------------------------------------------------------------------------------

TEST_F(WindowControlsTest, AButtonClickSendsOneCommandEventNamingTheTag)
{
    // Holds copies of the event's fields, so the checks after the pump do not need the event
    // object.
    struct Seen
    {
        int type;
        LONG viewId;
        LONG controlId;
        std::string tag;
    };
    std::vector<Seen> seen;
    controller.onEvent = [&seen](CUIEventBase& event) {
        // For any other event class this cast throws before anything is recorded, and the check
        // for two entries fails.
        auto& command = dynamic_cast<CCommandEvent&>(event);
        seen.push_back({event.GetType(), command.GetViewId(), command.GetControlId(), Utf8(command.GetTag())});
        // Sets an error on purpose, so that the last check of the test can show that the button
        // does not take it over.
        event.SetError(u"ignored by the button");
    };
    auto button = Make<CFdtButtonControl>(u"<FdtButtonControl controlId='31' tag='ZeroTrim' label='Zero trim'/>");
    // The first button is 28 pixels high, so a top of 40 keeps this one clear of a button at the
    // top and each click meets its own target.
    auto untagged = Make<CFdtButtonControl>(u"<FdtButtonControl controlId='32' label='Other'><Location x='0' y='40'/></FdtButtonControl>");
    ASSERT_TRUE(button && untagged);
    // The view id is not part of the layout XML. It is set after creation and has to appear in the
    // events sent later.
    button->SetViewId(50004);
    untagged->SetViewId(50004);

    EXPECT_TRUE(Kr70Click(button->GetButtonWindow()));
    EXPECT_TRUE(Kr70Click(untagged->GetButtonWindow()));
    Kr70PumpUntilIdle();
    ASSERT_EQ(seen.size(), 2u);
    // Command events carry type 3, while the action events of the pictures further down carry 4.
    EXPECT_EQ(seen[0].type, 3);
    EXPECT_EQ(seen[0].viewId, 50004);
    EXPECT_EQ(seen[0].controlId, 31);
    EXPECT_EQ(seen[0].tag, "ZeroTrim");
    EXPECT_EQ(seen[1].tag, "") << "an empty tag is still dispatched";
    EXPECT_FALSE(button->HasSemanticError()) << "the button does not look at the event's error";
}

TEST_F(WindowControlsTest, AButtonWithoutControllerOrWithAFailingOneKeepsRunning)
{
    // Built without the factory, because Make passes the fixture's controller and this case needs
    // none at all.
    CFdtButtonControl orphan(33, &view, nullptr);
    orphan.Create();
    EXPECT_TRUE(Kr70Click(orphan.GetButtonWindow()));
    Kr70PumpUntilIdle();

    controller.onEvent = [](CUIEventBase&) { throw std::runtime_error("edit model failure"); };
    auto button = Make<CFdtButtonControl>(u"<FdtButtonControl label='Run'/>");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(Kr70Click(button->GetButtonWindow()));
    EXPECT_NO_THROW(Kr70PumpUntilIdle()) << "nothing unwinds through the message loop";
    // One recorded event proves that the click did reach the throwing controller, so the quiet
    // pump is not due to a click that sent nothing.
    EXPECT_EQ(controller.eventTypes.size(), 1u);
}

// The handler of the click may rebuild the view, deleting the button while its click is
// being processed: nothing of the deleted control is touched afterwards (AddressSanitizer
// checks it) and its window goes.
TEST_F(WindowControlsTest, AButtonClickWhoseHandlerDeletesTheButton)
{
    auto button = Make<CFdtButtonControl>(u"<FdtButtonControl label='Rebuild'/>");
    ASSERT_NE(button, nullptr);
    // Destroys the button from inside its own event, while the code that sent the event has yet to
    // return.
    controller.onEvent = [&button](CUIEventBase&) { button.reset(); };
    // The handle is read before the click, because afterwards there is no button left to ask for
    // it.
    const HWND window = button->GetButtonWindow();
    EXPECT_TRUE(Kr70Click(window));
    Kr70PumpUntilIdle();
    EXPECT_EQ(button, nullptr);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(controller.eventTypes.size(), 1u);
}

TEST_F(WindowControlsTest, ButtonWindowAndItsUpdates)
{
    auto button = Make<CFdtButtonControl>(u"<FdtButtonControl label='Reset' tooltip='Resets the device'/>");
    ASSERT_NE(button, nullptr);
    // The whole style is compared, so an additional bit fails the test just as a missing one does.
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongPtrW(button->GetButtonWindow(), GWL_STYLE)), 0x52010000u);
    EXPECT_EQ(InParent(button->GetButtonWindow()).right - InParent(button->GetButtonWindow()).left, 180);
    EXPECT_EQ(InParent(button->GetButtonWindow()).bottom - InParent(button->GetButtonWindow()).top, 28);
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(::SendMessageW(button->GetButtonWindow(), WM_GETFONT, 0, 0)), GetStockObject(DEFAULT_GUI_FONT));
    EXPECT_EQ(view.tooltips[button->GetButtonWindow()], "Resets the device") << "the layout element's tooltip";

    struct UpdateCase
    {
        const char16_t* xml;
        bool editingAllowed;
        bool enabled;
        const char16_t* text;
    };
    // The rows run in order on one button, so each starts from the state the row before it left.
    // The empty label of the third row clears the text, and the fourth, which has no label, keeps
    // it empty. The fourth also enables the button again, since an absent enabled attribute counts
    // as enabled, while an empty one disables.
    const UpdateCase cases[] = {
        {u"<ControlData enabled='true' label='Reset device'/>", true, true, u"Reset device"},
        {u"<ControlData enabled=''/>", true, false, u"Reset device"}, // absent label keeps the text
        {u"<ControlData enabled='0' label=''/>", true, false, u""},
        {u"<ControlData/>", true, true, u""},
        {u"<ControlData enabled='1'/>", false, false, u""}, // the observer sees it greyed
    };
    for (const UpdateCase& c : cases)
    {
        // Has to be set before Update, which combines it with the enabled attribute: in the last
        // row the data says 1 but the button is still disabled.
        controller.editingAllowed = c.editingAllowed;
        button->Update(Element(c.xml));
        EXPECT_EQ(IsWindowEnabled(button->GetButtonWindow()) != FALSE, c.enabled) << Utf8(c.xml);
        EXPECT_EQ(Kr70GetWindowText(button->GetButtonWindow()), c.text) << Utf8(c.xml);
    }

    controller.editingAllowed = true;
    // Disables the button before the failing update. An absent attribute would enable it, so the
    // later check shows that a bad value does not fall back to that default.
    button->Update(Element(u"<ControlData enabled='0'/>"));
    EXPECT_THROW(button->Update(Element(u"<ControlData enabled='yes' label='Never'/>")), std::runtime_error);
    EXPECT_EQ(Kr70GetWindowText(button->GetButtonWindow()), u"") << "the error stops Update before the label";
    EXPECT_FALSE(IsWindowEnabled(button->GetButtonWindow()));
    // The updates so far had no tooltip attribute, and the text from the layout has survived them.
    EXPECT_EQ(view.tooltips[button->GetButtonWindow()], "Resets the device");
    button->Update(Element(u"<ControlData tooltip=''/>"));
    EXPECT_EQ(view.tooltips.count(button->GetButtonWindow()), 0u) << "an empty tooltip removes it";
}

TEST_F(WindowControlsTest, TheLayoutsEnabledAttributeDecidesTheButtonsFirstState)
{
    auto disabled = Make<CFdtButtonControl>(u"<FdtButtonControl enabled='0'/>");
    auto enabled = Make<CFdtButtonControl>(u"<FdtButtonControl/>");
    EXPECT_FALSE(IsWindowEnabled(disabled->GetButtonWindow()));
    EXPECT_TRUE(IsWindowEnabled(enabled->GetButtonWindow()));
    EXPECT_FALSE(Kr70Click(disabled->GetButtonWindow())) << "a disabled button takes no input";
    // Pumping first gives an event that was sent by mistake the chance to arrive before the list
    // is checked.
    Kr70PumpUntilIdle();
    EXPECT_TRUE(controller.eventTypes.empty());
}

// ---- Caption ------------------------------------------------------------------------------------

TEST_F(WindowControlsTest, TheCaptionsLineStartsAfterItsBoldText)
{
    auto caption = Make<CFdtCaptionControl>(u"<FdtCaptionControl label='Settings'/>");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(static_cast<DWORD>(caption->GetStyle()), 0x52004000u) << "with an ellipsis at the end";
    LOGFONTW font{};
    // On failure the structure would stay zeroed and the weight below would say nothing about the
    // font.
    ASSERT_NE(GetObjectW(caption->GetFont(), sizeof(font), &font), 0);
    EXPECT_EQ(font.lfWeight, 700);
    // "Settings " in the bold GUI font: 9 characters of 7 pixels.
    RECT line = InParent(caption->GetSeparatorWindow());
    // The text has 8 letters and one space is added, so the line starts at 9 * 7 = 63 and runs to
    // the caption's right edge at 400.
    EXPECT_EQ(line.left, 63);
    EXPECT_EQ(line.right, 400);
    EXPECT_EQ(line.bottom - line.top, 20);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(caption->GetSeparatorWindow(), GWL_STYLE)), 0x50000000u);

    caption->Update(Element(u"<ControlData label='Sensor limits and units'/>"));
    EXPECT_EQ(Kr70GetWindowText(caption->m_hWnd), u"Sensor limits and units");
    EXPECT_EQ(InParent(caption->GetSeparatorWindow()).left, 63) << "Update leaves the line where it was";
    caption->MoveTo(20, 86);
    EXPECT_EQ(InParent(caption->m_hWnd).left, 20);
    // The new text has 23 characters, with the added space 24, which gives 168. The caption's own
    // move to 20 does not add to it, so the line is measured from the caption's left edge.
    EXPECT_EQ(InParent(caption->GetSeparatorWindow()).left, 24 * 7) << "a move places it again";

    auto empty = Make<CFdtCaptionControl>(u"<FdtCaptionControl/>");
    // The added space counts only together with text; otherwise the line would start at 7.
    EXPECT_EQ(InParent(empty->GetSeparatorWindow()).left, 0) << "without text the line starts at the left";
}

TEST_F(WindowControlsTest, TheSeparatorDrawsShadowAndHighlightAcrossItsMiddle)
{
    // Without a label the line takes the full width of 400, which the coordinates below assume.
    auto caption = Make<CFdtCaptionControl>(u"<FdtCaptionControl/>");
    ASSERT_NE(caption, nullptr);
    const std::vector<Kr70DrawRecord> drawn = Paint(caption->GetSeparatorWindow());
    std::vector<Kr70DrawRecord> lines;
    for (const Kr70DrawRecord& record : drawn)
    {
        if (record.op == "LineTo")
            lines.push_back(record);
    }
    // The checks below read the first record, which an empty log does not have.
    ASSERT_FALSE(drawn.empty());
    // The background has to be filled before the lines, or it would cover them.
    EXPECT_EQ(drawn.front().op, "FillRect");
    EXPECT_EQ(drawn.front().color, GetSysColor(COLOR_BTNFACE));
    ASSERT_EQ(lines.size(), 2u) << Kr70FormatDrawRecord(drawn.front());
    EXPECT_EQ(lines[0].color, GetSysColor(COLOR_BTNSHADOW));
    // The window is 20 pixels high, so rows 9 and 10 are its two middle rows. The ends at 2 and
    // 398 leave two pixels free on either side.
    EXPECT_EQ(lines[0].rect.top, 9);
    EXPECT_EQ(lines[0].rect.left, 2);
    EXPECT_EQ(lines[0].rect.right, 398);
    EXPECT_EQ(lines[1].color, GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(lines[1].rect.top, 10);
    // Counted after a first paint, so objects that are created once and then kept do not disturb
    // the comparison; the second paint must release whatever it creates.
    const DWORD objects = Kr70GdiObjectCount();
    Paint(caption->GetSeparatorWindow());
    EXPECT_EQ(Kr70GdiObjectCount(), objects) << "both pens are released";
}

// ---- Static text and gradient static ------------------------------------------------------------

TEST_F(WindowControlsTest, StaticTextShowsItsLabelInACopyOfTheGuiFont)
{
    auto text = Make<CFdtStaticTextControl>(u"<FdtStaticTextControl label='Sensor serial number'/>");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(static_cast<DWORD>(text->GetStyle()), 0x52000000u);
    EXPECT_EQ(text->GetSize().cx, 400);
    EXPECT_EQ(text->GetSize().cy, 20);
    // A handle other than the stock font's shows that the control has a font object of its own.
    EXPECT_NE(text->GetFont(), GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW font{};
    GetObjectW(text->GetFont(), sizeof(font), &font);
    EXPECT_EQ(font.lfHeight, -11);
    // The data carries a value but no label, and this control must not show the value in its
    // place.
    text->Update(Element(u"<ControlData value='12'/>"));
    EXPECT_EQ(Kr70GetWindowText(text->m_hWnd), u"Sensor serial number") << "no label keeps the text";
    text->Update(Element(u"<ControlData label='Serial'/>"));
    EXPECT_EQ(Kr70GetWindowText(text->m_hWnd), u"Serial");
}

TEST_F(WindowControlsTest, TheGradientStaticPaints255BandsAndItsBoldText)
{
    CFdtStaticControl band(9, &view, &controller);
    band.Create();
    band.SetLabel(u"Process values");
    const std::vector<Kr70DrawRecord> drawn = Paint(band.m_hWnd);
    std::vector<Kr70DrawRecord> bands;
    // Points into the log above, which therefore has to stay unchanged while the pointer is in
    // use.
    const Kr70DrawRecord* text = nullptr;
    for (const Kr70DrawRecord& record : drawn)
    {
        if (record.op == "ExtTextOut")
            bands.push_back(record);
        if (record.op == "DrawText")
            text = &record;
    }
    ASSERT_EQ(bands.size(), 255u);
    EXPECT_EQ(bands.front().color, RGB(32, 151, 64));
    EXPECT_EQ(bands.back().color, RGB(139, 199, 89)) << "the last band never reaches the end colour";
    EXPECT_EQ(bands.front().rect.left, 0);
    // The last band ends exactly at the right edge, so rounding the band edges leaves no unpainted
    // strip.
    EXPECT_EQ(bands.back().rect.right, 400);
    for (const Kr70DrawRecord& record : bands)
    {
        const LONG width = record.rect.right - record.rect.left;
        // 400 pixels over 255 bands are about 1.57 each. With edges on whole pixels a band is
        // therefore one or two pixels wide.
        EXPECT_TRUE(width == 1 || width == 2) << Kr70FormatDrawRecord(record);
        EXPECT_EQ(record.rect.bottom - record.rect.top, 20);
    }
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, u"Process values");
    EXPECT_EQ(text->rect.left, 10);
    EXPECT_EQ(text->flags, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    LOGFONTW font{};
    // The font is looked up after the paint has ended, so it must still exist then; otherwise the
    // structure stays zeroed and the weight check fails.
    GetObjectW(text->font, sizeof(font), &font);
    EXPECT_EQ(font.lfWeight, 700);
    EXPECT_EQ(band.GetFont(), GetStockObject(DEFAULT_GUI_FONT)) << "the window keeps its own font";

    controller.editingAllowed = false;
    // The changed permission takes effect on the window through this call, without new control
    // data.
    band.UpdateEnabledState();
    EXPECT_FALSE(IsWindowEnabled(band.m_hWnd));
    const std::vector<Kr70DrawRecord> disabled = Paint(band.m_hWnd);
    // Equal sizes are required before the loop uses one index for both logs.
    ASSERT_EQ(disabled.size(), drawn.size()) << "a disabled band paints the same";
    for (std::size_t i = 0; i < drawn.size(); ++i)
        EXPECT_EQ(disabled[i].color, drawn[i].color);
}

TEST(GradientStatic, BandsOfANarrowRectangleMayBeEmpty)
{
    // A device context of no window puts its records into the log of the null window, which is
    // cleared and read below.
    HDC dc = GetDC(nullptr);
    Kr70ClearDrawLog(nullptr);
    CGradientStaticT::DrawGradient(dc, RECT{5, 0, 105, 10}, RGB(200, 0, 0), RGB(100, 0, 0));
    const std::vector<Kr70DrawRecord> drawn = Kr70GetDrawLog(nullptr);
    ReleaseDC(nullptr, dc);
    // Bands without any width are still drawn and logged, so the count stays 255 for a rectangle
    // of 100 pixels.
    ASSERT_EQ(drawn.size(), 255u);
    EXPECT_EQ(drawn[0].rect.left, 5);
    // Each band covers 100 / 255 = 0.39 pixels. The second runs from 0.39 to 0.78, and both edges
    // are cut to the same pixel, 5.
    EXPECT_EQ(drawn[1].rect.right - drawn[1].rect.left, 0) << "below one pixel a band is empty";
    // Falling channels are truncated as a whole: 200 - 100 * 1 / 255 = 199.6 gives 199,
    // 200 - 100 * 254 / 255 = 100.4 gives 100.
    EXPECT_EQ(GetRValue(drawn[1].color), 199);
    EXPECT_EQ(GetRValue(drawn[254].color), 100);
}

// ---- Image --------------------------------------------------------------------------------------

class ImageControlTest : public WindowControlsTest
{
protected:
    void SetUp() override
    {
        std::vector<std::uint32_t> pixels(40 * 30, 0x00336699);
        const std::vector<std::uint8_t> bmp = kr70::pictures::EncodeBmp(40, 30, pixels);
        folder.WriteFile("Images/KR70.bmp", std::string(bmp.begin(), bmp.end()));
        path = folder.File("Images/KR70.bmp");
        // Static storage keeps the table in existence after SetUp returns, while the registration
        // lasts until TearDown. Its one entry has the id 5 and a size of 24 by 12, the numbers the
        // tests below rely on.
        static const Kr70BitmapResource bitmaps[] = {{5, 24, 12}};
        Kr70ModuleResources resources{};
        resources.bitmaps = bitmaps;
        ASSERT_TRUE(Kr70RegisterModuleResources(nullptr, resources));
    }
    // Ends the registration after each test, so the next SetUp can register again.
    void TearDown() override { Kr70UnregisterModuleResources(nullptr); }

    // Returns the layout as text, unlike the function of the same name that parses XML. Make, in
    // the base class, still uses the parsing one. Attributes are inserted as they are, so callers
    // have to quote the values themselves.
    static _bstr_t Element(const std::string& attributes, const std::string& children = "")
    {
        return _bstr_t(("<FdtImageControl " + attributes + ">" + children + "</FdtImageControl>").c_str());
    }

    testsupport::TempFolder folder;
    std::string path;
};

TEST_F(ImageControlTest, PicturesFromFilesAndResourcesAtTheirOwnOrAGivenSize)
{
    struct Case
    {
        std::string attributes;
        LONG width; // 0: no control
        LONG height;
    };
    // A width or height of 0 counts as not given, so the third row keeps the picture's own 40 by
    // 30. The id 65541 is 65536 + 5, which leaves 5 in the low 16 bits. No bitmap 6 is registered,
    // and the last row names no source at all.
    const Case cases[] = {
        {"imagePath='" + path + "'", 40, 30},
        {"imagePath='" + path + "' width='80' height='60'", 80, 60},
        {"imagePath='" + path + "' width='100' height='0'", 40, 30}, // both sides must be given
        {"resourceId='5'", 24, 12},
        {"resourceId='5' width='48' height='24'", 48, 24},
        {"resourceId='65541'", 24, 12}, // only the low 16 bits
        {"imagePath='" + folder.File("missing.bmp") + "' resourceId='5'", 0, 0}, // a path always means the file
        {"resourceId='6'", 0, 0},
        {"", 0, 0},
    };
    // Taken before the first picture exists. The control of each row is destroyed at the end of
    // its pass, so the count must be the same again after the loop.
    const DWORD objects = Kr70GdiObjectCount();
    for (const Case& c : cases)
    {
        auto image = Make<CFdtImageControl>(Element(c.attributes));
        // Here a null control is the expected result, and the checks further down would
        // dereference it.
        if (c.width == 0)
        {
            EXPECT_EQ(image, nullptr) << c.attributes;
            continue;
        }
        ASSERT_NE(image, nullptr) << c.attributes;
        EXPECT_TRUE(image->IsImageLoaded());
        EXPECT_EQ(image->GetSize().cx, c.width) << c.attributes;
        EXPECT_EQ(image->GetSize().cy, c.height) << c.attributes;
        EXPECT_EQ(static_cast<DWORD>(::GetWindowLongPtrW(image->GetImageWindow(), GWL_STYLE)), 0x5000010Eu);
        // Asks the window itself for its bitmap, so the picture is shown to be attached and not
        // merely loaded.
        EXPECT_NE(::SendMessageW(image->GetImageWindow(), STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
        ::UpdateWindow(image->GetImageWindow()); // painted: the picture goes through a memory context
    }
    // By now the loaded pictures are destroyed too, so any child window still found was left
    // behind by a row.
    EXPECT_EQ(GetWindow(view.GetWindow(), GW_CHILD), nullptr) << "images that did not load left no window";
    EXPECT_EQ(Kr70GdiObjectCount(), objects) << "a destroyed picture frees its bitmap";
}

TEST_F(ImageControlTest, AClickOnAPictureWithAnActionSendsOneActionEvent)
{
    std::vector<LONG> actions;
    controller.onEvent = [&actions](CUIEventBase& event) {
        EXPECT_EQ(event.GetType(), 4);
        actions.push_back(dynamic_cast<CActionEvent&>(event).GetActionId());
    };
    auto withAction = Make<CFdtImageControl>(Element("resourceId='5' actionId='7'"));
    // The bitmap is 12 pixels high, so a top of 50 keeps this picture apart from one at the top
    // and the clicks do not meet the wrong window.
    auto without = Make<CFdtImageControl>(Element("resourceId='5'", "<Location x='0' y='50'/>"));
    ASSERT_TRUE(withAction != nullptr && without != nullptr);
    EXPECT_EQ(without->GetPosition().y, 50);
    EXPECT_TRUE(Kr70Click(withAction->GetImageWindow()));
    EXPECT_TRUE(Kr70Click(without->GetImageWindow()));
    EXPECT_TRUE(Kr70Click(withAction->GetImageWindow()));
    Kr70PumpUntilIdle();
    // Three clicks give two events: the middle one goes to the picture without an action id.
    EXPECT_EQ(actions, (std::vector<LONG>{7, 7})) << "no action id, no event";

    controller.editingAllowed = false;
    // As with the gradient band, the controller's new answer reaches the window through this call.
    withAction->UpdateEnabledState();
    EXPECT_FALSE(Kr70Click(withAction->GetImageWindow())) << "a disabled picture takes no click";
    Kr70PumpUntilIdle();
    EXPECT_EQ(actions.size(), 2u);
}

// The handler of the action may rebuild the view, deleting the picture while its click
// is being processed: nothing of the deleted control is touched afterwards.
TEST_F(ImageControlTest, AClickWhoseHandlerDeletesThePicture)
{
    auto image = Make<CFdtImageControl>(Element("resourceId='5' actionId='7'"));
    ASSERT_NE(image, nullptr);
    // Deletes the picture while its own click is still being handled, the same case as for the
    // button.
    controller.onEvent = [&image](CUIEventBase&) { image.reset(); };
    // Read in advance, since the control that knows its window is gone when the check needs it.
    const HWND window = image->GetImageWindow();
    EXPECT_TRUE(Kr70Click(window));
    Kr70PumpUntilIdle();
    EXPECT_EQ(image, nullptr);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(controller.eventTypes.size(), 1u);
}
} // namespace
