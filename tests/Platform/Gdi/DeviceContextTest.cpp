// Device contexts, GDI objects, font metrics and the drawing record.
#include "Platform/Module.h"
#include "Platform/WinGdi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>
#include <string>

namespace
{

// Window handles are opaque to the drawing layer: made-up values serve.
HWND FakeWindow(std::uintptr_t n) { return reinterpret_cast<HWND>(0x7000000 + 16 * n); }

// Pairs a way to create an object with the matching way to release it, since contexts are not
// released with DeleteObject.
struct ObjectCase
{
    const char* name;
    std::function<HGDIOBJ()> create;
    std::function<BOOL(HGDIOBJ)> destroy;
};

TEST(GdiObjects, EachCreatedObjectCountsUntilItIsDestroyed)
{
    // Outlives the table below, whose "font" row captures it by reference.
    LOGFONTW font{};
    font.lfHeight = -12;
    const ObjectCase cases[] = {
        {"pen", [] { return CreatePen(PS_SOLID, 1, RGB(1, 2, 3)); }, DeleteObject},
        {"brush", [] { return CreateSolidBrush(RGB(4, 5, 6)); }, DeleteObject},
        {"font", [&] { return CreateFontIndirectW(&font); }, DeleteObject},
        {"named font", [] { return CreateFontW(-10, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, u"courier"); },
         DeleteObject},
        {"bitmap", [] { return CreateCompatibleBitmap(nullptr, 4, 3); }, DeleteObject},
        {"memory context", [] { return CreateCompatibleDC(nullptr); },
         [](HGDIOBJ h) { return DeleteDC(static_cast<HDC>(h)); }},
        {"window context", [] { return GetDC(FakeWindow(1)); },
         [](HGDIOBJ h) { return ReleaseDC(FakeWindow(1), static_cast<HDC>(h)); }},
    };
    for (const ObjectCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The count covers the whole process, so the test compares with a starting value and does
        // not expect zero.
        const DWORD before = Kr70GdiObjectCount();
        HGDIOBJ object = c.create();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(Kr70GdiObjectCount(), before + 1);
        EXPECT_TRUE(c.destroy(object));
        EXPECT_EQ(Kr70GdiObjectCount(), before);
        // A second release finds nothing: the handle is not reused.
        EXPECT_FALSE(c.destroy(object));
        // Type 0 means that the handle no longer names an object.
        EXPECT_EQ(GetObjectType(object), 0u);
    }
}

// Stock objects belong to the system. Deleting one reports success but leaves it usable, so code
// that deletes whatever it was given does no damage.
TEST(GdiObjects, StockObjectsAreNotCountedAndSurviveDeletion)
{
    const DWORD before = Kr70GdiObjectCount();
    for (int which : {WHITE_BRUSH, BLACK_BRUSH, NULL_BRUSH, BLACK_PEN, NULL_PEN, SYSTEM_FONT, DEFAULT_GUI_FONT})
    {
        SCOPED_TRACE(which);
        HGDIOBJ stock = GetStockObject(which);
        ASSERT_NE(stock, nullptr);
        // Asking again gives the same handle, not a new object.
        EXPECT_EQ(GetStockObject(which), stock);
        EXPECT_TRUE(DeleteObject(stock));
        EXPECT_NE(GetObjectType(stock), 0u);
    }
    // An index without a stock object gives null.
    EXPECT_EQ(GetStockObject(999), nullptr);
    EXPECT_NE(GetSysColorBrush(COLOR_BTNFACE), nullptr);
    EXPECT_EQ(Kr70GdiObjectCount(), before);
}

TEST(GdiObjects, BitmapSelectedIntoAContextIsNotDeletedUntilSelectedOut)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 8, 8);
    // SelectObject returns the object it replaces, here the context's initial bitmap. It must be
    // kept, because selecting it back is how the new bitmap is released.
    HGDIOBJ original = SelectObject(dc, bitmap);
    ASSERT_NE(original, nullptr);
    EXPECT_FALSE(DeleteObject(bitmap));
    // One bitmap in one context at a time.
    HDC other = CreateCompatibleDC(nullptr);
    // The null result also means that other keeps its own bitmap.
    EXPECT_EQ(SelectObject(other, bitmap), nullptr);
    // The return value names the bitmap that was just selected out; from here on it can be
    // deleted.
    EXPECT_EQ(SelectObject(dc, original), bitmap);
    EXPECT_TRUE(DeleteObject(bitmap));
    // A pen may go while selected; the context then draws with the default pen.
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    SelectObject(dc, pen);
    EXPECT_TRUE(DeleteObject(pen));
    // Drawing still succeeds although the handle of the selected pen is gone.
    EXPECT_TRUE(LineTo(dc, 5, 0));
    EXPECT_TRUE(DeleteDC(other));
    EXPECT_TRUE(DeleteDC(dc));
}

