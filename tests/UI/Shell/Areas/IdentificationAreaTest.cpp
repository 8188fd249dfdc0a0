// The identification band: text lines, pictures from handles, files and the
// library's resources fitted to the band's height, the layout around them,
// and the white background.
#include "AreasTestDoubles.h"

#include "Platform/Module.h"
#include "Platform/WinGdi.h"
#include "Platform/WinInspect.h"
#include "Platform/WinResource.h"
#include "UI/Shell/Areas/IdentificationArea.h"
#include "support/TempFolder.h"
#include "tools/Pictures/BmpWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using areas_test::HostWindow;

// Dialog units to pixels: x * 6 / 4, y * 13 / 8.
constexpr int kBandHeight = 43 * 13 / 8;        // 69
// The margin is 10 pixels above and below. The band's 43 units give 559 / 8, cut to 69, which
// leaves 49 for a picture.
constexpr int kPictureHeight = kBandHeight - 20; // 49
constexpr int kLineHeight = 8 * 13 / 8;          // 13

// Fills the bitmap with a single colour, since the tests look at sizes and handles only. The
// caller owns the result and has to delete it.
HBITMAP MakeBitmap(int width, int height)
{
    const std::vector<COLORREF> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                       RGB(10, 20, 30));
    return Kr70CreateBitmapFromPixels(width, height, pixels.data());
}

SIZE SizeOf(HWND window)
{
    const RECT rect = Kr70GetWindowRectInParent(window);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

class IdentificationAreaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(host.CreateTopLevel(800, 300), nullptr);
        ASSERT_NE(area.Create(host), nullptr);
    }

    HWND Line(int id) const { return ::GetDlgItem(area, id); }
    // Places the band at `width` pixels, as the core's layout does.
    void SetWidth(int width) { area.MoveWindow(0, 0, width, area.GetHeight()); }
    HBITMAP Shown(HWND picture) const
    {
        // The message returns the handle the static control currently holds, without handing over
        // ownership, and null when there is no picture.
        return reinterpret_cast<HBITMAP>(::SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
    }
    std::string WriteBmp(const std::string& name, int width, int height)
    {
        const std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                                0x00336699);
        const std::vector<std::uint8_t> bytes = kr70::pictures::EncodeBmp(width, height, pixels);
        // The length is passed explicitly because bitmap data contains zero bytes, at which a
        // plain C string would end.
        return folder.WriteFile(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
            .string();
    }

    HostWindow host;
    CIdentificationArea area;
    testsupport::TempFolder folder{"kr70-identification"};
};

TEST_F(IdentificationAreaTest, TheBandIsMeasuredAndItsLinesFillTheWidthWithoutPictures)
{
    EXPECT_EQ(area.GetHeight(), kBandHeight);
    EXPECT_EQ(area.GetPictureHeight(), kPictureHeight);
    SetWidth(600);

    const int lines[] = {CIdentificationArea::IDC_TEXT_LINE1, CIdentificationArea::IDC_TEXT_LINE2,
                         CIdentificationArea::IDC_TEXT_LINE3};
    for (int line = 0; line < 3; ++line)
    {
        SCOPED_TRACE(line);
        const RECT rect = Kr70GetWindowRectInParent(Line(lines[line]));
        EXPECT_EQ(rect.left, 20);
        EXPECT_EQ(rect.right - rect.left, 600 - 40);
        // The lines are 13 high with gaps of 4, so their tops are 10, 27 and 44, and the last ends
        // at 57, inside the band's 69.
        EXPECT_EQ(rect.top, 10 + line * (kLineHeight + 4));
        EXPECT_EQ(rect.bottom - rect.top, kLineHeight);
    }
    for (HWND picture : {area.GetLeftPicture(), area.GetRightPicture()})
    {
        // The value is a visible child (0x50000000) with SS_NOTIFY (0x100) and SS_BITMAP (0x0E).
        // The exact comparison also rules out extra styles such as a border.
        EXPECT_EQ(static_cast<DWORD>(::GetWindowLongPtrW(picture, GWL_STYLE)), 0x5000010Eu);
        EXPECT_EQ(SizeOf(picture).cx, 0);
    }
}

TEST_F(IdentificationAreaTest, TextsGoToTheirLinesAndAnAmpersandIsShownAsItIs)
{
    area.SetTextLine1(u"KR70 & Co");
    area.SetTextLine2(u"Pressure transmitter");
    area.SetTextLine3(u"Tarvonix");
    // The ids do not follow the order on screen: the second line is 110 and the third is 109.
    EXPECT_EQ(Kr70GetWindowText(Line(108)), u"KR70 & Co");
    EXPECT_EQ(Kr70GetWindowText(Line(110)), u"Pressure transmitter");
    EXPECT_EQ(Kr70GetWindowText(Line(109)), u"Tarvonix");

    // Clearing the log first keeps earlier painting out of the check. Invalidating and updating
    // then paints at once, without waiting for the message loop.
    Kr70ClearDrawLog(Line(108));
    ::InvalidateRect(Line(108), nullptr, TRUE);
    ::UpdateWindow(Line(108));
    bool drawn = false;
    for (const Kr70DrawRecord& record : Kr70GetDrawLog(Line(108)))
    {
        if (record.op != "DrawText")
            continue;
        drawn = true;
        EXPECT_EQ(record.text, u"KR70 & Co");
        // Without this flag DrawText takes the ampersand as a prefix, drops it and underlines the
        // character after it.
        EXPECT_NE(record.flags & DT_NOPREFIX, 0u);
    }
    // Guards the loop above, which would pass without checking anything if the line had drawn no
    // text.
    EXPECT_TRUE(drawn);
}

