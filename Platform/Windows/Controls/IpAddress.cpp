// The IP address control: four EDIT fields under one window (see
// Platform/CommCtrl.h). Each field's characters pass through a filter of
// ours in front of the edit's own procedure.
#include "Platform/Windows/Controls/IpAddress.h"

#include <string>

namespace kr70::controls
{
namespace
{

// Builds an address entry out of four edit windows and keeps no address of its own: the value is
// read from the fields' texts when it is asked for. Typed characters pass FieldProc, which moves
// the focus on. The edits' notifications reach Handle as WM_COMMAND and go on to FieldCommand,
// which marks changes, applies the range when a field loses the focus and tells the parent. A
// field's control id, its place in m_fields and its byte in the address, highest first, are the
// same number 0 to 3.
WNDPROC EditProc()
{
    // Looked up once, on the first call, and kept. A null result is kept too, and FieldProc then
    // falls back to DefWindowProcW.
    static const WNDPROC proc = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        return GetClassInfoExW(nullptr, u"Edit", &wc) ? wc.lpfnWndProc : nullptr;
    }();
    return proc;
}

HWND NextField(HWND field)
{
    HWND control = ParentOf(field);
    const int id = static_cast<int>(ControlIdOf(field));
    // The last field, id 3, has no next one, so the focus stays there.
    return id < 3 ? GetDlgItem(control, id + 1) : nullptr;
}

// Digits go in (a third one moves on), "." and space move on, control characters (Backspace,
// the clipboard's Ctrl keys) go to the edit; anything else is refused.
LRESULT CALLBACK FieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC edit = EditProc();
    if (edit == nullptr)
        return DefWindowProcW(field, message, wParam, lParam);
    if (message == WM_CHAR)
    {
        const auto c = static_cast<char16_t>(wParam);
        if (c == u'.' || c == u' ')
        {
            // An empty field does not move on, so a second "." typed right after a jump into an
            // empty field is swallowed and skips nothing.
            if (HWND next = NextField(field); next != nullptr && GetWindowTextLengthW(field) > 0)
            {
                SetFocus(next);
                // Selects the whole text, so the next digit typed replaces the old value.
                SendMessageW(next, EM_SETSEL, 0, -1);
            }
            return 0;
        }
        if (c >= u'0' && c <= u'9')
        {
            // The edit takes the digit first, because the test below needs the length and caret
            // that result from it.
            const LRESULT result = CallWindowProcW(edit, field, message, wParam, lParam);
            DWORD start = 0;
            SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
            // Both the length and the caret count: typing 1 in front of "92" gives three digits
            // but leaves the caret at 1, so the focus stays for further editing.
            if (GetWindowTextLengthW(field) >= 3 && start >= 3)
            {
                if (HWND next = NextField(field))
                {
                    SetFocus(next);
                    SendMessageW(next, EM_SETSEL, 0, -1);
                }
            }
            return result;
        }
        if (c >= 0x20)
            return 0;
    }
    return CallWindowProcW(edit, field, message, wParam, lParam);
}

} // namespace

IpAddress::IpAddress(HWND hwnd) : CommonControl(hwnd) {}

void IpAddress::CreateFields()
{
    for (int i = 0; i < 4; ++i)
    {
        // The loop index becomes the control id, which NextField uses to find the neighbour. The
        // size is zero until Layout runs.
        m_fields[static_cast<std::size_t>(i)] =
            CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, Window(),
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(i)), nullptr, nullptr);
        if (HWND field = m_fields[static_cast<std::size_t>(i)])
        {
            SendMessageW(field, EM_LIMITTEXT, 3, 0);
            // The replaced procedure need not be saved, since FieldProc gets the edit's procedure
            // from the class.
            SetWindowLongPtrW(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FieldProc));
        }
    }
    Layout();
}

void IpAddress::Layout()
{
    RECT client{};
    GetClientRect(Window(), &client);
    // Whole pixels only: a client width of 102 gives four fields of 25 and leaves 2 pixels free at
    // the right.
    const int width = client.right / 4;
    for (int i = 0; i < 4; ++i)
    {
        if (HWND field = m_fields[static_cast<std::size_t>(i)])
            MoveWindow(field, i * width, 0, width, client.bottom, FALSE);
    }
}

int IpAddress::FieldIndex(HWND field) const
{
    for (int i = 0; i < 4; ++i)
    {
        // The null test matters because a field that couldn't be created is null in m_fields and
        // would otherwise match a null window, such as GetFocus returns when no window has the
        // focus.
        if (field != nullptr && m_fields[static_cast<std::size_t>(i)] == field)
            return i;
    }
    return -1;
}

int IpAddress::FieldValue(int index) const
{
    const std::u16string text = Kr70GetWindowText(m_fields[static_cast<std::size_t>(index)]);
    if (text.empty())
        return -1;
    int value = 0;
    for (char16_t c : text)
    {
        // The filter sees only WM_CHAR, so text set in another way can hold other characters; such
        // a field counts as blank.
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
        // Stops before a long text could overflow the int: "12345" ends as 1234, still above any
        // byte range.
        if (value > 999)
            break;
    }
    return value;
}

void IpAddress::SetField(int index, int value)
{
    const std::string digits = value < 0 ? std::string() : std::to_string(value);
    const std::u16string text(digits.begin(), digits.end());
    // Setting the text can make the edit send EN_CHANGE from inside the call. The flag keeps
    // FieldCommand from taking that for the user's change, though the parent is still told.
    m_setting = true;
    SetWindowTextW(m_fields[static_cast<std::size_t>(index)], text.c_str());
    m_setting = false;
}

