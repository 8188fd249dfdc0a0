#include "UI/Controls/Static/FdtBarControl.h"

#include "UI/Controls/Base/ControlRow.h"
#include "UI/Controls/Base/ControlXml.h"

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"
#include "Platform/WinGdi.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

constexpr DWORD BarStyle = 0x56810000; // WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | WS_TABSTOP
constexpr COLORREF ScaleColor = RGB(0, 125, 0);
constexpr COLORREF LitColor = RGB(0, 255, 0);
// Font request of the value text.
constexpr DWORD DefaultCharset = 1;
constexpr DWORD TrueTypePrecision = 4;
constexpr DWORD ProofQuality = 2;
constexpr DWORD VariablePitch = 2;

using ControlXml::Has;
using ControlXml::Read;

// A double in single precision; beyond the range of float it becomes the largest float of
// its sign (not a number stays so).
float ToFloat(double value)
{
    if (std::isnan(value))
        return std::numeric_limits<float>::quiet_NaN();
    constexpr double largest = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value, -largest, largest));
}

} // namespace

CFdtBarControl::CFdtBarControl(int controlId, IApplicationView* view, IUIController* controller)
    : CFdtControlBase(controlId, view, controller, false), m_valueText(u""), m_unit(u"")
{
    m_controlWidth = 150;
    m_controlHeight = 150;
}

CFdtBarControl::~CFdtBarControl()
{
    m_window.Destroy();
}

void CFdtBarControl::Create()
{
    ControlRow::SetDefaultFont(m_window.Create(this, GetHostWindow(), RECT{0, 0, m_controlWidth, m_controlHeight},
                                               u"", BarStyle, ControlRow::ClientEdge));
}

void CFdtBarControl::Destroy()
{
    m_window.Destroy();
}

void CFdtBarControl::SetLabel(const _bstr_t& text)
{
    m_valueText = text;
}

_bstr_t CFdtBarControl::GetControlType()
{
    return _bstr_t(u"FdtBarControl");
}

void CFdtBarControl::Update(IXMLDOMNodePtr element)
{
    try
    {
        ApplyUpdate(element);
    }
    catch (...)
    {
        // An attribute that does not convert ends the update at its step, without a message.
    }
}

void CFdtBarControl::ApplyUpdate(IXMLDOMNodePtr element)
{
    if (Has(element, _bstr_t(u"./@max")))
        m_maximum = CConversions::to_double(static_cast<const WCHAR*>(Read(element, _bstr_t(u"./@max"))));
    if (Has(element, _bstr_t(u"./@min")))
        m_minimum = CConversions::to_long(static_cast<const WCHAR*>(Read(element, _bstr_t(u"./@min"))), 10);
    bool read = false;
    if (Has(element, _bstr_t(u"./@value")))
    {
        const _bstr_t text = Read(element, _bstr_t(u"./@value"));
        m_valueText = text;
        try
        {
            m_value = CGlobalUtilities::Round(CConversions::to_double(static_cast<const WCHAR*>(text)), 2);
            m_valueText = CConversions::to_string(m_value);
            read = true;
        }
        catch (...)
        {
            m_value = m_minimum;
        }
    }
    if (read && (m_value < m_minimum || m_value > m_maximum))
        SetSemanticError(_bstr_t(OutOfRangeMessage));
    else
        ClearSemanticError();
    HWND window = m_window.Get();
    if (window != nullptr)
        ::InvalidateRect(window, nullptr, TRUE);
    m_unit = Has(element, _bstr_t(u"./@unit")) ? Read(element, _bstr_t(u"./@unit")) : _bstr_t(u"");
    const bool disabled = Has(element, _bstr_t(u"./@enabled")) && Read(element, _bstr_t(u"./@enabled")) == _bstr_t(u"0");
    if (window != nullptr)
        ::EnableWindow(window, disabled ? FALSE : TRUE);
}

SIZE CFdtBarControl::GetSize()
{
    return GetWindowsSize({m_window.Get()});
}

POINT CFdtBarControl::GetPosition()
{
    return GetWindowsPosition({m_window.Get()});
}

void CFdtBarControl::MoveTo(int x, int y)
{
    MoveWindowsTo({m_window.Get()}, x, y);
}

