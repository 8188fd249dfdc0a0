// The tooltip control ("tooltips_class32"): tools by window (TTF_IDISHWND) or
// by rectangle of an owner window, with a copied text, a string resource or a
// callback text (TTN_GETDISPINFOW to the tool's owner window).
//
// The control sees the mouse only through TTM_RELAYEVENT. A relayed mouse
// move over a tool starts the initial delay (a window timer on the platform
// clock); when it ends the tip shows (TTN_SHOW to the owner), with the text
// the owner gives for a callback tool; a move off every tool, a button
// message, TTM_POP, deactivation or deleting the tool hides it (TTN_POP).
// Re-adding a tool of the same owner and id replaces it.
#include "Platform/Windows/Controls/ToolTip.h"

#include "Platform/WinResource.h"

#include <algorithm>
#include <cstddef>

namespace kr70::controls
{

// Holds the registered tools and one tip that is idle, pending or shown. Relay records each
// message it is handed, finds the tool under a mouse move and starts the timer; WM_TIMER leads to
// ShowPending, which fetches the text with TextOf and shows the window, and Pop ends either state.
// The pending and shown tools are remembered by owner and id, not by pointer, because
// notifications run the owner's code in the middle of these methods and that code may add or
// delete tools. ReadTool is the way tool records enter the list.
ToolTip::ToolTip(HWND hwnd) : CommonControl(hwnd)
{
}

// The size must be one of the three accepted layouts; otherwise the result is false and out is
// left untouched.
bool ToolTip::ReadTool(const TOOLINFOW* info, Tool& out) const
{
    if (info == nullptr || (info->cbSize != KR70_TOOLINFO_LEGACY_SIZE &&
                            info->cbSize != offsetof(TOOLINFOW, lpReserved) && info->cbSize != sizeof(TOOLINFOW)))
        return false;
    out.owner = info->hwnd;
    out.id = info->uId;
    out.flags = info->uFlags;
    out.rect = info->rect;
    out.instance = info->hinst;
    out.lParam = info->lParam;
    // Tested before the text pointer is used, because LPSTR_TEXTCALLBACKW is a marker value and
    // not an address.
    out.callback = info->lpszText == LPSTR_TEXTCALLBACKW;
    if (out.callback)
        out.text.clear();
    else if (info->lpszText != nullptr && IS_INTRESOURCE(info->lpszText))
    {
        WCHAR buffer[1024];
        // The string is loaded now, not when the tip shows. LoadStringW returns 0 for a missing
        // resource, which leaves the text empty, and ShowPending shows no tip for an empty text.
        const int length = ::LoadStringW(info->hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(info->lpszText)),
                                         buffer, 1024);
        out.text.assign(buffer, static_cast<std::size_t>(length));
    }
    else
        out.text = CopyText(info->lpszText);
    return true;
}

// Owner and id together identify a tool, so two owners may use the same id. The iterator dies with
// the next change of m_tools.
std::vector<ToolTip::Tool>::iterator ToolTip::FindTool(HWND owner, UINT_PTR id)
{
    return std::find_if(m_tools.begin(), m_tools.end(),
                        [&](const Tool& tool) { return tool.owner == owner && tool.id == id; });
}

// The first match in the order of the list wins when tools overlap. A TTF_IDISHWND tool covers its
// whole window and its rectangle is ignored; others need the message to come from their owner,
// with the point in that window's client coordinates.
const ToolTip::Tool* ToolTip::ToolAt(const MSG& msg) const
{
    const POINT pt = ParamPoint(msg.lParam);
    for (const Tool& tool : m_tools)
    {
        if ((tool.flags & TTF_IDISHWND) != 0)
        {
            if (reinterpret_cast<HWND>(tool.id) == msg.hwnd)
                return &tool;
        }
        else if (tool.owner == msg.hwnd && pt.x >= tool.rect.left && pt.x < tool.rect.right &&
                 pt.y >= tool.rect.top && pt.y < tool.rect.bottom)
        {
            return &tool;
        }
    }
    return nullptr;
}

void ToolTip::Relay(const MSG& msg)
{
    // Recorded before anything is filtered, so State also lists messages that hit no tool or came
    // while the control was inactive.
    m_relayed.push_back(msg);
    if (msg.message != WM_MOUSEMOVE)
    {
        // The range starts just after WM_MOUSEMOVE and takes in the button and wheel messages.
        // Other messages leave the tip alone.
        if (msg.message >= WM_LBUTTONDOWN && msg.message <= WM_MOUSELAST)
            Pop();
        return;
    }
    const Tool* tool = m_active ? ToolAt(msg) : nullptr;
    if (tool == nullptr)
    {
        Pop();
        return;
    }
    if (m_shown && m_shownOwner == tool->owner && m_shownId == tool->id)
        return;
    // The timer is not restarted while the mouse moves within the same tool, so small movements do
    // not put the tip off.
    if (m_pending && m_pendingOwner == tool->owner && m_pendingId == tool->id)
        return;
    // Copied out before Pop, whose TTN_POP lets the owner change the tool list and could leave the
    // pointer dangling.
    const HWND owner = tool->owner;
    const UINT_PTR id = tool->id;
    Pop();
    m_pending = true;
    m_pendingOwner = owner;
    m_pendingId = id;
    ::SetTimer(Window(), kShowTimer, m_initialDelay, nullptr);
}

