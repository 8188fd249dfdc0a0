// System-wide parameters: fixed answers, the same on every machine.
#include "Platform/WinUser.h"

BOOL SystemParametersInfoW(UINT action, UINT /*uiParam*/, void* param, UINT /*winIni*/) noexcept
{
    if (param == nullptr)
        return FALSE;
    switch (action)
    {
    case SPI_GETWHEELSCROLLLINES:
        *static_cast<UINT*>(param) = 3;
        return TRUE;
    default:
        return FALSE;
    }
}