TEST(GdiObjects, InvalidHandlesFailWithoutHarm)
{
    HGDIOBJ bogus = reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(0x12345670));
    // Clears the thread's last error, so that the code read below must come from DeleteObject.
    SetLastError(0);
    EXPECT_FALSE(DeleteObject(bogus));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The functions report failure in different ways: null, 0, CLR_INVALID or FALSE. A caller has
    // to test for the one that belongs to the call.
    EXPECT_EQ(SelectObject(static_cast<HDC>(bogus), GetStockObject(BLACK_PEN)), nullptr);
    RECT r{0, 0, 1, 1};
    EXPECT_EQ(FillRect(static_cast<HDC>(bogus), &r, GetSysColorBrush(COLOR_WINDOW)), 0);
    EXPECT_EQ(GetPixel(static_cast<HDC>(bogus), 0, 0), CLR_INVALID);
    SIZE size{};
    EXPECT_FALSE(GetTextExtentPoint32W(static_cast<HDC>(bogus), u"x", 1, &size));
    EXPECT_EQ(GetObjectW(bogus, 0, nullptr), 0);
    // A device context is not deleted with DeleteObject, nor released for another window.
    HDC dc = GetDC(FakeWindow(2));
    EXPECT_FALSE(DeleteObject(dc));
    // A context goes back with the window it was taken for. The refused call leaves it valid, so
    // the correct release after it still works.
    EXPECT_EQ(ReleaseDC(FakeWindow(3), dc), 0);
    EXPECT_EQ(ReleaseDC(FakeWindow(2), dc), 1);
}

// Requested font values with the expected size of a single character cell. A negative height asks
// for the character height, a positive one for the whole cell, and 0 for the default.
struct FontCase
{
    const char* name;
    LONG height;
    LONG width;
    LONG weight;
    LONG wantCharHeight;
    LONG wantCharWidth;
};

// Text extents are fixed multiples of the cell, so layouts do not depend on installed fonts.
// Height -11 gives a cell of 13 by 6, and the six characters of "Range:" measure 36 by 13. Bold
// widens the cell to 7, and an explicit width of 5 is used as it is.
TEST(FontMetrics, FixedMetricsFollowTheLogicalFont)
{
    const FontCase cases[] = {
        {"dialog font, character height 11", -11, 0, FW_NORMAL, 13, 6},
        {"dialog font made bold", -11, 0, FW_BOLD, 13, 7},
        {"cell height 20", 20, 0, FW_NORMAL, 20, 10},
        {"explicit width", -8, 5, FW_NORMAL, 10, 5},
        {"height 0 is the default 13", 0, 0, FW_NORMAL, 13, 6},
    };
    HDC dc = GetDC(FakeWindow(4));
    for (const FontCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        LOGFONTW logical{};
        logical.lfHeight = c.height;
        logical.lfWidth = c.width;
        logical.lfWeight = c.weight;
        HFONT font = CreateFontIndirectW(&logical);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32W(dc, u"Range:", 6, &size));
        EXPECT_EQ(size.cx, 6 * c.wantCharWidth);
        EXPECT_EQ(size.cy, c.wantCharHeight);
        TEXTMETRICW tm{};
        ASSERT_TRUE(GetTextMetricsW(dc, &tm));
        EXPECT_EQ(tm.tmHeight, c.wantCharHeight);
        // Ascent and descent must add up to the cell height, or text placed by its baseline would
        // not fit the measured extent.
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
        EXPECT_EQ(tm.tmAveCharWidth, c.wantCharWidth);
        EXPECT_EQ(tm.tmWeight, c.weight);
        // Puts the old font back first, so that the font is not in use when it is deleted.
        SelectObject(dc, old);
        DeleteObject(font);
    }
    ReleaseDC(FakeWindow(4), dc);
}

