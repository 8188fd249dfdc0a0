/*
 * Holds the chart and layout steps that do not depend on the view class. BindChart fetches the
 * hosted control's dispatch interface, and the later chart steps go through it by dispatch id. A
 * new value passes through AddValueAtElapsedTime, which adds a point and then lets ApplyRange fit
 * the axes to the newest time. RequestValue only asks for a reading; the value does not come back
 * through that call. Arrange gives the dialog items their places, because the template sets only
 * their sizes.
 */
#include "UI/Shell/Online/TrendGraphView.h"

#include <string>

#include "Common/Conversions.h"
#include "Contracts/UiKinds.h"
#include "Platform/AtlHost.h"
#include "Contracts/EditSessionActions.h"

namespace
{

DLGITEMTEMPLATEW Item(const char16_t* className, const char16_t* text, int id, DWORD style, short cx, short cy)
{
    DLGITEMTEMPLATEW item;
    item.className = className;
    item.text = text;
    item.id = static_cast<WORD>(id);
    item.style = WS_CHILD | WS_VISIBLE | style;
    item.cx = cx;
    item.cy = cy;
    return item;
}

// Takes edges instead of a size, so 20, 45, 100, 65 makes an item 80 wide and 20 high. An item the
// dialog does not have is skipped.
void MoveItem(HWND dialog, int item, int left, int top, int right, int bottom)
{
    if (HWND window = ::GetDlgItem(dialog, item))
        ::MoveWindow(window, left, top, right - left, bottom - top, TRUE);
}

// The rectangle is in screen coordinates, which does no harm here because only differences are
// used. A missing item yields 0 by 0.
SIZE ItemSize(HWND dialog, int item)
{
    RECT rect{};
    if (HWND window = ::GetDlgItem(dialog, item))
        ::GetWindowRect(window, &rect);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}
} // namespace

const DLGTEMPLATEW& TrendGraphDialogTemplate()
{
    static const DLGTEMPLATEW dialogTemplate = [] {
        DLGTEMPLATEW t;
        t.style = WS_CHILD | WS_CLIPSIBLINGS | WS_SYSMENU | DS_SHELLFONT;
        t.cx = 320;
        t.cy = 200;
        t.fontName = u"MS Shell Dlg";
        t.pointSize = 8;
        t.items = {
            Item(CAxWindowClassName, kTrendChartClassId, TrendGraphItem::Chart, WS_TABSTOP, 320, 150),
            Item(u"BUTTON", u"Settings", TrendGraphItem::Settings, BS_GROUPBOX, 320, 50),
            Item(u"BUTTON", u"Reset", TrendGraphItem::Reset, WS_TABSTOP, 50, 14),
            Item(u"BUTTON", u"Auto range", TrendGraphItem::AutoRange, BS_AUTOCHECKBOX | WS_TABSTOP, 60, 10),
            Item(u"EDIT", u"", TrendGraphItem::Minimum, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 50, 12),
            Item(u"EDIT", u"", TrendGraphItem::Maximum, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 50, 12),
            Item(u"STATIC", u"Range:", TrendGraphItem::RangeLabel, 0, 30, 10),
        };
        return t;
    }();
    return dialogTemplate;
}

void CTrendGraphViewCore::BindChart(HWND dialog)
{
    // Dropped first, so that a failed binding leaves no chart instead of the one bound before.
    m_chart = nullptr;
    IUnknown* control = nullptr;
    if (SUCCEEDED(::AtlAxGetControl(::GetDlgItem(dialog, TrendGraphItem::Chart), &control)) && control != nullptr)
    {
        control->QueryInterface(uuidof<ITrendChart>(), reinterpret_cast<void**>(&m_chart));
        // AtlAxGetControl hands out a counted reference; m_chart holds its own from
        // QueryInterface, so this one must be given back.
        control->Release();
    }
}

void CTrendGraphViewCore::Put(DISPID member, const _variant_t& value)
{
    Kr70DispatchPut(m_chart, member, value);
}

_variant_t CTrendGraphViewCore::Call(DISPID member, std::initializer_list<_variant_t> arguments)
{
    return Kr70DispatchMethod(m_chart, member, arguments);
}

short CTrendGraphViewCore::PointCapacity()
{
    _variant_t capacity = Kr70DispatchGet(m_chart, TrendChartMember::PointCapacity);
    // ChangeType raises _com_error when the value does not convert, so iVal is read only once it
    // holds a 16-bit integer.
    capacity.ChangeType(VT_I2);
    return capacity.iVal;
}

