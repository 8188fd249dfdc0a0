// Internal: the static control's state model (see Static.cpp).
#pragma once

#include "Platform/Windows/Controls/CommonControl.h"

namespace kr70::controls
{

// "STATIC": a text, an icon (SS_ICON) or a bitmap (SS_BITMAP). The static
// shows the images it is given and does not own them: the caller deletes them.
// Lives on: its window's thread.
class Static final : public CommonControl
{
public:
    explicit Static(HWND hwnd);

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Dump(Kr70ControlDump& dump) const override;

private:
    DWORD Kind() const;
    void FitToBitmap();
    void Paint();
    void Notify(WORD code) const;

    HICON m_icon = nullptr;
    HBITMAP m_bitmap = nullptr;
    HFONT m_font = nullptr;
};

} // namespace kr70::controls