// A plain tool answers with its stored text. For a callback tool the owner may fill szText, point
// lpszText at its own string, or give a string resource with hinst; an owner that changes nothing
// yields an empty text.
std::u16string ToolTip::TextOf(const Tool& tool)
{
    if (!tool.callback)
        return tool.text;
    NMTTDISPINFOW info{};
    info.hdr.hwndFrom = Window();
    info.hdr.idFrom = tool.id;
    info.hdr.code = TTN_GETDISPINFOW;
    info.lpszText = info.szText;
    info.uFlags = tool.flags;
    info.lParam = tool.lParam;
    if (tool.owner != nullptr)
        ::SendMessageW(tool.owner, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&info));
    // An answer that is itself the callback marker counts as no text, since there is nobody
    // further to ask.
    if (info.lpszText == nullptr || info.lpszText == LPSTR_TEXTCALLBACKW)
        return {};
    if (info.lpszText == info.szText)
    {
        // The search is bounded by the 80 characters of szText, so a text that fills the array
        // without a terminator is still read correctly.
        const WCHAR* end = std::find(info.szText, info.szText + 80, u'\0');
        return std::u16string(static_cast<const WCHAR*>(info.szText), end);
    }
    if (IS_INTRESOURCE(info.lpszText))
    {
        WCHAR buffer[1024];
        const int length = ::LoadStringW(info.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(info.lpszText)),
                                         buffer, 1024);
        return std::u16string(buffer, static_cast<std::size_t>(length));
    }
    return CopyText(info.lpszText);
}

// Window timers repeat, so the timer is stopped first to make this a single shot. A WM_TIMER
// already queued can still arrive after Pop has killed the timer; m_pending is false by then and
// nothing shows.
void ToolTip::ShowPending()
{
    ::KillTimer(Window(), kShowTimer);
    if (!m_pending)
        return;
    m_pending = false;
    const auto tool = FindTool(m_pendingOwner, m_pendingId);
    if (tool == m_tools.end() || !m_active)
        return;
    // A copy, because TextOf may send a message to the owner, and a change to m_tools there would
    // invalidate the iterator.
    const Tool copy = *tool;
    std::u16string text = TextOf(copy);
    // While giving the text the owner may have destroyed the tooltip or deleted the tool, so both
    // are checked before any state is set.
    if (!StillAlive() || text.empty() || FindTool(copy.owner, copy.id) == m_tools.end())
        return;
    m_shown = true;
    m_shownOwner = copy.owner;
    m_shownId = copy.id;
    m_shownText = std::move(text);
    ShowOwnWindow(Window(), true);
    NMHDR header{Window(), copy.id, TTN_SHOW};
    if (copy.owner != nullptr)
        ::SendMessageW(copy.owner, WM_NOTIFY, copy.id, reinterpret_cast<LPARAM>(&header));
}

// Cancels a pending tip silently; only a tip that was shown sends TTN_POP.
void ToolTip::Pop()
{
    if (m_pending)
    {
        m_pending = false;
        ::KillTimer(Window(), kShowTimer);
    }
    if (!m_shown)
        return;
    // Cleared before the notification, so an owner that sends TTM_POP from its TTN_POP handler
    // does not start a second one. The shown owner and id keep their last values.
    m_shown = false;
    m_shownText.clear();
    ShowOwnWindow(Window(), false);
    NMHDR header{Window(), m_shownId, TTN_POP};
    // The owner may have been destroyed while its tip was up.
    if (m_shownOwner != nullptr && ::IsWindow(m_shownOwner))
        ::SendMessageW(m_shownOwner, WM_NOTIFY, m_shownId, reinterpret_cast<LPARAM>(&header));
}

