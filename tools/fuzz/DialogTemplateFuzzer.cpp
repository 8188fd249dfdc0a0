// libFuzzer target: dialogs built from templates read out of arbitrary bytes
// (style, font, size and up to 16 items of any class, style, id, place, size
// and text), created, driven a little (pumped, tabbed through, dumped) and
// destroyed, as the control libraries' views and areas are.
//
// Layout of the input: style byte, point size, 8 bytes of face, width and
// height (16 bits each), item count; then per item: class byte, 32-bit style,
// 32-bit extended style, 16-bit id, x, y, width, height (16 bits each), a
// text length and that many bytes of text (one UTF-16 unit a byte). A short
// input ends the template where the bytes end.
//
// Checks (a violation aborts with "kr70fuzz: DialogTemplate: <what>"): a
// dialog is made exactly when every item's class is known; once it is
// destroyed no window of the thread is left, and the counts of window and
// GDI objects are back where they were.
#include "Platform/WinGdi.h"
#include "Platform/WinInspect.h"
#include "Platform/WinResource.h"
#include "Platform/WinUser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

[[noreturn]] void Violation(const char* what)
{
    std::fprintf(stderr, "kr70fuzz: DialogTemplate: %s\n", what);
    std::abort();
}

class Bytes
{
public:
    Bytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_at >= m_size; }
    std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
    std::uint32_t Long() { return static_cast<std::uint32_t>(Word()) | (static_cast<std::uint32_t>(Word()) << 16); }
    std::u16string Text(std::size_t length)
    {
        std::u16string text;
        for (std::size_t i = 0; i < length && !Empty(); ++i)
            text += static_cast<char16_t>(Byte());
        return text;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

const char16_t* const kClasses[] = {
    u"BUTTON", u"Edit", u"STATIC", u"COMBOBOX", u"SysTabControl32", u"SysDateTimePick32", u"msctls_progress32",
    u"SysTreeView32", u"ToolbarWindow32", u"msctls_statusbar32", u"tooltips_class32", u"AtlAxWin", u"#32770",
    u"NoSuchClass", u"",
};
constexpr std::size_t kKnownClasses = 13; // the ones before "NoSuchClass"

INT_PTR CALLBACK DialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes in(data, size);
    DLGTEMPLATEW t;
    const std::uint8_t flags = in.Byte();
    t.style = ((flags & 1) ? DS_SETFONT : 0) | ((flags & 2) ? DS_CONTROL : 0) | ((flags & 4) ? WS_VISIBLE : 0) |
              ((flags & 8) ? WS_CAPTION : 0) | ((flags & 16) ? WS_BORDER : 0) | WS_POPUP;
    t.pointSize = in.Byte();
    t.fontName = in.Text(8);
    t.cx = static_cast<short>(in.Word());
    t.cy = static_cast<short>(in.Word());
    const int count = in.Byte() % 17;
    bool allKnown = true;
    for (int i = 0; i < count && !in.Empty(); ++i)
    {
        DLGITEMTEMPLATEW item;
        const std::size_t kind = in.Byte() % std::size(kClasses);
        allKnown = allKnown && kind < kKnownClasses;
        item.className = kClasses[kind];
        // No pop-up items: a dialog's items are its children.
        item.style = in.Long() & ~static_cast<DWORD>(WS_POPUP);
        item.exStyle = in.Long();
        item.id = in.Word();
        item.x = static_cast<short>(in.Word());
        item.y = static_cast<short>(in.Word());
        item.cx = static_cast<short>(in.Word());
        item.cy = static_cast<short>(in.Word());
        item.text = in.Text(in.Byte() % 40);
        t.items.push_back(item);
    }

    const DWORD windowsBefore = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    const DWORD gdiBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    HWND dialog = CreateDialogIndirectParamW(nullptr, &t, nullptr, &DialogProc, 0);
    if ((dialog != nullptr) != allKnown)
        Violation(allKnown ? "a template of known classes made no dialog" : "an unknown class made a dialog");
    if (dialog != nullptr)
    {
        Kr70PumpUntilIdle(1000);
        HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
        HWND at = first;
        for (int i = 0; i < 20 && at != nullptr; ++i)
        {
            at = GetNextDlgTabItem(dialog, at, (i & 1) != 0 ? TRUE : FALSE);
            SetFocus(at);
        }
        (void)Kr70DumpWindowTree(dialog);
        DestroyWindow(dialog);
        Kr70PumpUntilIdle(1000);
    }
    if (!Kr70DumpThreadWindows().empty())
        Violation("a window outlived its dialog");
    if (GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS) != windowsBefore)
        Violation("window objects were left behind");
    if (GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS) != gdiBefore)
        Violation("GDI objects were left behind");
    Kr70ClearWindowLog();
    return 0;
}
