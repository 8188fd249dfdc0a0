// The button and static controls driven through the queue as a person drives
// them: clicks and the space key, the notifications their parent receives,
// their check states, images and sizes, the colours the parent gives them and
// what they draw.
#include "Platform/CommCtrl.h"
#include "Platform/WinGdi.h"
#include "Platform/WinInspect.h"
#include "Platform/WinResource.h"
#include "Platform/WinUser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Drives button and static controls as children of a recording parent window and checks what they
// report, hold and draw. The parent's window procedure appends each WM_COMMAND and each colour
// request to vectors that the tests clear before a step and compare after it. Simulated clicks and
// keys go through the queue and need pumping before results are read, while messages sent directly
// take effect before the call returns.
struct Command
{
    int id;
    WORD code;
    HWND from;
    // Lets whole vectors be compared, so a wrong id, code or sender, or an extra notification,
    // fails the test.
    bool operator==(const Command&) const = default;
};

// A parent that records WM_COMMAND and answers WM_CTLCOLORSTATIC with its own brush.
struct Parent
{
    std::vector<Command> commands;
    // The device contexts here are only good during the paint that supplied them; afterwards they
    // serve just as values to compare.
    std::vector<std::pair<HDC, HWND>> colourRequests;
    HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
    HWND hwnd = nullptr;

    Parent()
    {
        // The static initializer registers the class once per process, and later Parent objects
        // reuse the atom. Registering the same name again would fail.
        static const ATOM atom = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = &Proc;
            wc.lpszClassName = u"Kr70StaticButtonParent";
            return RegisterClassExW(&wc);
        }();
        hwnd = CreateWindowExW(0, MAKEINTATOM(atom), u"parent", WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                               nullptr);
        // The pointer is stored after creation, so Proc sees null for messages sent while the
        // window is being created and passes them on. The window keeps this address, so a Parent
        // must not be copied or moved.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~Parent()
    {
        // The window and its children go first, so no control can still ask for the brush when it
        // is deleted. The members are still alive for messages sent during destruction.
        DestroyWindow(hwnd);
        DeleteObject(brush);
    }

    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<Parent*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && message == WM_COMMAND)
        {
            // The low word is the control id, the high word the notification code, and lParam the
            // sending control.
            self->commands.push_back({LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)});
            return 0;
        }
        if (self && message == WM_CTLCOLORSTATIC)
        {
            self->colourRequests.emplace_back(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
            // The static fills its background with the returned brush, which still belongs to this
            // object.
            return reinterpret_cast<LRESULT>(self->brush);
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    // For a child window the menu argument carries the control id. The rectangle gives edges, not
    // a size, so {10, 10, 10, 10} makes an empty window. Children are destroyed along with the
    // parent.
    HWND Child(LPCWSTR className, DWORD style, int id, LPCWSTR text = u"", RECT r = {0, 0, 100, 20})
    {
        return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, hwnd, reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr,
                               nullptr);
    }
};

UINT Check(HWND button) { return static_cast<UINT>(SendMessageW(button, BM_GETCHECK, 0, 0)); }