LRESULT CFdtBarControl::OnPaint(UINT, WPARAM, LPARAM, BOOL&)
{
    HWND window = m_window.Get();
    PAINTSTRUCT paint{};
    HDC screen = ::BeginPaint(window, &paint);
    if (screen == nullptr)
        return 0;
    RECT client{};
    ::GetClientRect(window, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = memory != nullptr ? ::CreateCompatibleBitmap(screen, width, height) : nullptr;
    if (bitmap != nullptr)
    {
        HGDIOBJ oldBitmap = ::SelectObject(memory, bitmap);
        Draw(memory, client);
        ::BitBlt(screen, client.left, client.top, width, height, memory, client.left, client.top, SRCCOPY);
        ::SelectObject(memory, oldBitmap);
        ::DeleteObject(bitmap);
    }
    else
        Draw(screen, client); // no off-screen bitmap: straight onto the window
    if (memory != nullptr)
        ::DeleteDC(memory);
    ::EndPaint(window, &paint);
    return 0;
}

void CFdtBarControl::Draw(HDC dc, const RECT& client)
{
    const int left = client.left;
    const int top = client.top;
    const int right = client.right;
    const int bottom = client.bottom;
    // Value and range truncated to whole numbers, kept as doubles: the control data may carry
    // any double (beyond the range of int, infinite or not a number).
    const double v = std::trunc(m_value);
    const double mn = std::trunc(m_minimum);
    const double mx = std::trunc(m_maximum);

    HBRUSH black = ::CreateSolidBrush(RGB(0, 0, 0));
    HGDIOBJ oldBrush = ::SelectObject(dc, black);
    ::Rectangle(dc, left, top, right, bottom);

    const int q = (right - left) / 4;
    HFONT font = ::CreateFontW(q, q, 0, 0, 100, FALSE, FALSE, FALSE, DefaultCharset, TrueTypePrecision, 0,
                               ProofQuality, VariablePitch, u"courier");
    HGDIOBJ oldFont = ::SelectObject(dc, font);
    ::SetBkColor(dc, RGB(0, 0, 0));
    ::SetTextColor(dc, LitColor);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    const _bstr_t text = m_valueText + _bstr_t(u" ") + m_unit;
    const int length = static_cast<int>(text.length());
    const int textX = ((right - left) - length * metrics.tmAveCharWidth) / 2;
    const int textY = bottom - 10 - metrics.tmHeight;
    ::SetBkMode(dc, OPAQUE);
    ::TextOutW(dc, textX, textY, static_cast<const WCHAR*>(text) != nullptr ? static_cast<const WCHAR*>(text) : u"",
               length);
    ::SelectObject(dc, oldFont);
    ::DeleteObject(font);

    const int yTop = top + 6;
    const int yBottom = bottom - 20 - metrics.tmHeight;
    HPEN scalePen = ::CreatePen(PS_SOLID, 1, ScaleColor);
    HGDIOBJ oldPen = ::SelectObject(dc, scalePen);
    int last = yTop;
    for (int y = yTop; y <= yBottom; y += 3)
    {
        ::MoveToEx(dc, left + q, y, nullptr);
        ::LineTo(dc, right - q, y);
        last = y;
    }

    // An empty range, or differences beyond the range of float, give an infinite or undefined
    // level: the loop below then ends at the window's top edge or does not start.
    const float level = static_cast<float>(yBottom) -
                        ToFloat(v - mn) * static_cast<float>(yBottom - yTop) / ToFloat(mx - mn);
    HPEN litPen = ::CreatePen(PS_SOLID, 1, LitColor);
    ::SelectObject(dc, litPen);
    // Up from the last scale line while the level lies above; never past the window's top edge
    // (an empty range gives an infinite or undefined level).
    for (int y = last; y >= top && level <= static_cast<float>(y); y -= 3)
    {
        ::MoveToEx(dc, left + q, y, nullptr);
        ::LineTo(dc, right - q, y);
    }
    ::SelectObject(dc, oldPen);
    ::DeleteObject(scalePen);
    ::DeleteObject(litPen);
    ::SelectObject(dc, oldBrush);
    ::DeleteObject(black);
}