TEST_F(IdentificationAreaTest, TheBackgroundAndTheTextLinesAreWhite)
{
    Kr70ClearDrawLog(area);
    ::InvalidateRect(area, nullptr, TRUE);
    ::UpdateWindow(area);
    bool filled = false;
    for (const Kr70DrawRecord& record : Kr70GetDrawLog(area))
        filled |= record.op == "FillRect" && record.color == RGB(255, 255, 255);
    EXPECT_TRUE(filled);

    HDC dc = ::GetDC(Line(110));
    // Asks the band the question a static control asks its parent before painting. The answer has
    // two parts, the returned brush and the colour set in the device context, so the same context
    // is read afterwards.
    const LRESULT brush = ::SendMessageW(area, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                         reinterpret_cast<LPARAM>(Line(110)));
    EXPECT_NE(brush, 0);
    EXPECT_EQ(::GetBkColor(dc), RGB(255, 255, 255));
    // Other statics (the pictures) get the default handling.
    EXPECT_EQ(::SendMessageW(area, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                             reinterpret_cast<LPARAM>(area.GetLeftPicture())),
              0);
    ::ReleaseDC(Line(110), dc);
}

TEST_F(IdentificationAreaTest, PicturesAreScaledDownToTheBandNeverUp)
{
    // With the band's picture height of 49.
    const struct
    {
        SIZE bitmap;
        SIZE shown;
    } cases[] = {
        {{300, 100}, {147, 49}}, // factor 100 / 49
        {{120, 75}, {78, 49}},   // factor 75 / 49
        {{40, 49}, {40, 49}},    // fits exactly
        {{64, 32}, {64, 32}},    // never enlarged
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.bitmap.cx) + "x" + std::to_string(c.bitmap.cy));
        HBITMAP bitmap = MakeBitmap(c.bitmap.cx, c.bitmap.cy);
        area.SetLeftImage(bitmap);
        const SIZE shown = SizeOf(area.GetLeftPicture());
        EXPECT_EQ(shown.cx, c.shown.cx);
        EXPECT_EQ(shown.cy, c.shown.cy);
        // The area shows a copy: the caller's bitmap stays the caller's.
        EXPECT_NE(Shown(area.GetLeftPicture()), bitmap);
        // The deletion succeeds only if the handle is still valid, so it shows that the area did
        // not free the caller's bitmap.
        EXPECT_TRUE(::DeleteObject(bitmap));
    }
}

// Needs no fixture, because the calculation is a static function that works without a window. The
// table covers rounding down, where 99 by 100 in 50 gives 49.5 and so 49, and a picture height of
// 0, which leaves the size unchanged.
TEST(IdentificationAreaFit, FittingScalesBothSidesByTheHeightsFactor)
{
    const struct
    {
        SIZE bitmap;
        int pictureHeight;
        SIZE fitted;
    } cases[] = {
        {{300, 100}, 50, {150, 50}}, {{120, 75}, 50, {80, 50}}, {{40, 50}, 50, {40, 50}},
        {{64, 32}, 50, {64, 32}},    {{99, 100}, 50, {49, 50}}, {{300, 100}, 0, {300, 100}},
    };
    for (const auto& c : cases)
    {
        const SIZE fitted = CIdentificationArea::FitImageSize(c.bitmap, c.pictureHeight);
        EXPECT_EQ(fitted.cx, c.fitted.cx) << c.bitmap.cx << "x" << c.bitmap.cy << " in " << c.pictureHeight;
        EXPECT_EQ(fitted.cy, c.fitted.cy) << c.bitmap.cx << "x" << c.bitmap.cy << " in " << c.pictureHeight;
    }
}

