// The drawing wrappers: the viewport origin they rely on, managed and handle
// GDI objects, FillSolidRect and DrawIcon, and double-buffered painting of a
// window through the paint cycle, whole and in part.
#include "WindowsTestSupport.h"

#include "Platform/AtlGdi.h"
#include "Platform/AtlWin.h"
#include "Platform/WinResource.h"

#include <string>

namespace
{

// Draws through the wrappers and checks the outcome in two ways: by reading pixels back from a
// memory bitmap, and by reading the draw log, which holds one record for each drawing call that
// reached a context. The log is looked up by window, with nullptr for a memory context, so a test
// clears the log it will read just before the drawing it wants to judge. Records are in device
// coordinates, so expected rectangles have the viewport origin already added.
HMODULE ThisModule()
{
    // The address of this function serves as a module handle that is unique in the process.
    // Registering, loading and unregistering the icon must all pass this same value.
    return reinterpret_cast<HMODULE>(&ThisModule);
}

// RECT has no equality operator, so the four edges are compared one by one.
bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Gives one formatted record per line, for the message of a failed check.
std::string Log(const std::vector<Kr70DrawRecord>& records)
{
    std::string out;
    for (const Kr70DrawRecord& r : records)
        out += Kr70FormatDrawRecord(r) + "\n";
    return out;
}

TEST(DrawingTest, TheViewportOriginMovesEveryDrawingCallAndIsSavedWithTheContext)
{
    CDC dc;
    ASSERT_NE(dc.CreateCompatibleDC(), nullptr);
    CBitmap bitmap;
    ASSERT_NE(bitmap.CreateCompatibleBitmap(dc, 40, 40), nullptr);
    // The bitmap the context came with is kept so that it can be selected back before the wrappers
    // are destroyed.
    HBITMAP old = dc.SelectBitmap(bitmap);
    // A device point is the logical point plus the origin, so SetPixel at (17, 27) lands on (7,
    // 7).
    dc.SetViewportOrg(-10, -20);
    POINT origin{};
    ASSERT_TRUE(dc.GetViewportOrg(&origin));
    EXPECT_EQ(origin.x, -10);
    EXPECT_EQ(origin.y, -20);

    // Logical (10, 20) is the bitmap's (0, 0).
    struct Draw
    {
        const char* what;
        std::function<void()> draw;
        POINT device;
        COLORREF color;
    };
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    const std::vector<Draw> draws{
        {"FillSolidRect", [&] { dc.FillSolidRect(10, 20, 5, 5, RGB(255, 0, 0)); }, {0, 0}, RGB(255, 0, 0)},
        {"SetPixel", [&] { dc.SetPixel(17, 27, RGB(0, 255, 0)); }, {7, 7}, RGB(0, 255, 0)},
        {"LineTo",
         [&] {
             HPEN previous = dc.SelectPen(pen);
             dc.MoveTo(10, 30);
             // The line covers device row 10 from x = 0 up to but not including x = 10, so the
             // probe at (5, 10) lies on it.
             dc.LineTo(20, 30);
             dc.SelectPen(previous);
         },
         {5, 10},
         RGB(0, 0, 255)},
    };
    for (const Draw& d : draws)
    {
        d.draw();
        // Each pixel is read twice: at its logical place under the moved origin, then at its
        // device place with the origin at zero. The second read is needed because a SetPixel and a
        // GetPixel that both ignored the origin would still agree with each other.
        POINT logical{d.device.x + 10, d.device.y + 20};
        EXPECT_EQ(dc.GetPixel(logical.x, logical.y), d.color) << d.what;
        dc.SetViewportOrg(0, 0);
        EXPECT_EQ(dc.GetPixel(d.device.x, d.device.y), d.color) << d.what;
        // The next case draws in logical coordinates again and needs the origin back.
        dc.SetViewportOrg(-10, -20);
    }

    // The draw log holds device coordinates.
    Kr70ClearDrawLog(nullptr);
    dc.FillSolidRect(12, 22, 4, 4, RGB(1, 2, 3));
    const std::vector<Kr70DrawRecord> log = Kr70GetDrawLog(nullptr);
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(Same(log.back().rect, RECT{2, 2, 6, 6})) << Log(log);
    EXPECT_EQ(dc.GetBkColor(), RGB(255, 255, 255)) << "FillSolidRect gives the background colour back";

    // SaveDC / RestoreDC keep the origin with the rest.
    const int saved = dc.SaveDC();
    // The offset is added to the current origin: -10 + 5 = -5. RestoreDC must then undo it.
    dc.OffsetViewportOrg(5, 5);
    dc.GetViewportOrg(&origin);
    EXPECT_EQ(origin.x, -5);
    ASSERT_TRUE(dc.RestoreDC(saved));
    dc.GetViewportOrg(&origin);
    EXPECT_EQ(origin.x, -10);
    EXPECT_EQ(origin.y, -20);

    // Blits take each context's own origin.
    CDC other;
    other.CreateCompatibleDC(dc);
    CBitmap target;
    target.CreateCompatibleBitmap(dc, 10, 10);
    HBITMAP otherOld = other.SelectBitmap(target);
    other.SetViewportOrg(3, 3);
    // The source point (10, 20) is device (0, 0) of dc, still red from the first fill. The target
    // point (0, 0) is device (3, 3) of other, so (2, 2) just outside the copy stays black.
    ASSERT_TRUE(other.BitBlt(0, 0, 5, 5, dc, 10, 20, SRCCOPY));
    other.SetViewportOrg(0, 0);
    EXPECT_EQ(other.GetPixel(3, 3), RGB(255, 0, 0));
    EXPECT_EQ(other.GetPixel(2, 2), RGB(0, 0, 0));
    // Locals are destroyed in reverse order, so each bitmap goes before its context. GDI does not
    // delete a bitmap that is still selected, hence both are deselected first.
    other.SelectBitmap(otherOld);
    dc.SelectBitmap(old);
    EXPECT_FALSE(SetViewportOrgEx(nullptr, 0, 0, nullptr));
}

TEST(DrawingTest, ManagedObjectsAreDeletedWithTheirWrapperAndHandleFormsAreNot)
{
    // The process-wide count of GDI objects is the baseline; the checks below compare with it, so
    // nothing else may create or free GDI objects meanwhile.
    const DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    HPEN kept = nullptr;
    {
        CPen pen;
        pen.CreatePen(PS_SOLID, 1, RGB(1, 1, 1));
        CBrush brush;
        brush.CreateSolidBrush(RGB(2, 2, 2));
        LOGFONTW logFont{};
        logFont.lfHeight = -20;
        CFont font;
        font.CreateFontIndirect(&logFont);
        LOGFONTW back{};
        ASSERT_TRUE(font.GetLogFont(back));
        EXPECT_EQ(back.lfHeight, -20);
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(nullptr, 7, 3);
        SIZE size{};
        ASSERT_TRUE(bitmap.GetSize(size));
        EXPECT_EQ(size.cx, 7);
        EXPECT_EQ(size.cy, 3);
        CDC dc;
        dc.CreateCompatibleDC();
        // Five objects are alive: pen, brush, font, bitmap and memory context.
        EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), before + 5);