// The time axis starts at 0 in the manual case, so the history stays in range as time grows: at
// 12.5 s with the default limits the chart gets 0, 12.5, 0 and 100.
void CTrendGraphViewCore::ApplyRange(double newestTime)
{
    if (m_autoRange)
        Call(TrendChartMember::AutoRange);
    else
        Call(TrendChartMember::SetRanges, {_variant_t(0.0), _variant_t(newestTime), _variant_t(m_valueMinimum),
                                           _variant_t(m_valueMaximum)});
}

void CTrendGraphViewCore::AddValueAtElapsedTime(double value, bool appendOnlyWithRoom)
{
    if (!m_started)
    {
        // The constructor has already started the stopwatch; starting it again here puts the first
        // point near 0 instead of at the age of the view. OnInitDialog clears m_started, so a new
        // dialog begins a new time base.
        m_started = true;
        m_stopwatch.Start();
    }
    double elapsed = 0;
    if (m_stopwatch.GetElapsedSeconds(elapsed))
    {
        if (PointCapacity() >= 1)
            Call(TrendChartMember::AddPoint, {_variant_t(elapsed), _variant_t(value), _variant_t(static_cast<short>(0))});
        Put(TrendChartMember::TimeAxisCaption, _variant_t(u"Time [s]"));
        ApplyRange(elapsed);
        return;
    }
    // Reached only when the counter cannot be read. The caller decides whether a full chart may
    // still be given the value.
    if (!appendOnlyWithRoom || PointCapacity() >= 1)
        Call(TrendChartMember::AppendValue, {_variant_t(value), _variant_t(static_cast<short>(0))});
    Put(TrendChartMember::TimeAxisCaption, _variant_t(u"Time"));
    // The number of values takes the place of seconds: after the third value the time axis ends at
    // 3, and the caption carries no unit.
    m_valueCount += 1;
    ApplyRange(m_valueCount);
}

void CTrendGraphViewCore::RequestValue()
{
    if (m_parameterAccess == nullptr)
        return;
    // The answer is not looked at; the view's timer asks again at its next tick either way.
    VARIANT_BOOL queued = VARIANT_FALSE;
    m_parameterAccess->_ManageEditSession(kUiKindOnline, EditActionRead, CConversions::to_string(m_parameterId),
                                          &queued);
}

void CTrendGraphViewCore::Arrange(HWND dialog)
{
    RECT client{};
    ::GetClientRect(dialog, &client);
    // The group's present height is read and then set again below, so repeated layouts keep it.
    // With a client height of 400 and a group height of 80, the chart takes 0 to 320 and the group
    // 320 to 400.
    const SIZE group = ItemSize(dialog, TrendGraphItem::Settings);
    const SIZE button = ItemSize(dialog, TrendGraphItem::Reset);
    const int groupTop = client.bottom - group.cy;
    MoveItem(dialog, TrendGraphItem::Chart, client.left, client.top, client.right, groupTop);
    MoveItem(dialog, TrendGraphItem::Settings, client.left, groupTop, client.right, client.bottom);
    const int left = client.left;
    const int top = groupTop;
    // These offsets are pixels from the group's top left corner, unlike the dialog units of the
    // template.
    MoveItem(dialog, TrendGraphItem::AutoRange, left + 20, top + 45, left + 100, top + 65);
    MoveItem(dialog, TrendGraphItem::RangeLabel, left + 20, top + 22, left + 70, top + 40);
    MoveItem(dialog, TrendGraphItem::Minimum, left + 70, top + 20, left + 150, top + 40);
    MoveItem(dialog, TrendGraphItem::Maximum, left + 160, top + 20, left + 240, top + 40);
    // Follows the right edge with a margin of 20: a client width of 500 and a button width of 75
    // place it from 405 to 480.
    MoveItem(dialog, TrendGraphItem::Reset, client.right - button.cx - 20, top + 20, client.right - 20,
             top + 20 + button.cy);
}

bool CTrendGraphViewCore::ReadRangeEdit(HWND dialog, int item, double& value)
{
    // Room for 79 characters and the terminator; a longer text is cut.
    WCHAR text[80] = {};
    ::GetDlgItemTextW(dialog, item, text, 80);
    if (text[0] == 0)
        return false;
    // Accepts a decimal comma, so "12,5" is converted as "12.5".
    for (WCHAR& c : text)
        if (c == u',')
            c = u'.';
    try
    {
        // A failed conversion raises before the assignment, so the caller's value stays as it was.
        value = CConversions::to_double(text);
        return true;
    }
    catch (...)
    {
        ::SetDlgItemTextW(dialog, item, u"Bad value!");
        return false;
    }
}

void CTrendGraphViewCore::SetEditsReadOnly(HWND dialog, bool readOnly)
{
    for (int item : {TrendGraphItem::Minimum, TrendGraphItem::Maximum})
        ::SendDlgItemMessageW(dialog, item, EM_SETREADONLY, readOnly ? TRUE : FALSE, 0);
}