LRESULT ToolTip::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case TTM_ACTIVATE:
        m_active = wParam != 0;
        if (!m_active)
            Pop();
        return 0;
    case TTM_SETDELAYTIME:
        if (wParam == TTDT_INITIAL || wParam == TTDT_AUTOMATIC)
        {
            // The low word is read as signed: 500 sets 500 milliseconds, while 0xFFFF becomes -1
            // and restores the default. Other kinds of delay are accepted and ignored.
            const int delay = static_cast<SHORT>(lParam & 0xFFFF);
            m_initialDelay = delay < 0 ? KR70_TOOLTIP_INITIAL_DELAY : static_cast<UINT>(delay);
        }
        return 0;
    case TTM_RELAYEVENT:
        if (lParam != 0)
            Relay(*reinterpret_cast<const MSG*>(lParam));
        return 0;
    case TTM_GETTOOLCOUNT:
        return static_cast<LRESULT>(m_tools.size());
    case TTM_SETMAXTIPWIDTH: {
        const int previous = m_maxWidth;
        m_maxWidth = static_cast<int>(lParam);
        return previous;
    }
    case TTM_GETMAXTIPWIDTH:
        return m_maxWidth;
    case TTM_POP:
        Pop();
        return 0;
    case TTM_ADDTOOLW: {
        Tool tool;
        if (!ReadTool(reinterpret_cast<const TOOLINFOW*>(lParam), tool))
            return FALSE;
        const auto existing = FindTool(tool.owner, tool.id);
        // Replacing in place keeps the tool's position, and with it its precedence in ToolAt.
        if (existing != m_tools.end())
            *existing = std::move(tool);
        else
            m_tools.push_back(std::move(tool));
        return TRUE;
    }
    case TTM_DELTOOLW:
    case TTM_NEWTOOLRECTW:
    case TTM_UPDATETIPTEXTW:
    case TTM_GETTOOLINFOW:
    case TTM_GETTEXTW: {
        auto* info = reinterpret_cast<TOOLINFOW*>(lParam);
        if (info == nullptr)
            return 0;
        const auto tool = FindTool(info->hwnd, info->uId);
        if (tool == m_tools.end())
            return 0;
        if (message == TTM_DELTOOLW)
        {
            // A tip still pending needs no care here, because ShowPending looks its tool up again
            // and gives up when it is gone.
            if (m_shown && m_shownOwner == tool->owner && m_shownId == tool->id)
                Pop();
            m_tools.erase(FindTool(info->hwnd, info->uId));
            return 0;
        }
        if (message == TTM_NEWTOOLRECTW)
        {
            tool->rect = info->rect;
            return 0;
        }
        if (message == TTM_UPDATETIPTEXTW)
        {
            Tool updated = *tool;
            TOOLINFOW copy = *info;
            copy.cbSize = sizeof(TOOLINFOW);
            // The tool's own flags, rectangle and value are put back, so that ReadTool changes
            // just the text, the callback mark and the instance.
            copy.uFlags = tool->flags;
            copy.rect = tool->rect;
            copy.lParam = tool->lParam;
            ReadTool(&copy, updated);
            *tool = std::move(updated);
            // A visible tip takes a new plain text at once, without being hidden or notifying the
            // owner.
            if (m_shown && m_shownOwner == tool->owner && m_shownId == tool->id && !tool->callback)
                m_shownText = tool->text;
            return 0;
        }
        if (message == TTM_GETTEXTW)
        {
            // wParam: the buffer's size in characters (0: 80, the older contract).
            const int capacity = wParam == 0 ? 80 : static_cast<int>(wParam);
            // The owner is not asked here, so a callback tool gives its stored text, which is
            // empty.
            CopyToBuffer(tool->text, info->lpszText, capacity);
            return 0;
        }
        // TTM_GETTOOLINFOW: the text pointer is not filled (the caller's buffer size is unknown).
        info->uFlags = tool->flags;
        info->rect = tool->rect;
        info->hinst = tool->instance;
        info->lParam = tool->lParam;
        return TRUE;
    }
    case WM_TIMER:
        if (wParam == kShowTimer)
            ShowPending();
        return 0;
    default:
        return ::DefWindowProcW(Window(), message, wParam, lParam);
    }
}

void ToolTip::Dump(Kr70ControlDump& dump) const
{
    dump.words = u"tools=" + Number(static_cast<long long>(m_tools.size()));
    const LONG_PTR style = ::GetWindowLongPtrW(Window(), GWL_STYLE);
    if ((style & static_cast<LONG_PTR>(TTS_BALLOON)) != 0)
        dump.words += u" balloon";
    if (!m_active)
        dump.words += u" inactive";
    if (m_shown)
        dump.words += u" tip=" + Quoted(m_shownText);
}

// A snapshot by value. shownId outlives the tip, so it describes a visible tip only while shown is
// true.
Kr70ToolTipState ToolTip::State() const
{
    Kr70ToolTipState state{};
    state.active = m_active;
    state.balloon = (::GetWindowLongPtrW(Window(), GWL_STYLE) & static_cast<LONG_PTR>(TTS_BALLOON)) != 0;
    state.maxWidth = m_maxWidth;
    for (const Tool& tool : m_tools)
        state.tools.push_back(Kr70ToolState{tool.owner, tool.id, tool.flags, tool.rect, tool.text, tool.callback});
    state.shown = m_shown;
    state.shownText = m_shownText;
    state.shownId = m_shownId;
    state.relayed = m_relayed;
    return state;
}

} // namespace kr70::controls

// On FALSE the caller's state is left as it was.
BOOL Kr70GetToolTipState(HWND toolTip, Kr70ToolTipState* state)
{
    const auto* control = kr70::controls::FindControlOf<kr70::controls::ToolTip>(toolTip);
    if (control == nullptr || state == nullptr)
        return FALSE;
    *state = control->State();
    return TRUE;
}