        // Attaching to a managed wrapper deletes what it held; a handle form only wraps.
        pen.Attach(CreatePen(PS_SOLID, 2, RGB(3, 3, 3)));
        // One pen came and one went, so the count stays at five above the baseline.
        EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), before + 5);
        CPenHandle handle(pen.m_hObject);
        CPenHandle copy = handle;
        // Detach hands ownership to the test, which must delete the pen itself. Neither handle
        // form deletes it at the end of the block.
        kept = pen.Detach();
        EXPECT_TRUE(pen.IsNull());
        EXPECT_EQ(copy.m_hObject, kept);
    }
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), before + 1) << "the detached pen lives on";
    EXPECT_TRUE(DeleteObject(kept));
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), before);
}

TEST(DrawingTest, DrawIconRecordsTheIconsIdAndPlace)
{
    const Kr70IconResource icons[] = {{29, 16, 16}};
    ASSERT_TRUE(Kr70RegisterModuleResources(ThisModule(), Kr70ModuleResources{icons, {}, {}}));
    HICON icon = static_cast<HICON>(LoadImageW(ThisModule(), MAKEINTRESOURCEW(29), IMAGE_ICON, 16, 16, 0));
    ASSERT_NE(icon, nullptr);
    // The test creates no window for this value; it merely names the context and the log that are
    // used below.
    HWND window = reinterpret_cast<HWND>(0x7100000);
    Kr70ClearDrawLog(window);
    {
        CDC dc(GetDC(window));
        dc.SetViewportOrg(0, 10);
        EXPECT_TRUE(dc.DrawIcon(4, 5, icon));
        EXPECT_TRUE(dc.DrawIconEx(0, 0, icon, 32, 32));
        // A value that is no icon is refused and leaves no record, which is why two records are
        // expected from three calls.
        EXPECT_FALSE(dc.DrawIcon(0, 0, reinterpret_cast<HICON>(0x1234)));
        // The wrapper would delete its context on destruction, but one got from GetDC has to be
        // released, so it is detached first.
        ReleaseDC(window, dc.Detach());
    }
    const std::vector<Kr70DrawRecord> log = Kr70GetDrawLog(window);
    ASSERT_EQ(log.size(), 2u) << Log(log);
    EXPECT_EQ(log[0].op, "DrawIcon");
    EXPECT_EQ(log[0].text, u"icon=29");
    // The icon keeps its 16 x 16 size and moves down by the origin: top 5 + 10 = 15, bottom 15 +
    // 16 = 31.
    EXPECT_TRUE(Same(log[0].rect, RECT{4, 15, 20, 31}));
    EXPECT_TRUE(Same(log[1].rect, RECT{0, 10, 32, 42}));
    DestroyIcon(icon);
    Kr70UnregisterModuleResources(ThisModule());
}

