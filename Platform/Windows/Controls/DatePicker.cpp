// The date picker. It starts at today's local date. DTM_SETSYSTEMTIME takes
// a valid date (GDT_VALID: a real calendar day of the years 1601 to 9999 and
// a real time of day) and refuses anything else, keeping its date; GDT_NONE
// is taken only with DTS_SHOWNONE. The program's changes notify nothing; a
// person's changes notify DTN_DATETIMECHANGE each. With the calendar closed
// the Up and Down keys roll the day within its month; with it open, Left and
// Right move a day and Up and Down a week. A click opens or closes the
// calendar (DTN_DROPDOWN, DTN_CLOSEUP); Return, Escape and losing the focus
// close it.
#include "Platform/Windows/Controls/DatePicker.h"

#include "Platform/OleAuto.h"

#include <cstdio>

namespace kr70::controls
{
namespace
{

bool LeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && LeapYear(year) ? 29 : days[month - 1];
}

bool ValidTime(const SYSTEMTIME& t)
{
    return t.wYear >= 1601 && t.wYear <= 9999 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
           t.wDay <= DaysInMonth(t.wYear, t.wMonth) && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 &&
           t.wMilliseconds < 1000;
}

// Days since 1970-01-01 of a civil date, and back.
long long DaysFromCivil(int y, int m, int d)
{
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(long long z, SYSTEMTIME& t)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    t.wYear = static_cast<WORD>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    t.wMonth = static_cast<WORD>(m);
    t.wDay = static_cast<WORD>(d);
}

void SetDayOfWeek(SYSTEMTIME& t)
{
    const long long days = DaysFromCivil(t.wYear, t.wMonth, t.wDay);
    t.wDayOfWeek = static_cast<WORD>(((days % 7) + 7 + 4) % 7); // 1970-01-01 was a Thursday
}

} // namespace

DatePicker::DatePicker(HWND hwnd) : CommonControl(hwnd)
{
    GetLocalTime(&m_time);
    if (!ValidTime(m_time))
        m_time = SYSTEMTIME{2000, 1, 0, 1, 0, 0, 0, 0};
    SetDayOfWeek(m_time);
}

void DatePicker::UserChange(const SYSTEMTIME& time)
{
    if (!ValidTime(time))
        return;
    m_time = time;
    SetDayOfWeek(m_time);
    InvalidateRect(Window(), nullptr, TRUE);
    NMDATETIMECHANGE change{};
    change.nmhdr.code = DTN_DATETIMECHANGE;
    change.dwFlags = static_cast<DWORD>(GDT_VALID);
    change.st = m_time;
    Notify(change.nmhdr);
}

void DatePicker::StepDay(int days)
{
    SYSTEMTIME next = m_time;
    CivilFromDays(DaysFromCivil(m_time.wYear, m_time.wMonth, m_time.wDay) + days, next);
    UserChange(next);
}

void DatePicker::RollDay(int days)
{
    const int count = DaysInMonth(m_time.wYear, m_time.wMonth);
    SYSTEMTIME next = m_time;
    next.wDay = static_cast<WORD>(((m_time.wDay - 1 + days) % count + count) % count + 1);
    UserChange(next);
}

void DatePicker::Open()
{
    if (m_open)
        return;
    m_open = true;
    NMHDR header{};
    header.code = DTN_DROPDOWN;
    Notify(header);
}

void DatePicker::Close()
{
    if (!m_open)
        return;
    m_open = false;
    NMHDR header{};
    header.code = DTN_CLOSEUP;
    Notify(header);
}

LRESULT DatePicker::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(Window(), GWL_STYLE));
    switch (message)
    {
    case DTM_GETSYSTEMTIME:
    {
        auto* out = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (out == nullptr)
            return GDT_ERROR;
        if (m_none)
            return GDT_NONE;
        *out = m_time;
        return GDT_VALID;
    }
    case DTM_SETSYSTEMTIME:
    {
        const auto* in = reinterpret_cast<const SYSTEMTIME*>(lParam);
        if (static_cast<LRESULT>(wParam) == GDT_NONE)
        {
            if (!(style & DTS_SHOWNONE))
                return FALSE;
            m_none = true;
        }
        else if (static_cast<LRESULT>(wParam) == GDT_VALID && in != nullptr && ValidTime(*in))
        {
            m_time = *in;
            SetDayOfWeek(m_time);
            m_none = false;
        }
        else
            return FALSE;
        InvalidateRect(Window(), nullptr, TRUE);
        return TRUE;
    }
    case WM_KEYDOWN:
        if (m_none)
            return DefWindowProcW(Window(), message, wParam, lParam);
        switch (wParam)
        {
        case VK_UP: m_open ? StepDay(-7) : RollDay(1); return 0;
        case VK_DOWN: m_open ? StepDay(7) : RollDay(-1); return 0;
        case VK_LEFT:
            if (m_open)
                StepDay(-1);
            return 0;
        case VK_RIGHT:
            if (m_open)
                StepDay(1);
            return 0;
        case VK_RETURN:
        case VK_ESCAPE: Close(); return 0;
        default: return DefWindowProcW(Window(), message, wParam, lParam);
        }
    case WM_LBUTTONDOWN:
        if (GetFocus() != Window())
            SetFocus(Window());
        if (m_open)
            Close();
        else
            Open();
        return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | (m_open ? DLGC_WANTALLKEYS : 0);
    case WM_KILLFOCUS: Close(); return 0;
    default: return DefWindowProcW(Window(), message, wParam, lParam);
    }
}

void DatePicker::Dump(Kr70ControlDump& dump) const
{
    if (m_none)
        dump.words = u"value=\"\"";
    else
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%04u-%02u-%02u", static_cast<unsigned>(m_time.wYear),
                      static_cast<unsigned>(m_time.wMonth), static_cast<unsigned>(m_time.wDay));
        const std::string ascii(text);
        dump.words = u"value=\"" + std::u16string(ascii.begin(), ascii.end()) + u"\"";
    }
    if (m_open)
        dump.words += u" open";
}

} // namespace kr70::controls
