// The status bar ("msctls_statusbar32"): parts given by their right edges
// (-1: to the bar's right border), each with a text and its drawing type, a
// tip text and an icon (the handle is kept, not copied, as the caller keeps
// it alive). The bar starts with one part. Fixed borders and height:
// KR70_STATUSBAR_BORDER_X/Y, KR70_STATUSBAR_GAP, KR70_STATUSBAR_HEIGHT.
// With SBARS_TOOLTIPS the bar has its own tooltip with one tool per part; it
// shows a part's tip text when the part has no text (an icon-only part).
#include "Platform/Windows/Controls/StatusBar.h"

#include "Platform/WinResource.h"

#include <algorithm>

namespace kr70::controls
{

// Models a row of parts in m_panes, which starts with one part and never becomes empty. The SB_
// messages read and write the parts by index through PaneAt, and an index out of range is answered
// with a failure or ignored. PaneRect works out a part's place from the stored edges, and
// UpdateTools must run after the edges or the bar's size change so that the tooltip's areas
// follow. Tip texts are fetched only when the tooltip asks through WM_NOTIFY.
StatusBar::StatusBar(HWND hwnd) : CommonControl(hwnd), m_panes(1)
{
    m_panes[0].right = -1;
}

StatusBar::Pane* StatusBar::PaneAt(WPARAM index)
{
    // The pointer goes into the vector, so it must not be kept past a message: SB_SETPARTS may
    // move or drop the parts.
    return index < m_panes.size() ? &m_panes[index] : nullptr;
}

RECT StatusBar::PaneRect(std::size_t index) const
{
    // Only right edges are stored, so a part begins one gap after the one before: with edges 100
    // and 250, part 1 runs from 100 plus the gap to 250.
    const int left = index == 0 ? 0 : m_panes[index - 1].right + KR70_STATUSBAR_GAP;
    int right = m_panes[index].right;
    if (right < 0)
        right = ClientWidthOf(Window());
    // A bar narrower than the part's left edge gives a part of zero width, not a negative one.
    return RECT{left, KR70_STATUSBAR_BORDER_Y, std::max(left, right), KR70_STATUSBAR_HEIGHT - KR70_STATUSBAR_BORDER_Y};
}

void StatusBar::UpdateTools()
{
    if (m_toolTip == nullptr)
        return;
    // Runs over the larger of the old and new counts: going from 5 parts to 3, tools 0 to 2 are
    // set again and 3 and 4 are deleted.
    for (std::size_t i = 0; i < std::max(m_toolCount, m_panes.size()); ++i)
    {
        TOOLINFOW info{};
        info.cbSize = sizeof(info);
        info.hwnd = Window();
        // The part's index is the tool's id, and it comes back as idFrom when the tooltip asks for
        // the text.
        info.uId = i;
        if (i >= m_panes.size())
        {
            ::SendMessageW(m_toolTip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
            continue;
        }
        info.rect = PaneRect(i);
        // The text is asked for at each showing, so a changed text or tip needs no call to
        // UpdateTools.
        info.lpszText = LPSTR_TEXTCALLBACKW;
        ::SendMessageW(m_toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)); // replaces the part's tool
    }
    m_toolCount = m_panes.size();
}

void StatusBar::RelayToToolTip(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_toolTip == nullptr)
        return;
    // The tools are added without TTF_SUBCLASS, so the tooltip learns of the mouse over the bar
    // only through these relayed messages.
    MSG msg{Window(), message, wParam, lParam, ::GetTickCount(), ParamPoint(lParam)};
    ::SendMessageW(m_toolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

LRESULT StatusBar::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_CREATE:
        // The style is looked at only on creation. Without it m_toolTip stays null, and
        // UpdateTools and RelayToToolTip return at once.
        if ((::GetWindowLongPtrW(Window(), GWL_STYLE) & static_cast<LONG_PTR>(SBARS_TOOLTIPS)) != 0)
            m_toolTip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, Window(), nullptr, nullptr,
                                          nullptr);
        SetBarHeight(Window(), KR70_STATUSBAR_HEIGHT);
        UpdateTools();
        return 0;
    case WM_SIZE:
        // A part with the edge -1 ends at the client width, so its tool area changes with the
        // bar's size.
        UpdateTools();
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        RelayToToolTip(message, wParam, lParam);
        return 0;
    case WM_NOTIFY: {
        // The tooltip asks for a part's tip: shown only for a part without text.
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        // Only a text request from the bar's own tooltip is answered.
        if (header == nullptr || m_toolTip == nullptr || header->hwndFrom != m_toolTip ||
            header->code != TTN_GETDISPINFOW)
            return 0;
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
        const Pane* pane = PaneAt(header->idFrom);
        // Cleared first, so a part that has a text, or an id with no part, answers with an empty
        // tip.
        info->szText[0] = 0;
        if (pane != nullptr && pane->text.empty())
            CopyToBuffer(pane->tip, info->szText, 80);
        info->lpszText = info->szText;
        return 0;
    }
    case SB_SETPARTS: {
        // Refusing 0 keeps at least one part. Nothing is changed before all three tests pass.
        if (wParam == 0 || wParam > static_cast<WPARAM>(KR70_STATUSBAR_MAX_PARTS) || lParam == 0)
            return FALSE;
        const int* edges = reinterpret_cast<const int*>(lParam);
        // Parts that remain keep their text, tip and icon; new ones start out with the defaults
        // and removed ones lose everything.
        m_panes.resize(wParam);
        for (WPARAM i = 0; i < wParam; ++i)
            m_panes[i].right = edges[i];
        UpdateTools();
        return TRUE;
    }
    case SB_GETPARTS: {
        if (lParam != 0)
        {
            auto* edges = reinterpret_cast<int*>(lParam);
            // Copies no more edges than the caller has room for or the bar has parts. The result
            // is the full number of parts either way, so a call with a null lParam just counts.
            for (WPARAM i = 0; i < wParam && i < m_panes.size(); ++i)
                edges[i] = m_panes[i].right;
        }
        return static_cast<LRESULT>(m_panes.size());
    }
    case SB_GETBORDERS: {
        if (lParam == 0)
            return FALSE;
        auto* borders = reinterpret_cast<int*>(lParam);
        borders[0] = KR70_STATUSBAR_BORDER_X;
        borders[1] = KR70_STATUSBAR_BORDER_Y;
        borders[2] = KR70_STATUSBAR_GAP;
        return TRUE;
    }
    case SB_SETMINHEIGHT:
        return 0;
    case SB_SIMPLE:
        // The mode is only remembered, and shows up in Dump; the parts stay as they are.
        m_simple = wParam != 0;
        return 0;
    case SB_GETRECT: {
        if (PaneAt(wParam) == nullptr || lParam == 0)
            return FALSE;
        *reinterpret_cast<RECT*>(lParam) = PaneRect(wParam);
        return TRUE;
    }
    case SB_SETTEXTW: {
        // The low byte is the part and the next byte its drawing type: 0x0102 sets part 2 with
        // type 0x0100.
        Pane* pane = PaneAt(wParam & 0xFF);
        if (pane == nullptr)
            return FALSE;
        pane->text = CopyText(reinterpret_cast<LPCWSTR>(lParam));
        pane->type = static_cast<UINT>(wParam & 0xFF00);
        return TRUE;
    }
    case SB_GETTEXTLENGTHW:
    case SB_GETTEXTW: {
        Pane* pane = PaneAt(wParam & 0xFF);
        if (pane == nullptr)
            return 0;
        // The size passed here comes from the text, not from the caller, whose buffer must hold
        // the length and the final null; SB_GETTEXTLENGTHW gives that length beforehand.
        if (message == SB_GETTEXTW)
            CopyToBuffer(pane->text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(pane->text.size()) + 1);
        // Length in the low word, type in the high word: 5 characters with type 0x0100 give
        // 0x01000005.
        return static_cast<LRESULT>((pane->text.size() & 0xFFFF) | (static_cast<std::size_t>(pane->type) << 16));
    }
    case SB_SETTIPTEXTW: {
        Pane* pane = PaneAt(wParam);
        if (pane == nullptr)
            return 0;
        pane->tip = CopyText(reinterpret_cast<LPCWSTR>(lParam));
        return 0;
    }
    case SB_GETTIPTEXTW: {
        // Here wParam carries two values, the part in the low word and the buffer's size in the
        // high word.
        Pane* pane = PaneAt(LowWord(wParam));
        if (pane != nullptr)
            CopyToBuffer(pane->tip, reinterpret_cast<LPWSTR>(lParam), HighWord(wParam));
        return 0;
    }
    case SB_SETICON: {
        Pane* pane = PaneAt(wParam);
        if (pane == nullptr)
            return FALSE;
        pane->icon = reinterpret_cast<HICON>(lParam);
        // The resource id is looked up while the icon is being set, so State and Dump need not ask
        // the handle later. No icon is -1.
        pane->iconId = pane->icon == nullptr ? -1 : Kr70GetIconResourceId(pane->icon);
        return TRUE;
    }
    case SB_GETICON: {
        Pane* pane = PaneAt(wParam);
        return pane == nullptr ? 0 : reinterpret_cast<LRESULT>(pane->icon);
    }
    default:
        return ::DefWindowProcW(Window(), message, wParam, lParam);
    }
}