// A fresh context uses an 8 by 16 cell: five letters give 40 by 16. The dialog font's 6 by 13 cell
// gives 30 by 13, so measuring without selecting the font first gives wrong layouts.
TEST(FontMetrics, ContextDefaultFontDiffersFromTheDialogFont)
{
    HDC dc = GetDC(FakeWindow(5));
    SIZE plain{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc, u"Label", 5, &plain));
    EXPECT_EQ(plain.cx, 40);
    EXPECT_EQ(plain.cy, 16);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE gui{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc, u"Label", 5, &gui));
    EXPECT_EQ(gui.cx, 30);
    EXPECT_EQ(gui.cy, 13);
    // Empty text has no width but keeps the line height.
    SIZE empty{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc, u"", 0, &empty));
    EXPECT_EQ(empty.cx, 0);
    EXPECT_EQ(empty.cy, 13);
    ReleaseDC(FakeWindow(5), dc);

    // The caption font: the dialog font's logical font with weight 700.
    LOGFONTW logical{};
    // GetObjectW returns the number of bytes it copied. A buffer one byte short gives 0, and a
    // null buffer asks for the size needed.
    ASSERT_EQ(GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof logical, &logical), int(sizeof logical));
    EXPECT_EQ(logical.lfHeight, -11);
    EXPECT_EQ(std::u16string(logical.lfFaceName), u"MS Shell Dlg");
    EXPECT_EQ(GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof logical - 1, &logical), 0);
    EXPECT_EQ(GetObjectW(GetStockObject(DEFAULT_GUI_FONT), 0, nullptr), int(sizeof logical));
    // Changes a copy of the description; the stock font itself is not touched.
    logical.lfWeight = FW_BOLD;
    HFONT bold = CreateFontIndirectW(&logical);
    LOGFONTW back{};
    GetObjectW(bold, sizeof back, &back);
    EXPECT_EQ(back.lfWeight, FW_BOLD);
    EXPECT_EQ(back.lfHeight, -11);
    DeleteObject(bold);
}

// Formats the window's records as text in drawing order, so that a test can compare a whole
// drawing with a list of lines.
std::vector<std::string> Lines(HWND window)
{
    std::vector<std::string> lines;
    for (const Kr70DrawRecord& r : Kr70GetDrawLog(window))
        lines.push_back(Kr70FormatDrawRecord(r));
    return lines;
}

// Draws on two windows and compares the records with exact text. The log belongs to the window and
// not to the context, so it can be read after ReleaseDC.
TEST(DrawRecord, WindowContextsRecordWhatWasDrawnPerWindow)
{
    HWND window = FakeWindow(10);
    HWND other = FakeWindow(11);
    // Starts from empty logs, since the records are kept until they are cleared.
    Kr70ClearDrawLog(window);
    Kr70ClearDrawLog(other);
    HDC dc = GetDC(window);
    HBRUSH brush = CreateSolidBrush(RGB(255, 255, 255));
    RECT all{0, 0, 200, 40};
    FillRect(dc, &all, brush);
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // Moving draws nothing and leaves no record; it supplies the starting point in the LineTo
    // line.
    MoveToEx(dc, 0, 19, nullptr);
    LineTo(dc, 200, 19);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 128));
    RECT text{10, 0, 200, 40};
    // The single & is a prefix mark and vanishes, while && gives one &, leaving the 6 characters
    // "AB & C". At 6 units each the text runs from 10 to 46. Centring puts the top at (40 - 13) /
    // 2 = 13 and the bottom at 26. The result is the text height.
    EXPECT_EQ(DrawTextW(dc, u"A&B && C", -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT), 13);
    // With DT_NOPREFIX the & stays: 3 characters, 18 units wide. Without DT_VCENTER the text
    // starts at the top.
    DrawTextW(dc, u"A&B", -1, &text, DT_SINGLELINE | DT_NOPREFIX);
    TextOutW(dc, 3, 4, u"xy", 2);
    SetBkColor(dc, RGB(1, 2, 3));
    // Without text, ETO_OPAQUE just fills the rectangle with the background colour, a common way
    // to paint a solid area without a brush.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
    SelectObject(dc, oldPen);
    ReleaseDC(window, dc);

    HDC second = GetDC(other);
    Rectangle(second, 1, 2, 3, 4);
    ReleaseDC(other, second);

    const std::vector<std::string> want = {
        "FillRect (0,0)-(200,40) #FFFFFF",
        "LineTo (0,19)-(200,19) #A0A0A0",
        "DrawText (10,13)-(46,26) #000080 \"AB & C\"",
        "DrawText (10,0)-(28,13) #000080 \"A&B\"",
        "TextOut (3,4)-(15,17) #000080 \"xy\"",
        "ExtTextOut (0,0)-(200,40) #010203",
    };
    EXPECT_EQ(Lines(window), want);
    EXPECT_EQ(Lines(other), std::vector<std::string>{"Rectangle (1,2)-(3,4) #000000"});
    // The raw records also keep the font handle and the flags, which the text lines leave out.
    // Index 2 is the first DrawTextW call.
    const auto records = Kr70GetDrawLog(window);
    EXPECT_EQ(records[2].font, GetStockObject(DEFAULT_GUI_FONT));
    EXPECT_EQ(records[2].flags, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    Kr70ClearDrawLog(window);
    EXPECT_TRUE(Kr70GetDrawLog(window).empty());
    DeleteObject(brush);
    DeleteObject(pen);
}