// A window that paints a red square at (10, 10)-(30, 30) and a blue frame, double-buffered;
// it notes what its memory context held before the copy.
class BufferedWindow : public CWindowImpl<BufferedWindow>, public CDoubleBufferImpl<BufferedWindow>
{
public:
    // The chained base answers WM_PAINT and WM_PRINTCLIENT and calls DoPaint with the context to
    // draw on.
    BEGIN_MSG_MAP(BufferedWindow)
        CHAIN_MSG_MAP(CDoubleBufferImpl<BufferedWindow>)
    END_MSG_MAP()

    void DoPaint(CDCHandle dc)
    {
        ++paints;
        RECT client{};
        GetClientRect(&client);
        dc.FillSolidRect(&client, RGB(255, 255, 255));
        dc.FillSolidRect(10, 10, 20, 20, RGB(255, 0, 0));
        // GetPixel gives CLR_INVALID for a point outside the clip region, so these two reads show
        // which part of the client area DoPaint was allowed to draw.
        seenAtSquare = dc.GetPixel(15, 15);
        seenOutside = dc.GetPixel(35, 35);
        // A memory context belongs to no window, so WindowFromDC gives null for it.
        memory = dc.WindowFromDC() == nullptr;
    }
    void OnFinalMessage(HWND) override {}

    int paints = 0;
    COLORREF seenAtSquare = CLR_INVALID;
    COLORREF seenOutside = CLR_INVALID;
    bool memory = false;
};

TEST(DrawingTest, DoubleBufferedPaintingDrawsOffScreenAndCopiesThePaintRectangle)
{
    BufferedWindow window;
    ASSERT_NE(window.Create(nullptr, RECT{0, 0, 60, 50}, nullptr, WS_POPUP | WS_VISIBLE), nullptr);
    Kr70PumpUntilIdle();
    ASSERT_EQ(window.paints, 1);
    EXPECT_TRUE(window.memory) << "DoPaint draws on a memory context";
    EXPECT_EQ(window.seenAtSquare, RGB(255, 0, 0));
    EXPECT_EQ(window.seenOutside, RGB(255, 255, 255));

    struct Case
    {
        RECT invalid;
        COLORREF atSquare; // (15, 15) lies in the paint rectangle or not
        COLORREF outside;  // (35, 35) likewise
    };
    // The second rectangle holds (15, 15) but not (35, 35), the third the other way round, so each
    // shows clipping at one of the two points.
    const std::vector<Case> cases{
        {{0, 0, 60, 50}, RGB(255, 0, 0), RGB(255, 255, 255)},
        {{12, 12, 20, 20}, RGB(255, 0, 0), CLR_INVALID},
        {{30, 30, 40, 40}, CLR_INVALID, RGB(255, 255, 255)},
    };
    for (const Case& c : cases)
    {
        Kr70ClearDrawLog(window);
        window.InvalidateRect(&c.invalid, FALSE);
        Kr70PumpUntilIdle();
        const std::vector<Kr70DrawRecord> log = Kr70GetDrawLog(window);
        // The two fills of DoPaint went to the memory context, so the window's own log shows just
        // the final copy.
        ASSERT_EQ(log.size(), 1u) << Log(log);
        EXPECT_EQ(log[0].op, "BitBlt");
        EXPECT_TRUE(Same(log[0].rect, c.invalid)) << Log(log);
        EXPECT_EQ(log[0].flags, SRCCOPY);
        EXPECT_EQ(window.seenAtSquare, c.atSquare) << c.invalid.left;
        EXPECT_EQ(window.seenOutside, c.outside) << c.invalid.left;
    }

    // WM_PRINTCLIENT draws straight into the context it carries.
    HDC dc = GetDC(window);
    Kr70ClearDrawLog(window);
    window.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    EXPECT_FALSE(window.memory);
    // Without a buffer the two fills land in the window's log themselves, and no copy follows.
    EXPECT_EQ(Kr70GetDrawLog(window).size(), 2u) << Log(Kr70GetDrawLog(window));
    ReleaseDC(window, dc);
    window.DestroyWindow();
}

} // namespace
