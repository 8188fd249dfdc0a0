// The toolbar ("ToolbarWindow32"): buttons with image, command id, state,
// style, data and string index; a string pool; an image list; with
// TBSTYLE_TOOLTIPS its own tooltip control, whose tools are the buttons
// (callback texts: the tooltip's TTN_GETDISPINFOW reaches the toolbar, which
// passes it to its parent with idFrom = the button's command id).
//
// A click (left button down and up on the same enabled button) toggles a
// BTNS_CHECK button and then sends WM_COMMAND (command id, code 0, the
// toolbar) to the parent. Mouse messages are relayed to the tooltip.
//
// Headless geometry: buttons from x = 0 left to right, each
// KR70_TOOLBAR_BUTTON_WIDTH wide (separators KR70_TOOLBAR_SEPARATOR_WIDTH,
// hidden buttons none) and KR70_TOOLBAR_BUTTON_HEIGHT high, from y = 2; the
// bar is KR70_TOOLBAR_HEIGHT high from its creation.
//
// TB_BUTTONSTRUCTSIZE is recorded, but button arrays are always read as
// TBBUTTON records of this platform: a size from another layout (20 bytes
// describes the 32-bit record) must not change how the array is read.
#include "Platform/Windows/Controls/Toolbar.h"

#include "Platform/WinResource.h"

#include <algorithm>