TEST_F(IdentificationAreaTest, TheLinesStandBetweenThePictures)
{
    SetWidth(600);
    // Both bitmaps are lower than 49, so they keep their size and the layout can be worked out
    // from 150 and 100 directly.
    HBITMAP left = MakeBitmap(150, 40);
    HBITMAP right = MakeBitmap(100, 40);
    area.SetLeftImage(left);
    area.SetRightImage(right);
    ::DeleteObject(left);
    ::DeleteObject(right);

    const RECT leftRect = Kr70GetWindowRectInParent(area.GetLeftPicture());
    const RECT rightRect = Kr70GetWindowRectInParent(area.GetRightPicture());
    EXPECT_EQ(leftRect.left, 10);
    EXPECT_EQ(leftRect.top, 10);
    EXPECT_EQ(rightRect.left, 490);
    EXPECT_EQ(rightRect.top, 10);
    const RECT line = Kr70GetWindowRectInParent(Line(CIdentificationArea::IDC_TEXT_LINE3));
    // The left picture covers 10 to 160, and a gap of 10 puts the lines at 170. The right picture
    // starts at 600 - 10 - 100 = 490, so the lines end at 480 and are 310 wide.
    EXPECT_EQ(line.left, 170);
    EXPECT_EQ(line.right - line.left, 310);

    // Resizing the band moves the right picture and the lines' width with it.
    SetWidth(700);
    // The extra 100 pixels go to the lines alone: the right picture keeps its size and moves from
    // 490 to 590, and the lines grow from 310 to 410.
    EXPECT_EQ(Kr70GetWindowRectInParent(area.GetRightPicture()).left, 590);
    const RECT wider = Kr70GetWindowRectInParent(Line(CIdentificationArea::IDC_TEXT_LINE1));
    EXPECT_EQ(wider.right - wider.left, 410);
}

TEST_F(IdentificationAreaTest, PictureFilesAreFittedAndAMissingFileClearsThePicture)
{
    SetWidth(600);
    area.SetLeftImageFromFile(_bstr_t(WriteBmp("device.bmp", 300, 100).c_str()));
    area.SetRightImageFromFile(_bstr_t(WriteBmp("logo.bmp", 100, 40).c_str()));
    EXPECT_EQ(SizeOf(area.GetLeftPicture()).cx, 147);
    EXPECT_EQ(SizeOf(area.GetLeftPicture()).cy, 49);
    EXPECT_EQ(SizeOf(area.GetRightPicture()).cx, 100);
    EXPECT_EQ(Kr70GetWindowRectInParent(Line(108)).left, 147 + 20);

    // A null handle changes nothing; a file that is not there clears the side.
    const HBITMAP before = Shown(area.GetLeftPicture());
    // The two ways to pass nothing differ: a null handle is ignored and keeps the old picture,
    // while a file that cannot be loaded removes it.
    area.SetLeftImage(nullptr);
    EXPECT_EQ(Shown(area.GetLeftPicture()), before);
    area.SetLeftImageFromFile(_bstr_t(folder.File("missing.bmp").c_str()));
    EXPECT_EQ(Shown(area.GetLeftPicture()), nullptr);
    // A cleared side takes no width, so the lines go back to 20. The right picture still limits
    // them, which leaves 600 - 100 - 40 = 460.
    EXPECT_EQ(Kr70GetWindowRectInParent(Line(108)).left, 20);
    EXPECT_EQ(Kr70GetWindowRectInParent(Line(108)).right - 20, 600 - 100 - 40);
}

TEST_F(IdentificationAreaTest, PicturesFromTheLibrarysResourcesAreFittedToo)
{
    // Tests run without a library module: the program's resources stand in for it.
    const Kr70BitmapResource bitmaps[] = {{301, 300, 100}};
    // The registration belongs to the whole process, not to the fixture, so it is taken back at
    // the end of the test.
    ASSERT_TRUE(Kr70RegisterModuleResources(::GetModuleHandleW(nullptr), Kr70ModuleResources{{}, bitmaps, {}}));
    area.SetRightImageFromResource(301);
    EXPECT_EQ(SizeOf(area.GetRightPicture()).cx, 147);
    // An unknown resource id acts like a missing file: the picture set from 301 just before is
    // removed.
    area.SetRightImageFromResource(302); // no such resource
    EXPECT_EQ(Shown(area.GetRightPicture()), nullptr);
    Kr70UnregisterModuleResources(::GetModuleHandleW(nullptr));
}

TEST_F(IdentificationAreaTest, ReplacedPicturesAreFreedAndTheAreaFreesItsOwnAtTheEnd)
{
    // Counted after SetUp, so whatever the fixture's own area holds is part of the starting value
    // and only the second area is measured.
    const DWORD atStart = Kr70GdiObjectCount();
    {
        HostWindow otherHost;
        ASSERT_NE(otherHost.CreateTopLevel(600, 100), nullptr);
        CIdentificationArea other;
        ASSERT_NE(other.Create(otherHost), nullptr);
        const std::string file = WriteBmp("big.bmp", 300, 100);
        // Repeating the replacement makes a leak add up. If old pictures were kept, five rounds
        // would leave ten bitmaps where two are expected.
        for (int i = 0; i < 5; ++i)
        {
            HBITMAP bitmap = MakeBitmap(120, 75);
            other.SetLeftImage(bitmap);
            ::DeleteObject(bitmap);
            other.SetRightImageFromFile(_bstr_t(file.c_str()));
        }
        // The brush and one bitmap a side.
        EXPECT_EQ(Kr70GdiObjectCount(), atStart + 3);
        // The window is destroyed while the area object still exists. The count is taken after the
        // block, when both the window and the object are gone.
        otherHost.DestroyWindow();
    }
    EXPECT_EQ(Kr70GdiObjectCount(), atStart);
}

} // namespace
