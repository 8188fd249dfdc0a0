// Internal: the progress bar's state model (see ProgressBar.cpp).
#pragma once

#include "Platform/Windows/Controls/CommonControl.h"

namespace kr70::controls
{

// PROGRESS_CLASSW: a position within a range.
// Lives on: its window's thread.
class ProgressBar final : public CommonControl
{
public:
    explicit ProgressBar(HWND hwnd);

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Dump(Kr70ControlDump& dump) const override;

private:
    LRESULT SetRange(int low, int high);
    LRESULT SetPos(long long pos);

    int m_low = 0;
    int m_high = 100;
    int m_pos = 0;
    int m_step = 10;
};

} // namespace kr70::controls