namespace kr70::controls
{

// Keeps the buttons as TBBUTTON records and derives their rectangles from order, style and state
// on demand. Handle serves the TB_ messages and the mouse: a press is remembered in m_pressed, and
// a release on the same button goes to Click. Whatever adds, removes, hides or shows buttons must
// call UpdateTools afterwards, since the tooltip holds copies of the rectangles. Mouse messages
// pass to the tooltip before the toolbar acts on them, and the tooltip's questions come back
// through WM_NOTIFY and go on to the parent. Messages sent to the parent can re-enter Handle, so
// indexes and references must not be trusted across them.
Toolbar::Toolbar(HWND hwnd) : CommonControl(hwnd)
{
}

// Separators are passed over, so an id stored in one cannot hide a real button with the same id.
// Among buttons sharing an id the first wins, and -1 means none.
int Toolbar::IndexOf(int command) const
{
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
    {
        if (m_buttons[i].idCommand == command && (m_buttons[i].fsStyle & BTNS_SEP) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Adds up the widths of the visible items before the button, so index must be below the button
// count. In a row of button, separator, button, the third starts at KR70_TOOLBAR_BUTTON_WIDTH +
// KR70_TOOLBAR_SEPARATOR_WIDTH; hiding the first moves it left by one button width.
RECT Toolbar::ButtonRect(std::size_t index) const
{
    int left = 0;
    for (std::size_t i = 0; i < index && i < m_buttons.size(); ++i)
    {
        if ((m_buttons[i].fsState & TBSTATE_HIDDEN) != 0)
            continue;
        left += (m_buttons[i].fsStyle & BTNS_SEP) != 0 ? KR70_TOOLBAR_SEPARATOR_WIDTH : KR70_TOOLBAR_BUTTON_WIDTH;
    }
    const TBBUTTON& button = m_buttons[index];
    int width = (button.fsStyle & BTNS_SEP) != 0 ? KR70_TOOLBAR_SEPARATOR_WIDTH : KR70_TOOLBAR_BUTTON_WIDTH;
    // A hidden button keeps its place in the order but gets an empty rectangle.
    if ((button.fsState & TBSTATE_HIDDEN) != 0)
        width = 0;
    return RECT{left, 2, left + width, 2 + KR70_TOOLBAR_BUTTON_HEIGHT};
}

int Toolbar::ButtonAt(LPARAM lParam) const
{
    const POINT pt = ParamPoint(lParam);
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
    {
        const RECT r = ButtonRect(i);
        // The right and bottom edges are excluded, so neighbours never share a point and the
        // zero-width rectangle of a hidden button matches nothing. A separator is found but
        // reported as -1, like empty space.
        if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom)
            return (m_buttons[i].fsStyle & BTNS_SEP) != 0 ? -1 : static_cast<int>(i);
    }
    return -1;
}

// An index past the end appends. The tooltip is not updated here, which lets a caller insert
// several buttons and call UpdateTools once.
bool Toolbar::Insert(std::size_t index, const TBBUTTON& button)
{
    if (index > m_buttons.size())
        index = m_buttons.size();
    m_buttons.insert(m_buttons.begin() + static_cast<std::ptrdiff_t>(index), button);
    return true;
}

// The tooltip's tools follow the buttons: one callback tool per visible
// button, over the button's rectangle.
void Toolbar::UpdateTools()
{
    if (m_toolTip == nullptr)
        return;
    // The old tools are removed by the ids noted last time, because m_buttons has already changed
    // and may no longer contain them. If one of them has its tip up, deleting it hides the tip.
    for (int id : m_toolIds)
    {
        TOOLINFOW info{};
        info.cbSize = sizeof(info);
        info.hwnd = Window();
        info.uId = static_cast<UINT_PTR>(id);
        ::SendMessageW(m_toolTip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    }
    m_toolIds.clear();
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
    {
        const TBBUTTON& button = m_buttons[i];
        if ((button.fsStyle & BTNS_SEP) != 0 || (button.fsState & TBSTATE_HIDDEN) != 0)
            continue;
        TOOLINFOW info{};
        info.cbSize = sizeof(info);
        info.hwnd = Window();
        // The command id serves as the tool id, and so comes back as wParam and idFrom in the
        // tooltip's notifications. Buttons that share an id also share one tool, which ends up
        // with the last one's rectangle.
        info.uId = static_cast<UINT_PTR>(button.idCommand);
        info.rect = ButtonRect(i);
        info.lpszText = LPSTR_TEXTCALLBACKW;
        ::SendMessageW(m_toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
        m_toolIds.push_back(button.idCommand);
    }
}

// The tooltip finds the tool from the message's window and lParam, so both must be the toolbar's
// own, with client coordinates.
void Toolbar::RelayToToolTip(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_toolTip == nullptr)
        return;
    MSG msg{Window(), message, wParam, lParam, ::GetTickCount(), ParamPoint(lParam)};
    ::SendMessageW(m_toolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

void Toolbar::Click(int index)
{
    TBBUTTON& button = m_buttons[static_cast<std::size_t>(index)];
    // Toggled before WM_COMMAND, so a parent that asks TB_ISBUTTONCHECKED in its handler gets the
    // new state.
    if ((button.fsStyle & BTNS_CHECK) != 0)
        button.fsState ^= TBSTATE_CHECKED;
    // The button is not used once the message is sent, because the parent may insert or delete
    // buttons and so invalidate the reference.
    const int command = button.idCommand;
    HWND parent = ParentOf(Window());
    // The cast to WORD keeps the high word, the notification code, at 0: an id of -1 arrives as
    // 65535.
    if (parent != nullptr)
        ::SendMessageW(parent, WM_COMMAND, static_cast<WPARAM>(static_cast<WORD>(command)),
                       reinterpret_cast<LPARAM>(Window()));
}

// Returns the pool index of the first string added, or -1 on failure. A nonzero wParam is a module
// whose string resource lParam becomes one entry; otherwise lParam points to a list. With two
// strings in the pool, "Open\0Save\0\0" returns 2 and puts "Open" at 2 and "Save" at 3.
LRESULT Toolbar::AddStrings(WPARAM wParam, LPARAM lParam)
{
    const int first = static_cast<int>(m_strings.size());
    if (wParam != 0)
    {
        WCHAR buffer[1024];
        const int length = ::LoadStringW(reinterpret_cast<HINSTANCE>(wParam), static_cast<UINT>(lParam), buffer, 1024);
        if (length <= 0)
            return -1;
        m_strings.emplace_back(buffer, static_cast<std::size_t>(length));
        return first;
    }
    if (lParam == 0)
        return -1;
    // A list of strings, each terminated, the list by an empty string.
    for (const WCHAR* p = reinterpret_cast<const WCHAR*>(lParam); *p != 0;)
    {
        std::u16string text(p);
        // Steps over the text and its terminator; landing on another terminator ends the list. An
        // empty list adds nothing and still returns the index the next string would get.
        p += text.size() + 1;
        m_strings.push_back(std::move(text));
    }
    return first;
}

LRESULT Toolbar::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_CREATE: {
        // The style is looked at only here, so setting TBSTYLE_TOOLTIPS after creation does not
        // produce a tooltip.
        const LONG_PTR style = ::GetWindowLongPtrW(Window(), GWL_STYLE);
        if ((style & static_cast<LONG_PTR>(TBSTYLE_TOOLTIPS)) != 0)
            m_toolTip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, Window(), nullptr,
                                          nullptr, nullptr);
        SetBarHeight(Window(), KR70_TOOLBAR_HEIGHT);
        return 0;
    }
    case WM_SIZE:
        return 0;
    case WM_NOTIFY: {
        // The tooltip's questions go to the toolbar's parent.
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        // The separate null test matters for a toolbar without a tooltip, where a header with a
        // null hwndFrom would otherwise compare equal.
        if (header == nullptr || header->hwndFrom != m_toolTip || m_toolTip == nullptr)
            return 0;
        HWND parent = ParentOf(Window());
        // The structure is passed on by the same pointer, so the text the parent writes into it
        // reaches the tooltip directly.
        return parent == nullptr ? 0 : ::SendMessageW(parent, WM_NOTIFY, wParam, lParam);
    }
    case TB_BUTTONSTRUCTSIZE:
        m_structSize = static_cast<UINT>(wParam);
        return 0;
    case TB_SETIMAGELIST: {
        HIMAGELIST previous = m_images;
        m_images = reinterpret_cast<HIMAGELIST>(lParam);
        return reinterpret_cast<LRESULT>(previous);
    }
    case TB_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(m_images);
    case TB_ADDSTRINGW:
        return AddStrings(wParam, lParam);
    // wParam packs the buffer size in characters in the low word and the string index in the high
    // word. Without a buffer or size the reply is the length without the terminator, so a caller
    // must allocate one character more.
    case TB_GETSTRINGW: {
        const int capacity = LowWord(wParam);
        const int index = HighWord(wParam);
        if (index < 0 || static_cast<std::size_t>(index) >= m_strings.size())
            return -1;
        const std::u16string& text = m_strings[static_cast<std::size_t>(index)];
        if (lParam == 0 || capacity == 0)
            return static_cast<LRESULT>(text.size());
        return CopyToBuffer(text, reinterpret_cast<LPWSTR>(lParam), capacity);
    }
    case TB_ADDBUTTONSW:
    case TB_INSERTBUTTONW: {
        if (lParam == 0)
            return FALSE;
        const auto* buttons = reinterpret_cast<const TBBUTTON*>(lParam);
        if (message == TB_INSERTBUTTONW)
        {
            const int at = static_cast<int>(wParam);
            // A negative position, such as -1, appends.
            Insert(at < 0 ? m_buttons.size() : static_cast<std::size_t>(at), buttons[0]);
        }
        else
        {
            for (WPARAM i = 0; i < wParam; ++i)
                Insert(m_buttons.size(), buttons[i]);
        }
        // Done once for the whole batch, after the last button has its final place.
        UpdateTools();
        return TRUE;
    }
    case TB_DELETEBUTTON: {
        // wParam is a position here, not a command id. It is unsigned, so a -1 from the caller
        // becomes a huge value and is refused by the same test.
        if (wParam >= m_buttons.size())
            return FALSE;
        m_buttons.erase(m_buttons.begin() + static_cast<std::ptrdiff_t>(wParam));
        if (m_pressed == static_cast<int>(wParam))
            m_pressed = -1;
        UpdateTools();
        return TRUE;
    }
    case TB_GETBUTTON: {
        if (wParam >= m_buttons.size() || lParam == 0)
            return FALSE;
        *reinterpret_cast<TBBUTTON*>(lParam) = m_buttons[wParam];
        return TRUE;
    }
    case TB_BUTTONCOUNT:
        return static_cast<LRESULT>(m_buttons.size());
    case TB_COMMANDTOINDEX:
        return IndexOf(static_cast<int>(wParam));
    case TB_GETITEMRECT: {
        if (wParam >= m_buttons.size() || lParam == 0)
            return FALSE;
        *reinterpret_cast<RECT*>(lParam) = ButtonRect(wParam);
        return TRUE;
    }
    case TB_GETTOOLTIPS:
        return reinterpret_cast<LRESULT>(m_toolTip);
    case TB_AUTOSIZE:
        return 0;
    case TB_ENABLEBUTTON:
    case TB_CHECKBUTTON:
    case TB_PRESSBUTTON:
    case TB_HIDEBUTTON: {
        // These messages name the button by command id, so a separator cannot be reached through
        // them.
        const int index = IndexOf(static_cast<int>(wParam));
        if (index < 0)
            return FALSE;
        const BYTE bit = message == TB_ENABLEBUTTON  ? TBSTATE_ENABLED
                         : message == TB_CHECKBUTTON ? TBSTATE_CHECKED
                         : message == TB_PRESSBUTTON ? TBSTATE_PRESSED
                                                     : TBSTATE_HIDDEN;
        BYTE& state = m_buttons[static_cast<std::size_t>(index)].fsState;
        const BYTE before = state;
        // Just the one bit changes. For TB_HIDEBUTTON a nonzero value hides the button and zero
        // shows it again.
        state = LowWord(static_cast<WPARAM>(lParam)) != 0 ? static_cast<BYTE>(state | bit)
                                                          : static_cast<BYTE>(state & ~bit);
        // Hiding or showing moves the buttons to the right of this one, so the tools need new
        // rectangles. The other bits do not affect geometry, and an unchanged state would rebuild
        // the tools for nothing.
        if (message == TB_HIDEBUTTON && state != before)
            UpdateTools();
        return TRUE;
    }
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED:
    case TB_ISBUTTONPRESSED:
    case TB_ISBUTTONHIDDEN: {
        const int index = IndexOf(static_cast<int>(wParam));
        if (index < 0)
            return 0;
        const BYTE bit = message == TB_ISBUTTONENABLED   ? TBSTATE_ENABLED
                         : message == TB_ISBUTTONCHECKED ? TBSTATE_CHECKED
                         : message == TB_ISBUTTONPRESSED ? TBSTATE_PRESSED
                                                         : TBSTATE_HIDDEN;
        // The reply is the bit itself, not 1: an enabled button gives 4, the value of
        // TBSTATE_ENABLED. Callers should test for nonzero.
        return m_buttons[static_cast<std::size_t>(index)].fsState & bit;
    }
    case TB_GETSTATE: {
        const int index = IndexOf(static_cast<int>(wParam));
        // -1 tells an unknown command apart from a button whose state is 0.
        return index < 0 ? -1 : m_buttons[static_cast<std::size_t>(index)].fsState;
    }
    case TB_SETSTATE: {
        const int index = IndexOf(static_cast<int>(wParam));
        if (index < 0)
            return FALSE;
        // Replaces the whole state byte, so bits missing from the new value are cleared: sending
        // only TBSTATE_CHECKED also disables the button. The hidden bit may change with it, hence
        // the update of the tools.
        m_buttons[static_cast<std::size_t>(index)].fsState = static_cast<BYTE>(LowWord(static_cast<WPARAM>(lParam)));
        UpdateTools();
        return TRUE;
    }

    case WM_MOUSEMOVE:
        RelayToToolTip(message, wParam, lParam);
        return 0;
    // The second press of a double click arrives as WM_LBUTTONDBLCLK; treating it as a press makes
    // two fast clicks send two commands.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // Relayed first, because hiding the tip notifies the parent, which may change the buttons;
        // the hit test must see the result.
        RelayToToolTip(message, wParam, lParam);
        const int index = ButtonAt(lParam);
        // Forgets any earlier press, so one on a separator, a disabled button or empty space
        // cannot be completed by a later release.
        m_pressed = -1;
        if (index >= 0 && (m_buttons[static_cast<std::size_t>(index)].fsState & TBSTATE_ENABLED) != 0)
        {
            m_pressed = index;
            m_buttons[static_cast<std::size_t>(index)].fsState |= TBSTATE_PRESSED;
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        RelayToToolTip(message, wParam, lParam);
        const int pressed = m_pressed;
        // Cleared before Click, whose WM_COMMAND may bring further mouse messages into Handle
        // while this one is still running.
        m_pressed = -1;
        // The parent may have removed buttons between press and release, so the remembered index
        // is checked against the present count.
        if (pressed < 0 || static_cast<std::size_t>(pressed) >= m_buttons.size())
            return 0;
        m_buttons[static_cast<std::size_t>(pressed)].fsState &= static_cast<BYTE>(~TBSTATE_PRESSED);
        // Moving off the button before the release cancels the click, and so does disabling the
        // button while it is held down.
        if (ButtonAt(lParam) == pressed && (m_buttons[static_cast<std::size_t>(pressed)].fsState & TBSTATE_ENABLED) != 0)
            Click(pressed);
        return 0;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        RelayToToolTip(message, wParam, lParam);
        return 0;
    default:
        return ::DefWindowProcW(Window(), message, wParam, lParam);
    }
}

// Copies each button with its rectangle and tip text, so the result stays usable after the toolbar
// changes.
std::vector<Kr70ToolbarButtonState> Toolbar::State() const
{
    std::vector<Kr70ToolbarButtonState> out;
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
    {
        const TBBUTTON& button = m_buttons[i];
        std::u16string tip;
        // dwData is taken as an index into the string pool. With four strings, 3 gives the last
        // one, while 4 or more gives an empty tip; the raw value is reported either way.
        if (button.dwData < m_strings.size())
            tip = m_strings[button.dwData];
        out.push_back(Kr70ToolbarButtonState{button.idCommand, button.iBitmap, button.fsState, button.fsStyle,
                                             button.dwData, std::move(tip), ButtonRect(i)});
    }
    return out;
}

// Writes one line per button in bar order. Enabled and visible are taken as normal and left out,
// so only "disabled" and "hidden" appear.
void Toolbar::Dump(Kr70ControlDump& dump) const
{
    dump.words = u"buttons=" + Number(static_cast<long long>(m_buttons.size()));
    for (const Kr70ToolbarButtonState& button : State())
    {
        if ((button.style & BTNS_SEP) != 0)
        {
            dump.lines.push_back(u"* separator");
            continue;
        }
        std::u16string line = u"* #" + Number(button.command) + u" image=" + Number(button.image);
        if ((button.style & BTNS_CHECK) != 0)
            line += u" check";
        if ((button.state & TBSTATE_CHECKED) != 0)
            line += u" checked";
        if ((button.state & TBSTATE_ENABLED) == 0)
            line += u" disabled";
        if ((button.state & TBSTATE_HIDDEN) != 0)
            line += u" hidden";
        if (!button.tip.empty())
            line += u" tip=" + Quoted(button.tip);
        dump.lines.push_back(std::move(line));
    }
}

} // namespace kr70::controls

// An empty result means either a window that is no Toolbar or a toolbar without buttons.
std::vector<Kr70ToolbarButtonState> Kr70GetToolbarButtons(HWND toolbar)
{
    const auto* control = kr70::controls::FindControlOf<kr70::controls::Toolbar>(toolbar);
    return control == nullptr ? std::vector<Kr70ToolbarButtonState>{} : control->State();
}

// Gives null for a window that is no Toolbar, so callers must check before sending messages to the
// result.
HWND Kr70GetToolbarToolTip(HWND toolbar)
{
    const auto* control = kr70::controls::FindControlOf<kr70::controls::Toolbar>(toolbar);
    return control == nullptr ? nullptr : control->ToolTipWindow();
}
