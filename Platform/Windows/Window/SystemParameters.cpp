// System-wide parameters: fixed answers, the same on every machine.
#include "Platform/WinGdi.h"
#include "Platform/WinUser.h"

#include <cstddef>
#include <cstring>

namespace
{

LOGFONTW DialogFont(LONG weight)
{
    LOGFONTW font{};
    // A negative height asks for the character height without internal leading, in pixels.
    font.lfHeight = -11;
    font.lfWeight = weight;
    const char16_t face[] = u"MS Shell Dlg";
    // The size includes the terminating zero. The array holds 13 units, well within the 32 of
    // lfFaceName.
    std::memcpy(font.lfFaceName, face, sizeof face);
    return font;
}

bool NonClientMetrics(UINT size, NONCLIENTMETRICSW* out)
{
    // Size of the structure without its last field, which callers built for older systems pass as
    // cbSize.
    constexpr UINT older = static_cast<UINT>(offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth));
    // The size parameter may be 0; otherwise it must agree with cbSize.
    if (out == nullptr || (size != 0 && size != out->cbSize))
        return false;
    size = out->cbSize;
    if (size != sizeof(NONCLIENTMETRICSW) && size != older)
        return false;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = size;
    metrics.iBorderWidth = 1;
    metrics.iScrollWidth = KR70_SCROLLBAR_WIDTH;
    metrics.iScrollHeight = KR70_SCROLLBAR_WIDTH;
    metrics.iCaptionWidth = 19;
    metrics.iCaptionHeight = 19;
    metrics.lfCaptionFont = DialogFont(FW_BOLD);
    metrics.iSmCaptionWidth = 15;
    metrics.iSmCaptionHeight = 15;
    metrics.lfSmCaptionFont = DialogFont(FW_BOLD);
    metrics.iMenuWidth = 19;
    metrics.iMenuHeight = 19;
    metrics.lfMenuFont = DialogFont(FW_NORMAL);
    metrics.lfStatusFont = DialogFont(FW_NORMAL);
    metrics.lfMessageFont = DialogFont(FW_NORMAL);
    // Copies only as many bytes as the caller declared, so a shorter structure is not written past
    // its end.
    std::memcpy(out, &metrics, size);
    return true;
}

} // namespace

BOOL SystemParametersInfoW(UINT action, UINT uiParam, void* param, UINT /*winIni*/) noexcept
{
    // Every supported action writes through `param`, so null is refused before the action is
    // looked at.
    if (param == nullptr)
        return FALSE;
    switch (action)
    {
    case SPI_GETWHEELSCROLLLINES:
        *static_cast<UINT*>(param) = 3;
        return TRUE;
    case SPI_GETNONCLIENTMETRICS:
        return NonClientMetrics(uiParam, static_cast<NONCLIENTMETRICSW*>(param)) ? TRUE : FALSE;
    default:
        return FALSE;
    }
}