TEST(DrawRecord, CalcRectMeasuresWithoutDrawing)
{
    HWND window = FakeWindow(12);
    Kr70ClearDrawLog(window);
    HDC dc = GetDC(window);
    // With DT_CALCRECT only left and top matter on entry; right and bottom are written from the
    // measured text, here to 29 and 21.
    RECT r{5, 5, 0, 0};
    EXPECT_EQ(DrawTextW(dc, u"abc", 3, &r, DT_CALCRECT | DT_SINGLELINE), 16);
    EXPECT_EQ(r.right, 5 + 3 * 8);
    EXPECT_EQ(r.bottom, 5 + 16);
    // A text too long for its rectangle ends in an ellipsis.
    RECT narrow{0, 0, 48, 16};
    // The rectangle takes 48 / 8 = 6 characters, so three letters remain beside the three dots.
    DrawTextW(dc, u"abcdefghij", -1, &narrow, DT_SINGLELINE | DT_END_ELLIPSIS);
    ReleaseDC(window, dc);
    const auto records = Kr70GetDrawLog(window);
    // Two DrawTextW calls but one record: the measuring call left none.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, u"abc...");
    EXPECT_EQ(records[0].rect.right, 48);
}

TEST(MemoryContext, DrawsIntoItsBitmapAndBlitsBetweenBitmaps)
{
    HDC screen = GetDC(nullptr);
    HDC source = CreateCompatibleDC(screen);
    HBITMAP picture = CreateCompatibleBitmap(screen, 4, 4);
    // The context needs the bitmap selected before drawing, since the pixels belong to the bitmap.
    HGDIOBJ oldSource = SelectObject(source, picture);
    HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    RECT all{0, 0, 4, 4};
    // Right and bottom are exclusive: this covers columns and rows 1 and 2 and leaves a frame one
    // pixel wide.
    RECT centre{1, 1, 3, 3};
    FillRect(source, &all, magenta);
    FillRect(source, &centre, green);
    EXPECT_EQ(GetPixel(source, 0, 0), RGB(255, 0, 255));
    EXPECT_EQ(GetPixel(source, 2, 2), RGB(0, 255, 0));
    // Column 4 lies just outside a bitmap that is 4 wide.
    EXPECT_EQ(GetPixel(source, 4, 0), CLR_INVALID);

    HDC target = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, 8, 8);
    HGDIOBJ oldTarget = SelectObject(target, canvas);
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    RECT whole{0, 0, 8, 8};
    // White differs from both source colours, so pixels skipped by the blit can be recognised.
    FillRect(target, &whole, white);
    // Twice the size, the magenta frame left out.
    SetStretchBltMode(target, HALFTONE);
    // Each target pixel comes from the source at half its coordinates. (5,5) reads (2,2), which is
    // green; (6,6) reads (3,3), which is magenta and therefore skipped, so white stays.
    EXPECT_TRUE(TransparentBlt(target, 0, 0, 8, 8, source, 0, 0, 4, 4, RGB(255, 0, 255)));
    EXPECT_EQ(GetPixel(target, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(target, 2, 2), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(target, 5, 5), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(target, 6, 6), RGB(255, 255, 255));
    // A plain copy knows no transparent colour, so the magenta corner arrives this time.
    EXPECT_TRUE(BitBlt(target, 0, 0, 4, 4, source, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(target, 0, 0), RGB(255, 0, 255));
    // A window context has no pixels.
    EXPECT_EQ(GetPixel(screen, 0, 0), CLR_INVALID);

    // Both bitmaps must be selected out first, or the DeleteObject calls below would be refused.
    SelectObject(source, oldSource);
    SelectObject(target, oldTarget);
    const std::vector<COLORREF> pixels = Kr70GetBitmapPixels(canvas);
    ASSERT_EQ(pixels.size(), 64u);
    // Pixels are stored row by row, 8 to a row, so this is (5,5). The plain copy covered columns
    // and rows 0 to 3 and left it green.
    EXPECT_EQ(pixels[8 * 5 + 5], RGB(0, 255, 0));
    for (HGDIOBJ o : std::initializer_list<HGDIOBJ>{picture, canvas, magenta, green, white})
        EXPECT_TRUE(DeleteObject(o));
    DeleteDC(source);
    DeleteDC(target);
    ReleaseDC(nullptr, screen);
}

TEST(MemoryContext, SavedStateComesBack)
{
    HDC dc = CreateCompatibleDC(nullptr);
    // The returned level counts the saved states, starting at 1.
    const int level = SaveDC(dc);
    ASSERT_EQ(level, 1);
    SetTextColor(dc, RGB(9, 9, 9));
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    // -1 means the most recently saved state. Colour, background mode and font return to their
    // defaults together.
    EXPECT_TRUE(RestoreDC(dc, -1));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));
    // The restore used up the single saved state, so a second one has nothing to return to.
    EXPECT_FALSE(RestoreDC(dc, -1));
    DeleteDC(dc);
}

