// The IP address input: four "Edit" children side by side, each taking up to
// three digits. A digit that fills a field, or a "." typed into a non-empty
// field, moves the focus to the next field (its text selected); other
// printable characters are dropped. IPM_GETADDRESS packs the fields (a blank
// field reads 0, a number above 255 reads 255) and answers how many are not
// blank; IPM_SETADDRESS writes all four. The address window passes its
// fields' notifications on to its parent as its own WM_COMMAND; focusing it
// focuses the first field.
#include "Platform/Windows/Controls/IpAddress.h"

#include "Platform/WinInspect.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace kr70::controls
{
namespace
{

std::atomic<WNDPROC> g_editProc{nullptr};

bool IsField(HWND hwnd)
{
    return FindControlOf<IpAddress>(ParentOf(hwnd)) != nullptr;
}

LRESULT CALLBACK FieldProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC edit = g_editProc.load();
    if (edit == nullptr)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_CHAR && IsField(hwnd))
    {
        const auto c = static_cast<char16_t>(wParam);
        if (c >= u'0' && c <= u'9')
        {
            const LRESULT result = CallWindowProcW(edit, hwnd, message, wParam, lParam);
            if (IsWindow(hwnd) && Kr70GetWindowText(hwnd).size() >= 3)
            {
                if (HWND next = IpAddress::NextField(hwnd))
                {
                    SetFocus(next);
                    SendMessageW(next, EM_SETSEL, 0, -1);
                }
            }
            return result;
        }
        if (c == u'.' || c == u' ')
        {
            if (!Kr70GetWindowText(hwnd).empty())
            {
                if (HWND next = IpAddress::NextField(hwnd))
                {
                    SetFocus(next);
                    SendMessageW(next, EM_SETSEL, 0, -1);
                }
            }
            return 0;
        }
        if (c >= 0x20)
            return 0; // not a digit
    }
    return CallWindowProcW(edit, hwnd, message, wParam, lParam);
}

std::u16string Digits(int value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

} // namespace

IpAddress::IpAddress(HWND hwnd) : CommonControl(hwnd) {}

HWND IpAddress::NextField(HWND field)
{
    IpAddress* address = FindControlOf<IpAddress>(ParentOf(field));
    if (address == nullptr)
        return nullptr;
    for (int i = 0; i + 1 < FieldCount; ++i)
    {
        if (address->m_fields[i] == field)
            return address->m_fields[i + 1];
    }
    return nullptr;
}

void IpAddress::CreateFields()
{
    for (int i = 0; i < FieldCount; ++i)
    {
        HWND field = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, Window(),
                                     reinterpret_cast<HMENU>(static_cast<LONG_PTR>(i)), nullptr, nullptr);
        if (field == nullptr)
            continue;
        SendMessageW(field, EM_LIMITTEXT, 3, 0);
        const auto previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FieldProc)));
        if (previous != &FieldProc)
            g_editProc.store(previous);
        m_fields[i] = field;
    }
    LayOut();
}

void IpAddress::LayOut()
{
    RECT client{};
    GetClientRect(Window(), &client);
    const int width = (client.right - client.left) / FieldCount;
    for (int i = 0; i < FieldCount; ++i)
    {
        if (m_fields[i] != nullptr)
            MoveWindow(m_fields[i], i * width, 0, std::max(0, width - 4), client.bottom - client.top, TRUE);
    }
}

int IpAddress::FieldValue(int index, bool& blank) const
{
    const std::u16string text = m_fields[index] != nullptr ? Kr70GetWindowText(m_fields[index]) : std::u16string();
    blank = text.empty();
    int value = 0;
    for (char16_t c : text)
    {
        if (c < u'0' || c > u'9')
            break;
        value = std::min(255, value * 10 + (c - u'0'));
    }
    return value;
}

LRESULT IpAddress::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_CREATE: CreateFields(); return 0;
    case WM_SIZE: LayOut(); return 0;
    case WM_SETFOCUS:
        if (m_fields[0] != nullptr)
            SetFocus(m_fields[0]);
        return 0;
    case WM_SETFONT:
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
                EnableWindow(field, wParam ? TRUE : FALSE);
        }
        return 0;
    case WM_COMMAND:
        if (HWND parent = ParentOf(Window()))
            return SendMessageW(parent, WM_COMMAND,
                                MAKEWPARAM(static_cast<WORD>(ControlIdOf(Window())), HIWORD(wParam)),
                                reinterpret_cast<LPARAM>(Window()));
        return 0;
    case IPM_CLEARADDRESS:
        for (HWND field : m_fields)
        {
            if (field != nullptr)
                SetWindowTextW(field, u"");
        }
        return 0;
    case IPM_SETADDRESS:
    {
        const auto address = static_cast<DWORD>(lParam);
        const BYTE parts[FieldCount] = {FIRST_IPADDRESS(address), SECOND_IPADDRESS(address),
                                        THIRD_IPADDRESS(address), FOURTH_IPADDRESS(address)};
        for (int i = 0; i < FieldCount; ++i)
        {
            if (m_fields[i] != nullptr)
                SetWindowTextW(m_fields[i], Digits(parts[i]).c_str());
        }
        return TRUE;
    }
    case IPM_GETADDRESS:
    {
        DWORD address = 0;
        int filled = 0;
        for (int i = 0; i < FieldCount; ++i)
        {
            bool blank = true;
            address = (address << 8) | static_cast<DWORD>(FieldValue(i, blank));
            filled += blank ? 0 : 1;
        }
        if (auto* out = reinterpret_cast<DWORD*>(lParam))
            *out = address;
        return filled;
    }
    case IPM_SETFOCUS:
        if (wParam < FieldCount && m_fields[wParam] != nullptr)
        {
            SetFocus(m_fields[wParam]);
            SendMessageW(m_fields[wParam], EM_SETSEL, 0, -1);
        }
        return 0;
    case IPM_ISBLANK:
        for (int i = 0; i < FieldCount; ++i)
        {
            bool blank = true;
            FieldValue(i, blank);
            if (!blank)
                return FALSE;
        }
        return TRUE;
    default: return DefWindowProcW(Window(), message, wParam, lParam);
    }
}

void IpAddress::Dump(Kr70ControlDump& dump) const
{
    std::u16string text;
    for (int i = 0; i < FieldCount; ++i)
    {
        bool blank = true;
        const int value = FieldValue(i, blank);
        if (i > 0)
            text += u".";
        if (!blank)
            text += Digits(value);
    }
    dump.words = u"value=" + Quoted(text);
}

} // namespace kr70::controls
