// The static control: text, icon or bitmap; sized to its bitmap; clicks
// reported with SS_NOTIFY; painted with the parent's WM_CTLCOLORSTATIC brush.
#include "Platform/Windows/Controls/Static.h"

#include "Platform/WinInspect.h"

namespace kr70::controls
{

// Keeps the icon, bitmap and font handles it is sent and draws from them. Handle stores a handle
// and invalidates the window, and the drawing follows in Paint on WM_PAINT. The kind and the flags
// are read from the window's style at each use, so a style changed later takes effect without a
// message to this class. The text is not kept here either but read from the window.
Static::Static(HWND hwnd) : CommonControl(hwnd) {}

DWORD Static::Kind() const
{
    // The type is a number in the style's low bits, not a set of flags, so it has to be masked out
    // and compared as a whole.
    return static_cast<DWORD>(GetWindowLongPtrW(Window(), GWL_STYLE)) & SS_TYPEMASK;
}

void Static::Notify(WORD code) const
{
    // Without SS_NOTIFY the parent hears nothing of clicks.
    if (!(static_cast<DWORD>(GetWindowLongPtrW(Window(), GWL_STYLE)) & SS_NOTIFY))
        return;
    if (HWND parent = ParentOf(Window()))
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ControlIdOf(Window())), code),
                     reinterpret_cast<LPARAM>(Window()));
}

// A bitmap static takes the size of its bitmap, unless told to keep its own.
void Static::FitToBitmap()
{
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(Window(), GWL_STYLE));
    if (!m_bitmap || (style & (SS_REALSIZECONTROL | SS_CENTERIMAGE)))
        return;
    BITMAP info{};
    if (GetObjectW(m_bitmap, sizeof info, &info) != int(sizeof info))
        return;
    // SWP_NOMOVE makes the zero position ignored, so only the size changes.
    SetWindowPos(Window(), nullptr, 0, 0, info.bmWidth, info.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Static::Paint()
{
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(Window(), &ps);
    if (!dc)
        return;
    RECT client{};
    GetClientRect(Window(), &client);
    HBRUSH brush = nullptr;
    // The parent gets the device context along with the question, so it can set the text colour
    // there before the text is drawn.
    if (HWND parent = ParentOf(Window()))
        brush = reinterpret_cast<HBRUSH>(
            SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(Window())));
    // No parent, or one that returns no brush, leaves the standard button face colour.
    if (!brush)
        brush = GetSysColorBrush(COLOR_BTNFACE);
    FillRect(dc, &client, brush);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(Window(), GWL_STYLE));
    if (Kind() == SS_BITMAP && m_bitmap)
    {
        HDC memory = CreateCompatibleDC(dc);
        // The bitmap is drawn unscaled from the top left corner. The old object is kept because
        // the bitmap must be selected out again before the memory context is deleted.
        HGDIOBJ old = SelectObject(memory, m_bitmap);
        BITMAP info{};
        GetObjectW(m_bitmap, sizeof info, &info);
        BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    else if (Kind() != SS_ICON)
    {
        const std::u16string text = Kr70GetWindowText(Window());
        UINT format = DT_SINGLELINE;
        if (Kind() == SS_CENTER)
            format |= DT_CENTER;
        else if (Kind() == SS_RIGHT)
            format |= DT_RIGHT;
        if (style & SS_NOPREFIX)
            format |= DT_NOPREFIX;
        if (style & SS_ENDELLIPSIS)
            format |= DT_END_ELLIPSIS;
        // With no font set, the context's own font is used and there is nothing to restore
        // afterwards.
        HGDIOBJ oldFont = m_font ? SelectObject(dc, m_font) : nullptr;
        // Otherwise the text would be drawn on boxes of the context's background colour, over the
        // brush just filled in.
        SetBkMode(dc, TRANSPARENT);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client, format);
        if (oldFont)
            SelectObject(dc, oldFont);
    }
    EndPaint(Window(), &ps);
}

LRESULT Static::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case STM_SETICON:
    {
        // The old handle is the result, so its owner can get it back and delete it.
        HICON previous = m_icon;
        m_icon = reinterpret_cast<HICON>(wParam);
        InvalidateRect(Window(), nullptr, TRUE);
        return reinterpret_cast<LRESULT>(previous);
    }
    case STM_GETICON: return reinterpret_cast<LRESULT>(m_icon);
    case STM_SETIMAGE:
        if (wParam == IMAGE_BITMAP)
        {
            HBITMAP previous = m_bitmap;
            m_bitmap = reinterpret_cast<HBITMAP>(lParam);
            // The bitmap is stored whatever the kind, but only a bitmap static changes its size
            // for it.
            if (Kind() == SS_BITMAP)
                FitToBitmap();
            InvalidateRect(Window(), nullptr, TRUE);
            return reinterpret_cast<LRESULT>(previous);
        }
        // Goes through STM_SETICON, so both messages share one icon and the same redraw. That
        // message expects the handle in wParam, hence the swap.
        if (wParam == IMAGE_ICON)
            return Handle(STM_SETICON, static_cast<WPARAM>(lParam), 0);
        return 0;
    case STM_GETIMAGE:
        return wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(m_bitmap)
               : wParam == IMAGE_ICON ? reinterpret_cast<LRESULT>(m_icon)
                                      : 0;
    case WM_SETFONT:
        m_font = reinterpret_cast<HFONT>(wParam);
        // The low word of lParam is the sender's request to redraw at once.
        if (LOWORD(lParam))
            InvalidateRect(Window(), nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(m_font);
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_LBUTTONUP: Notify(STN_CLICKED); return 0;
    case WM_LBUTTONDBLCLK: Notify(STN_DBLCLK); return 0;
    case WM_SETTEXT:
    {
        // The default procedure stores the text that Paint reads back, so it has to run before the
        // redraw is asked for.
        const LRESULT result = DefWindowProcW(Window(), message, wParam, lParam);
        InvalidateRect(Window(), nullptr, TRUE);
        return result;
    }
    case WM_ERASEBKGND: return 1; // WM_PAINT fills the background
    case WM_PAINT: Paint(); return 0;
    default: return DefWindowProcW(Window(), message, wParam, lParam);
    }
}

void Static::Dump(Kr70ControlDump& dump) const
{
    if (m_icon)
        dump.words = u"icon=" + Number(Kr70GetIconResourceId(m_icon));
    if (m_bitmap)
    {
        BITMAP info{};
        // A bitmap handle that can't be read adds nothing to the dump.
        if (GetObjectW(m_bitmap, sizeof info, &info) == int(sizeof info))
        {
            // The blank is needed only when an icon was written before.
            if (!dump.words.empty())
                dump.words += u' ';
            dump.words += u"bitmap=" + Number(info.bmWidth) + u"x" + Number(info.bmHeight);
        }
    }
}

} // namespace kr70::controls