TEST(SystemColours, FixedValues)
{
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(240, 240, 240));
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), RGB(160, 160, 160));
    EXPECT_EQ(GetSysColor(COLOR_BTNHIGHLIGHT), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_ACTIVECAPTION), RGB(153, 180, 209));
    EXPECT_EQ(GetSysColor(COLOR_CAPTIONTEXT), RGB(0, 0, 0));
    // An unknown index gives 0, which is also the value of black, so the result alone does not
    // reveal an error.
    EXPECT_EQ(GetSysColor(-1), 0u);
}

} // namespace

namespace
{

// GDI handles are process-wide: threads that draw and create objects at once
// each see their own objects intact, and the count comes back to where it was.
TEST(GdiObjects, ThreadsDrawingAtOnceKeepTheirObjectsApart)
{
    constexpr int Threads = 4;
    constexpr int Rounds = 200;
    const DWORD before = Kr70GdiObjectCount();
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < Threads; ++t)
    {
        threads.emplace_back([t, &wrong] {
            HWND window = FakeWindow(100 + static_cast<std::uintptr_t>(t));
            // Each thread has its own window, so its log holds records of that thread alone.
            Kr70ClearDrawLog(window); // read below: every record from here on
            for (int round = 0; round < Rounds; ++round)
            {
                // The colour depends on thread and round, so a mix-up of bitmaps or brushes
                // between threads shows as a wrong pixel.
                const COLORREF colour = RGB(t, round % 256, 7);
                HDC memory = CreateCompatibleDC(nullptr);
                HBITMAP bitmap = CreateCompatibleBitmap(memory, 3, 3);
                HBRUSH brush = CreateSolidBrush(colour);
                HGDIOBJ old = SelectObject(memory, bitmap);
                RECT r{0, 0, 3, 3};
                FillRect(memory, &r, brush);
                // Mismatches are gathered in an atomic counter and checked once after the joins.
                if (GetPixel(memory, 1, 1) != colour)
                    ++wrong;
                HDC dc = GetDC(window);
                FillRect(dc, &r, brush);
                ReleaseDC(window, dc);
                // Selecting the old bitmap back comes before the deletions; a bitmap still
                // selected would not be deleted and would raise the final count.
                SelectObject(memory, old);
                DeleteObject(brush);
                DeleteObject(bitmap);
                DeleteDC(memory);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // Meaningful only after the joins, when no thread holds an object any more.
    EXPECT_EQ(Kr70GdiObjectCount(), before);
    for (int t = 0; t < Threads; ++t)
    {
        HWND window = FakeWindow(100 + static_cast<std::uintptr_t>(t));
        // One FillRect per round went to the window; drawing on the memory context adds nothing to
        // its log.
        EXPECT_EQ(Kr70GetDrawLog(window).size(), std::size_t(Rounds));
        Kr70ClearDrawLog(window);
    }
}

} // namespace
