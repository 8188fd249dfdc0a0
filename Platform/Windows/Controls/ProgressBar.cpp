// The progress bar: a position kept within its range (0 to 100 and a step of
// 10 at first). PBM_STEPIT past the top starts again from the bottom, as the
// bar of a long task that runs round.
#include "Platform/Windows/Controls/ProgressBar.h"

#include <algorithm>

namespace kr70::controls
{

// Holds a position and its range, and redraws when they change. Handle unpacks the messages;
// SetRange and SetPos clamp the position, while PBM_STEPIT wraps it. Between messages m_low <=
// m_pos <= m_high holds. The setters return the previous value.
ProgressBar::ProgressBar(HWND hwnd) : CommonControl(hwnd) {}

LRESULT ProgressBar::SetRange(int low, int high)
{
    // The old bounds are packed into 16 bits each, so wider ones set by PBM_SETRANGE32 are cut in
    // this result.
    const LRESULT old = MAKELRESULT(static_cast<WORD>(m_low), static_cast<WORD>(m_high));
    m_low = low;
    // A reversed range shrinks to the single value low, since std::clamp needs its bounds in
    // order.
    m_high = high < low ? low : high;
    m_pos = std::clamp(m_pos, m_low, m_high);
    InvalidateRect(Window(), nullptr, TRUE);
    return old;
}

LRESULT ProgressBar::SetPos(long long pos)
{
    const int old = m_pos;
    m_pos = static_cast<int>(std::clamp<long long>(pos, m_low, m_high));
    if (m_pos != old)
        InvalidateRect(Window(), nullptr, TRUE);
    return old;
}

LRESULT ProgressBar::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case PBM_SETRANGE:
        // The casts to short keep the sign: 0xFFF6 is -10.
        return SetRange(static_cast<int>(static_cast<short>(LOWORD(lParam))),
                        static_cast<int>(static_cast<short>(HIWORD(lParam))));
    case PBM_SETRANGE32: return SetRange(static_cast<int>(wParam), static_cast<int>(lParam));
    case PBM_GETRANGE:
        if (auto* range = reinterpret_cast<PBRANGE*>(lParam))
            *range = PBRANGE{m_low, m_high};
        return wParam ? m_low : m_high;
    case PBM_SETPOS: return SetPos(static_cast<int>(wParam));
    // Added as long long, so a large delta can't overflow before the clamp.
    case PBM_DELTAPOS: return SetPos(static_cast<long long>(m_pos) + static_cast<int>(wParam));
    case PBM_GETPOS: return m_pos;
    case PBM_SETSTEP:
    {
        const int old = m_step;
        m_step = static_cast<int>(wParam);
        return old;
    }
    case PBM_STEPIT:
    {
        const int old = m_pos;
        const long long next = static_cast<long long>(m_pos) + m_step;
        // From 95 with step 10, next is 105 and 105 % 100 gives 5; from 5 with step -10, next is
        // -5 and 100 - 5 gives 95. Landing exactly on a bound stays there. An empty range is
        // handled first, as % by 0 is undefined.
        const long long width = static_cast<long long>(m_high) - m_low;
        if (width == 0)
            m_pos = m_low;
        else if (next > m_high)
            m_pos = m_low + static_cast<int>((next - m_low) % width);
        else if (next < m_low)
            m_pos = m_high - static_cast<int>((m_low - next) % width);
        else
            m_pos = static_cast<int>(next);
        InvalidateRect(Window(), nullptr, TRUE);
        return old;
    }
    default: return DefWindowProcW(Window(), message, wParam, lParam);
    }
}

void ProgressBar::Dump(Kr70ControlDump& dump) const
{
    dump.words = u"pos=" + Number(m_pos);
}

} // namespace kr70::controls