TEST(Button, ClicksNotifyTheParentAndChangeAutomaticStates)
{
    Parent parent;
    HWND push = parent.Child(u"Button", BS_PUSHBUTTON | WS_TABSTOP, 1, u"Reset");
    HWND check = parent.Child(u"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 2, u"Auto range");
    // WS_GROUP starts a radio group that runs to the next control with that style, so A, B and C
    // belong together and D begins another.
    HWND radioA = parent.Child(u"Button", BS_AUTORADIOBUTTON | WS_GROUP, 3, u"A");
    HWND radioB = parent.Child(u"Button", BS_AUTORADIOBUTTON, 4, u"B");
    HWND radioC = parent.Child(u"Button", BS_AUTORADIOBUTTON, 5, u"C");
    HWND otherGroup = parent.Child(u"Button", BS_AUTORADIOBUTTON | WS_GROUP, 6, u"D");
    HWND group = parent.Child(u"Button", BS_GROUPBOX, 7, u"Settings");
    HWND manual = parent.Child(u"Button", BS_CHECKBOX, 8, u"Manual");
    // D starts out checked so that a click in the first group which wrongly cleared it would show
    // in each row below.
    SendMessageW(otherGroup, BM_SETCHECK, BST_CHECKED, 0);
    ASSERT_TRUE(push && check && radioA && radioB && radioC && otherGroup && group && manual);

    // The rows build on each other: each expects the state left by the one before, so they cannot
    // be reordered freely. "radio C" starts with B checked and ends with only C and D checked.
    struct Step
    {
        const char* name;
        HWND target;
        std::vector<UINT> wantChecks; // check, A, B, C, D, manual after the click
        bool notifies;
    } steps[] = {
        {"push button", push, {0, 0, 0, 0, 1, 0}, true},
        {"check box on", check, {1, 0, 0, 0, 1, 0}, true},
        {"check box off", check, {0, 0, 0, 0, 1, 0}, true},
        {"radio B", radioB, {0, 0, 1, 0, 1, 0}, true},
        {"radio C unchecks B, not the other group", radioC, {0, 0, 0, 1, 1, 0}, true},
        {"radio A", radioA, {0, 1, 0, 0, 1, 0}, true},
        {"group box takes no click", group, {0, 1, 0, 0, 1, 0}, false},
        {"a manual check box only notifies", manual, {0, 1, 0, 0, 1, 0}, true},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        parent.commands.clear();
        ASSERT_TRUE(Kr70Click(step.target));
        Kr70PumpUntilIdle();
        // The order must match wantChecks: check, A, B, C, D, manual.
        const std::vector<UINT> checks = {Check(check), Check(radioA), Check(radioB),
                                          Check(radioC), Check(otherGroup), Check(manual)};
        EXPECT_EQ(checks, step.wantChecks);
        // Exactly one BN_CLICKED is expected, carrying the target's own id and handle.
        if (step.notifies)
            EXPECT_EQ(parent.commands, (std::vector<Command>{{GetDlgCtrlID(step.target), BN_CLICKED, step.target}}));
        else
            EXPECT_TRUE(parent.commands.empty());
    }

    // Setting the state notifies nothing; a push button has none.
    parent.commands.clear();
    SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(push, BM_SETCHECK, BST_CHECKED, 0);
    Kr70PumpUntilIdle();
    EXPECT_TRUE(parent.commands.empty());
    EXPECT_EQ(Check(check), BST_CHECKED);
    EXPECT_EQ(Check(push), BST_UNCHECKED);
    const std::string dump = Kr70DumpWindowTree(parent.hwnd);
    EXPECT_NE(dump.find("\"Auto range\""), std::string::npos) << dump;
    EXPECT_NE(Kr70DescribeWindow(check).find("checked"), std::string::npos) << Kr70DescribeWindow(check);
    // B was checked earlier and lost its mark to C, so its description must no longer mention one.
    EXPECT_EQ(Kr70DescribeWindow(radioB).find("checked"), std::string::npos) << Kr70DescribeWindow(radioB);
}

TEST(Button, DisabledButtonsTakeNoClickAndSpaceClicksTheFocusedOne)
{
    Parent parent;
    HWND check = parent.Child(u"Button", BS_AUTOCHECKBOX | WS_TABSTOP, 2, u"Auto range");
    EnableWindow(check, FALSE);
    // The simulated click reports failure on a disabled window. The BM_CLICK after it goes
    // straight to the control, which must refuse it by itself.
    EXPECT_FALSE(Kr70Click(check));
    SendMessageW(check, BM_CLICK, 0, 0);
    Kr70PumpUntilIdle();
    EXPECT_TRUE(parent.commands.empty());
    EXPECT_EQ(Check(check), BST_UNCHECKED);

    EnableWindow(check, TRUE);
    // Keyboard input goes to the focused window, so the space key needs this first.
    SetFocus(check);
    ASSERT_TRUE(Kr70PressKey(VK_SPACE));
    Kr70PumpUntilIdle();
    EXPECT_EQ(Check(check), BST_CHECKED);
    EXPECT_EQ(parent.commands, (std::vector<Command>{{2, BN_CLICKED, check}}));
    // The dialog manager's way: BM_CLICK.
    SendMessageW(check, BM_CLICK, 0, 0);
    // No pumping is needed: BM_CLICK was sent, so the toggle and the notification are complete
    // when the call returns.
    EXPECT_EQ(Check(check), BST_UNCHECKED);
    EXPECT_EQ(parent.commands.size(), 2u);
    // What the dialog manager asks of each kind.
    EXPECT_EQ(SendMessageW(check, WM_GETDLGCODE, 0, 0), DLGC_BUTTON);
    HWND radio = parent.Child(u"Button", BS_AUTORADIOBUTTON, 3);
    HWND push = parent.Child(u"Button", BS_DEFPUSHBUTTON, 4);
    HWND group = parent.Child(u"Button", BS_GROUPBOX, 5);
    // These codes steer keyboard navigation: the radio flag matters for arrow keys, the
    // default-button flag for Enter, and DLGC_STATIC marks the group box as no input control.
    EXPECT_EQ(SendMessageW(radio, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_RADIOBUTTON);
    EXPECT_EQ(SendMessageW(push, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
    EXPECT_EQ(SendMessageW(group, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

// As a module handle the function's address only has to be distinct and the same for registering,
// loading and unregistering.
HMODULE ThisModule() { return reinterpret_cast<HMODULE>(&ThisModule); }

SIZE WindowSize(HWND hwnd)
{
    RECT r{};
    GetWindowRect(hwnd, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

TEST(Static, BitmapStaticTakesTheBitmapsSizeAndIconStaticShowsTheIconsId)
{
    Parent parent;
    // Starts with no size at all, so the sizes measured below can come only from the bitmaps.
    HWND picture = parent.Child(u"Static", SS_BITMAP | SS_NOTIFY, 0, u"", RECT{10, 10, 10, 10});
    HBITMAP first = CreateCompatibleBitmap(nullptr, 150, 50);
    HBITMAP second = CreateCompatibleBitmap(nullptr, 64, 32);
    // STM_SETIMAGE returns the previous image: nothing the first time, then the first bitmap when
    // the second replaces it.
    EXPECT_EQ(SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(first)), 0);
    EXPECT_EQ(WindowSize(picture).cx, 150);
    EXPECT_EQ(WindowSize(picture).cy, 50);
    EXPECT_EQ(SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(second)),
              reinterpret_cast<LRESULT>(first));
    EXPECT_EQ(WindowSize(picture).cx, 64);
    EXPECT_EQ(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(second));
    EXPECT_NE(Kr70DescribeWindow(picture).find("bitmap=64x32"), std::string::npos) << Kr70DescribeWindow(picture);
    // The static does not own its bitmaps: the caller deletes them.
    EXPECT_TRUE(DeleteObject(first));

    // A click on a picture with SS_NOTIFY reaches the parent.
    ASSERT_TRUE(Kr70Click(picture));
    Kr70PumpUntilIdle();
    EXPECT_EQ(parent.commands, (std::vector<Command>{{0, STN_CLICKED, picture}}));
    // Without SS_NOTIFY a static sends no STN_CLICKED, so the same click leaves the list empty.
    HWND label = parent.Child(u"Static", SS_LEFT, 9, u"Range:");
    parent.commands.clear();
    ASSERT_TRUE(Kr70Click(label));
    Kr70PumpUntilIdle();
    EXPECT_TRUE(parent.commands.empty());

    const Kr70IconResource icons[] = {{29, 16, 16}};
    ASSERT_TRUE(Kr70RegisterModuleResources(ThisModule(), Kr70ModuleResources{icons, {}, {}}));
    HICON icon = static_cast<HICON>(LoadImageW(ThisModule(), MAKEINTRESOURCEW(29), IMAGE_ICON, 16, 16, 0));
    ASSERT_NE(icon, nullptr);
    HWND status = parent.Child(u"Static", SS_ICON, 10);
    EXPECT_EQ(SendMessageW(status, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0), 0);
    EXPECT_EQ(SendMessageW(status, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(icon));
    EXPECT_NE(Kr70DescribeWindow(status).find("icon=29"), std::string::npos) << Kr70DescribeWindow(status);
    // The window goes before the icon it shows, and the icon before the resources it was loaded
    // from.
    DestroyWindow(status);
    DestroyIcon(icon);
    Kr70UnregisterModuleResources(ThisModule());
    // The picture still shows the second bitmap, so the window is destroyed before that bitmap is
    // deleted.
    DestroyWindow(picture);
    DeleteObject(second);
}

TEST(Static, PaintsWithTheParentsBrushAndItsTextStyles)
{
    Parent parent;
    // SS_LEFT adds no flag of its own, so the plain row shows the base format that the other rows
    // extend by one flag.
    struct Case
    {
        const char* name;
        DWORD style;
        UINT wantFormat;
    } cases[] = {
        {"plain", SS_LEFT, DT_SINGLELINE},
        {"centred", SS_CENTER, DT_SINGLELINE | DT_CENTER},
        {"no prefix", SS_NOPREFIX, DT_SINGLELINE | DT_NOPREFIX},
        {"ellipsis", SS_ENDELLIPSIS, DT_SINGLELINE | DT_END_ELLIPSIS},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HWND label = parent.Child(u"Static", c.style, 0, u"A&B", RECT{0, 0, 120, 16});
        SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
        EXPECT_EQ(SendMessageW(label, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT)));
        // Creating the label and setting its font may already have caused painting. Clearing both
        // records leaves only the paint forced below.
        parent.colourRequests.clear();
        Kr70ClearDrawLog(label);
        // Taken before the paint and compared after it, so a brush, font or device context left
        // behind by painting would show as a higher count.
        const DWORD objects = Kr70GdiObjectCount();
        InvalidateRect(label, nullptr, TRUE);
        // Sends WM_PAINT directly to the invalidated label, so the results can be checked without
        // pumping.
        UpdateWindow(label);
        // The paint context (BeginPaint) went to the parent with the request and came back with EndPaint.
        ASSERT_EQ(parent.colourRequests.size(), 1u);
        EXPECT_NE(parent.colourRequests[0].first, nullptr);
        EXPECT_EQ(parent.colourRequests[0].second, label);
        EXPECT_EQ(WindowFromDC(parent.colourRequests[0].first), nullptr);
        EXPECT_EQ(Kr70GdiObjectCount(), objects);
        const auto records = Kr70GetDrawLog(label);
        // Exactly two operations in this order: the background in the parent's brush colour, then
        // the text over it.
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].op, "FillRect");
        EXPECT_EQ(records[0].color, RGB(10, 20, 30));
        EXPECT_EQ(records[1].op, "DrawText");
        EXPECT_EQ(records[1].flags, c.wantFormat);
        // The ampersand marks a mnemonic and is dropped from the drawn text, giving "AB";
        // SS_NOPREFIX keeps it as an ordinary character.
        EXPECT_EQ(records[1].text, c.style & SS_NOPREFIX ? u"A&B" : u"AB");
        EXPECT_EQ(records[1].font, GetStockObject(DEFAULT_GUI_FONT));
        Kr70ClearDrawLog(label);
        DestroyWindow(label);
    }
}

} // namespace