std::vector<Kr70StatusPaneState> StatusBar::State() const
{
    std::vector<Kr70StatusPaneState> out;
    for (const Pane& pane : m_panes)
        out.push_back(Kr70StatusPaneState{pane.right, pane.text, pane.tip, pane.icon, pane.iconId});
    return out;
}

void StatusBar::Dump(Kr70ControlDump& dump) const
{
    dump.words = u"parts=" + Number(static_cast<long long>(m_panes.size()));
    if (m_simple)
        dump.words += u" simple";
    for (const Pane& pane : m_panes)
    {
        std::u16string line = u"| " + Quoted(pane.text) + u" right=" + Number(pane.right);
        // A negative id, as a part without an icon has, is left out of the line.
        if (pane.iconId >= 0)
            line += u" icon=" + Number(pane.iconId);
        if (!pane.tip.empty())
            line += u" tip=" + Quoted(pane.tip);
        dump.lines.push_back(std::move(line));
    }
}

} // namespace kr70::controls

std::vector<Kr70StatusPaneState> Kr70GetStatusPanes(HWND statusBar)
{
    // The panes come back as copies, so later messages to the bar don't change them; when no
    // status bar is found the result is empty.
    const auto* control = kr70::controls::FindControlOf<kr70::controls::StatusBar>(statusBar);
    return control == nullptr ? std::vector<Kr70StatusPaneState>{} : control->State();
}