void IpAddress::Forward(WORD code) const
{
    if (HWND parent = ParentOf(Window()))
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ControlIdOf(Window())), code),
                     reinterpret_cast<LPARAM>(Window()));
}

void IpAddress::FieldCommand(int index, WORD code)
{
    const auto i = static_cast<std::size_t>(index);
    switch (code)
    {
    case EN_CHANGE:
        if (!m_setting)
            m_changed[i] = true;
        Forward(EN_CHANGE);
        return;
    case EN_SETFOCUS:
        // The focus moving between the fields is no news to the parent, which gets EN_SETFOCUS
        // once, on the first entry.
        if (!m_inside)
        {
            m_inside = true;
            Forward(EN_SETFOCUS);
        }
        return;
    case EN_KILLFOCUS:
    {
        const int value = FieldValue(index);
        // With a range of 10 to 50, a 5 becomes 10 and a 60 becomes 50. A blank field, -1, passes
        // both tests and stays blank.
        int kept = value;
        if (value >= 0 && value < m_low[i])
            kept = m_low[i];
        else if (value > m_high[i])
            kept = m_high[i];
        if (kept != value)
            SetField(index, kept);
        // A value moved into the range is reported even when the user changed nothing, for
        // instance after a new range was set.
        if (m_changed[i] || kept != value)
        {
            m_changed[i] = false;
            NMIPADDRESS change{};
            change.hdr.code = IPN_FIELDCHANGED;
            change.iField = index;
            change.iValue = kept;
            Notify(change.hdr);
            // The parent may destroy the control while it handles the notification, so no member
            // may be used after that.
            if (!StillAlive())
                return;
        }
        // The visit ends only when none of the four fields has the focus; a step to a neighbour
        // keeps m_inside set.
        if (FieldIndex(GetFocus()) < 0)
        {
            m_inside = false;
            Forward(EN_KILLFOCUS);
        }
        return;
    }
    default:
        return;
    }
}

LRESULT IpAddress::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_CREATE: CreateFields(); return 0;
    case WM_SIZE: Layout(); return 0;
    case WM_SETFOCUS:
        if (m_fields[0] != nullptr)
            SetFocus(m_fields[0]);
        return 0;
    case WM_COMMAND:
    {
        const int index = FieldIndex(reinterpret_cast<HWND>(lParam));
        if (index >= 0)
            FieldCommand(index, HIWORD(wParam));
        return 0;
    }
    case IPM_CLEARADDRESS:
        for (int i = 0; i < 4; ++i)
            SetField(i, -1);
        return 0;
    case IPM_SETADDRESS:
    {
        const auto address = static_cast<DWORD>(lParam);
        // The highest byte goes to the first field: 0x01020304 fills in 1, 2, 3 and 4. The ranges
        // are not applied here, only when a field loses the focus.
        for (int i = 0; i < 4; ++i)
            SetField(i, static_cast<int>((address >> (8 * (3 - i))) & 0xFF));
        return TRUE;
    }
    case IPM_GETADDRESS:
    {
        DWORD address = 0;
        int filled = 0;
        for (int i = 0; i < 4; ++i)
        {
            const int value = FieldValue(i);
            if (value >= 0)
                ++filled;
            // Blank fields count as 0 and values above 255 as 255, so each stays within its byte.
            // With the second of 1, 2, 3, 4 blank the address is 0x01000304 and the result is 3,
            // the number of filled fields.
            address = (address << 8) | static_cast<DWORD>(value < 0 ? 0 : (value > 255 ? 255 : value));
        }
        if (auto* out = reinterpret_cast<DWORD*>(lParam))
            *out = address;
        return filled;
    }
    case IPM_ISBLANK:
        for (int i = 0; i < 4; ++i)
        {
            if (FieldValue(i) >= 0)
                return FALSE;
        }
        return TRUE;
    case IPM_SETRANGE:
    {
        if (wParam > 3)
            return FALSE;
        // The low byte is the lower bound and the next byte the upper one: 0x3205 means 5 to 50. A
        // reversed pair is refused, and a text already there is not checked until its field loses
        // the focus.
        const auto low = static_cast<BYTE>(lParam & 0xFF);
        const auto high = static_cast<BYTE>((lParam >> 8) & 0xFF);
        if (low > high)
            return FALSE;
        m_low[wParam] = low;
        m_high[wParam] = high;
        return TRUE;
    }
    case IPM_SETFOCUS:
    {
        // An index past the last field goes to the first one.
        const std::size_t index = wParam > 3 ? 0 : wParam;
        if (m_fields[index] != nullptr)
        {
            SetFocus(m_fields[index]);
            SendMessageW(m_fields[index], EM_SETSEL, 0, -1);
        }
        return 0;
    }
    case WM_SETFONT:
        // Kept only to answer WM_GETFONT; the fields do the drawing and get the font as well.
        m_font = reinterpret_cast<HFONT>(wParam);
        for (HWND field : m_fields)
        {
            if (field != nullptr)
                SendMessageW(field, WM_SETFONT, wParam, lParam);
        }
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(m_font);
    case WM_ENABLE:
        for (HWND field : m_fields)
        {
            if (field != nullptr)
                EnableWindow(field, static_cast<BOOL>(wParam));
        }
        return 0;
    default: return DefWindowProcW(Window(), message, wParam, lParam);
    }
}

void IpAddress::Dump(Kr70ControlDump& dump) const
{
    std::u16string text;
    for (int i = 0; i < 4; ++i)
    {
        if (i > 0)
            text += u".";
        if (m_fields[static_cast<std::size_t>(i)] != nullptr)
            text += Kr70GetWindowText(m_fields[static_cast<std::size_t>(i)]);
    }
    dump.words = u"value=" + Quoted(text);
}

} // namespace kr70::controls
