// The text control for HART packed-ASCII strings: typed characters outside
// the packed-ASCII set are dropped and letters show in upper case. Pasted
// text and values set by the control data are not filtered.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Controls/Edit/FdtTextControl.h"

class CFdtPackedAsciiControl : public CFdtTextControl
{
public:
    CFdtPackedAsciiControl(int controlId, IApplicationView* view, IUIController* controller, bool iconTooltips);

    void Create() override;
    _bstr_t GetControlType() override;

    // WM_CHAR: passes the character on to the edit when the table admits it (consumes it
    // otherwise); whether it passed.
    virtual bool OnChar(UINT character, UINT repeatCount, UINT flags);

    BEGIN_MSG_MAP(CFdtPackedAsciiControl)
        MESSAGE_HANDLER(WM_CHAR, OnCharMessage)
        CHAIN_MSG_MAP(CFdtTextControl)
    END_MSG_MAP()

    static constexpr int CharacterTableSize = 128;

private:
    LRESULT OnCharMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    bool m_characters[CharacterTableSize];
    int m_characterTableSize = CharacterTableSize;
};
