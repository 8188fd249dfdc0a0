/*
 * Filters typed characters through one table: the constructor fills it, WM_CHAR looks the code up
 * in it, and the edit's own style turns letters to upper case.
 */
#include "UI/Controls/Edit/FdtPackedAsciiControl.h"

CFdtPackedAsciiControl::CFdtPackedAsciiControl(int controlId, IApplicationView* view, IUIController* controller,
                                               bool iconTooltips)
    : CFdtTextControl(controlId, view, controller, iconTooltips)
{
    // Lower-case letters pass because the edit turns them to upper case; the backquote (0x60)
    // between the two ranges does not. Backspace arrives as WM_CHAR too, so without its entry it
    // would stop deleting.
    for (int code = 0; code < CharacterTableSize; ++code)
        m_characters[code] = code == 0x08 || (code >= 0x20 && code <= 0x5F) || (code >= 0x61 && code <= 0x7A);
}

void CFdtPackedAsciiControl::Create()
{
    CFdtTextControl::Create();
    if (HWND edit = GetEditWindow())
        ::SetWindowLongPtrW(edit, GWL_STYLE, ::GetWindowLongPtrW(edit, GWL_STYLE) | ES_UPPERCASE);
}

_bstr_t CFdtPackedAsciiControl::GetControlType()
{
    return _bstr_t(u"FdtPackedAsciiControl");
}

bool CFdtPackedAsciiControl::OnChar(UINT character, UINT, UINT)
{
    // The bound is tested before the lookup: code 0xE9 (233) fails against 128 and never indexes
    // the table.
    return character < static_cast<UINT>(m_characterTableSize) && m_characters[character];
}

LRESULT CFdtPackedAsciiControl::OnCharMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    const UINT repeat = static_cast<UINT>(lParam & 0xFFFF);
    const UINT flags = static_cast<UINT>((static_cast<ULONG_PTR>(lParam) >> 16) & 0xFFFF);
    // A character that passes goes on to the edit window's own handling.
    bHandled = OnChar(static_cast<UINT>(wParam), repeat, flags) ? FALSE : TRUE;
    return 0;
}
