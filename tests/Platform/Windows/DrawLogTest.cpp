// A window's draw log: what a reader finds in it (the last paint until it
// clears the log, every record since once it has, the newest 10,000 at most)
// and how long it lives (no longer than its window, even when a device
// context of the window is still open, or the window's thread ends with it).
#include "WindowsTestSupport.h"

#include "Platform/WinGdi.h"

#include <string>
#include <thread>

namespace
{

std::u16string PaintText(int paint)
{
    std::u16string text = u"paint ";
    for (char c : std::to_string(paint))
        text += static_cast<char16_t>(c);
    return text;
}

// Two records a paint: the background, then "paint N" for its N-th paint
// (the count is the window's user data).
LRESULT CALLBACK Counting(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_PAINT)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    const int paint = static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) + 1;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, paint);
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd, &ps);
    RECT area{0, 0, 100, 20};
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    const std::u16string text = PaintText(paint);
    DrawTextW(dc, text.c_str(), -1, &area, DT_SINGLELINE);
    EndPaint(hwnd, &ps);
    return 0;
}

HWND CountingWindow()
{
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &Counting;
        wc.lpszClassName = u"Kr70DrawLogTestWindow";
        return RegisterClassExW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    HWND window = CreateWindowExW(0, u"Kr70DrawLogTestWindow", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 20, nullptr,
                                  nullptr, nullptr, nullptr);
    EXPECT_NE(window, nullptr);
    UpdateWindow(window);
    return window;
}

int Paints(HWND window)
{
    return static_cast<int>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void Repaint(HWND window, int times = 1)
{
    for (int i = 0; i < times; ++i)
    {
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
    }
}

std::string Texts(const std::vector<Kr70DrawRecord>& log)
{
    std::string out;
    for (const Kr70DrawRecord& record : log)
        out += Kr70FormatDrawRecord(record) + "\n";
    return out;
}

TEST(DrawLog, UntilClearedItHoldsTheLastPaintOnly)
{
    HWND window = CountingWindow();
    Repaint(window, 3);
    const std::vector<Kr70DrawRecord> log = Kr70GetDrawLog(window);
    ASSERT_EQ(log.size(), 2u) << Texts(log);
    EXPECT_EQ(log[0].op, "FillRect");
    EXPECT_EQ(log[1].text, PaintText(Paints(window)));

    // A context got outside a paint starts the log anew too.
    HDC dc = GetDC(window);
    RECT dot{0, 0, 1, 1};
    FillRect(dc, &dot, GetSysColorBrush(COLOR_WINDOW));
    ReleaseDC(window, dc);
    EXPECT_EQ(Kr70GetDrawLog(window).size(), 1u);
    DestroyWindow(window);
}

TEST(DrawLog, OnceClearedItKeepsEveryRecordSinceUpToTheNewest10000)
{
    HWND window = CountingWindow();
    Kr70ClearDrawLog(window);
    EXPECT_TRUE(Kr70GetDrawLog(window).empty());
    const int first = Paints(window) + 1;
    Repaint(window, 5);
    std::vector<Kr70DrawRecord> log = Kr70GetDrawLog(window);
    ASSERT_EQ(log.size(), 10u) << Texts(log);
    EXPECT_EQ(log[1].text, PaintText(first));
    EXPECT_EQ(log[9].text, PaintText(first + 4));

    // 5,005 paints since the clear are 10,010 records: the oldest 10 (five paints) are gone.
    Repaint(window, 5000);
    log = Kr70GetDrawLog(window);
    ASSERT_EQ(log.size(), 10000u);
    EXPECT_EQ(log.front().op, "FillRect");
    EXPECT_EQ(log[1].text, PaintText(first + 5));
    EXPECT_EQ(log.back().text, PaintText(first + 5004));

    Kr70ClearDrawLog(window);
    EXPECT_TRUE(Kr70GetDrawLog(window).empty());
    Repaint(window, 2);
    EXPECT_EQ(Kr70GetDrawLog(window).size(), 4u) << "a cleared log stays watched";
    DestroyWindow(window);
}

TEST(DrawLog, TheLogGoesWithItsWindow)
{
    struct Case
    {
        const char* what;
        bool watched;
        bool contextOpen; // a device context of the window outlives it
    };
    const Case cases[] = {
        {"last paint", false, false},
        {"cleared by a reader", true, false},
        {"context still open", false, true},
        {"cleared, context still open", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        HWND window = CountingWindow();
        if (c.watched)
            Kr70ClearDrawLog(window);
        Repaint(window);
        ASSERT_FALSE(Kr70GetDrawLog(window).empty());
        HDC dc = c.contextOpen ? GetDC(window) : nullptr;
        ASSERT_TRUE(DestroyWindow(window));
        EXPECT_TRUE(Kr70GetDrawLog(window).empty()) << Texts(Kr70GetDrawLog(window));
        if (dc != nullptr)
        {
            RECT area{0, 0, 5, 5};
            EXPECT_TRUE(FillRect(dc, &area, GetSysColorBrush(COLOR_WINDOW)));
            EXPECT_TRUE(Kr70GetDrawLog(window).empty()) << "drawing on a context of a destroyed window is not kept";
            EXPECT_EQ(ReleaseDC(window, dc), 1);
            EXPECT_TRUE(Kr70GetDrawLog(window).empty());
        }
    }
}

TEST(DrawLog, TheLogGoesWhenTheWindowsThreadEndsWithIt)
{
    HWND window = nullptr;
    std::size_t painted = 0;
    std::thread owner([&] {
        window = CountingWindow();
        Repaint(window);
        painted = Kr70GetDrawLog(window).size();
        // The thread ends without destroying its window.
    });
    owner.join();
    EXPECT_EQ(painted, 2u);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(Kr70GetDrawLog(window).empty());
}

} // namespace
